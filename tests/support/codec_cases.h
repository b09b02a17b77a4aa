// Helpers for table-driven codec tests: bytes in and out of streams, a sink
// that keeps the codes it was given, and reading a tag body as the tag list does.
#pragma once

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "core/class_factory.h"
#include "core/core_messages.h"
#include "core/object.h"
#include "core/swf_stream.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline CSWFStream StreamOf(const Bytes& bytes) {
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(s.MutableData(), bytes.data(), bytes.size());
  s.Seek(0);
  return s;
}

inline Bytes BytesOf(const CSWFStream& s) {
  return {s.Data(), s.Data() + s.GetSize()};
}

// Keeps the code of every report and the text of every trace.
class RecordingSink : public CLowCoreInterface {
 public:
  void Trace(const char* format, ...) override { traces.emplace_back(format); }
  void Report(const CLowCoreObject* sender, int code, int value, uint8_t severity, const char* /*details*/,
              ...) override {
    Keep(sender, code, value, severity);
  }
  void ReportV(const CLowCoreObject* sender, int code, int value, uint8_t severity, const char* /*details*/,
               va_list /*args*/) override {
    Keep(sender, code, value, severity);
  }
  bool GetFiltersFound() const override { return false; }
  void NotifyFiltersFound() override {}

  bool Has(int code) const {
    for (const int c : codes)
      if (c == code) return true;
    return false;
  }

  void Keep(const CLowCoreObject* sender, int code, int value, uint8_t severity) {
    codes.push_back(code);
    data.push_back(value);
    severities.push_back(severity);
    senders.push_back(sender != nullptr ? sender->GetClassId() : -1);
  }

  std::vector<int> codes;
  std::vector<int> data;
  std::vector<uint8_t> severities;
  std::vector<int> senders;  // class ids
  std::vector<std::string> traces;
};

// Reads a body with a fresh object of the class, the way the tag list hands it over.
template <class T>
std::unique_ptr<T> ReadBody(const Bytes& body, CLowCoreInterface* sink, bool* ok = nullptr,
                            int32_t* rest = nullptr) {
  auto obj = CreateObject(255, nullptr, T::kClassId);
  auto typed = std::unique_ptr<T>(static_cast<T*>(obj.release()));
  CSWFStream s = StreamOf(body);
  s.SetSink(sink);
  const bool read = typed->Read(s);
  if (ok != nullptr) *ok = read;
  if (rest != nullptr) *rest = s.Remaining();
  return typed;
}

inline Bytes WriteBody(CSWFObject& obj, CLowCoreInterface* sink = nullptr, bool* ok = nullptr) {
  CSWFStream s;
  s.SetSink(sink);
  const bool written = obj.Write(s);
  if (ok != nullptr) *ok = written;
  return BytesOf(s);
}

}  // namespace kv::test
