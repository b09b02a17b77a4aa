// Table-driven codec tests of tag bodies: a body read with a fresh object of
// its class, the way the tag list hands it over; a sink that also keeps traces.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "core/class_factory.h"
#include "support/record_io.h"

namespace kv::test {

// Reads a body with a new object of the class T (made by the factory).
template <class T>
std::unique_ptr<T> ReadBody(const Bytes& body, CLowCoreInterface* sink, bool* ok = nullptr,
                            int32_t* rest = nullptr) {
  auto obj = CreateObject(255, nullptr, T::kClassId);
  auto typed = std::unique_ptr<T>(static_cast<T*>(obj.release()));
  const bool read = ReadFrom(*typed, body, sink, rest);
  if (ok != nullptr) *ok = read;
  return typed;
}

// A stream over a copy of the bytes, positioned at 0.
inline CSWFStream BodyStream(const Bytes& bytes, CLowCoreInterface* sink = nullptr) {
  CSWFStream s;
  s.SetSink(sink);
  if (!bytes.empty()) s.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  s.Seek(0);
  return s;
}

// Keeps the trace texts as well as the reports.
class TracingSink : public RecordingSink {
 public:
  void Trace(const char* format, ...) override { traces.emplace_back(format); }
  std::vector<std::string> traces;
};

}  // namespace kv::test
