// Small fixtures for tag tests: bodies in and out of objects, zlib data, a sink
// that keeps the codes it was given, and a whole movie made of tag records.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/class_factory.h"
#include "core/core_messages.h"
#include "core/movie.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes U16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

inline CSWFStream StreamOf(std::span<const uint8_t> b) {
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(b.size()));
  if (!b.empty()) std::memcpy(s.MutableData(), b.data(), b.size());
  return s;
}

inline Bytes BytesOf(const CSWFStream& s) {
  return {s.Data(), s.Data() + s.GetSize()};
}

inline Bytes Deflate(std::span<const uint8_t> in, int level) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  Bytes out(n);
  compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), level);
  out.resize(n);
  return out;
}

// A sink that keeps the code and data of every report.
class CodeSink : public CLowCoreInterface {
 public:
  void Trace(const char* /*format*/, ...) override {}
  void Report(const CLowCoreObject* /*sender*/, int code, int data, uint8_t /*severity*/,
              const char* /*details*/, ...) override {
    Keep(code, data);
  }
  void ReportV(const CLowCoreObject* /*sender*/, int code, int data, uint8_t /*severity*/,
               const char* /*details*/, va_list /*args*/) override {
    Keep(code, data);
  }
  bool GetFiltersFound() const override { return false; }
  void NotifyFiltersFound() override {}

  bool Has(int code) const {
    for (const auto& r : reports)
      if (r.first == code) return true;
    return false;
  }
  std::vector<std::pair<int, int>> reports;  // code, data

 private:
  void Keep(int code, int data) { reports.emplace_back(code, data); }
};

// A new object of the class, read from a body; `complete` tells whether Read
// succeeded and used every byte.
inline std::unique_ptr<CSWFObject> ReadBody(int classId, std::span<const uint8_t> body,
                                            bool* complete = nullptr, CLowCoreInterface* sink = nullptr) {
  auto obj = CreateObject(255, nullptr, classId);
  CSWFStream s = StreamOf(body);
  s.SetSink(sink);
  const bool ok = obj && obj->Read(s);
  if (complete != nullptr) *complete = ok && s.Remaining() == 0;
  return obj;
}

inline Bytes WriteBody(CSWFObject& obj, bool* ok = nullptr) {
  CSWFStream s;
  const bool written = obj.Write(s);
  if (ok != nullptr) *ok = written;
  return BytesOf(s);
}

// A version-`version` FWS movie: the given tag records, one ShowFrame, End.
inline Bytes MovieOf(uint8_t version, const std::vector<std::pair<uint16_t, Bytes>>& tags) {
  Bytes m = {'F', 'W', 'S', version, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
  auto record = [&m](uint16_t code, const Bytes& body) {
    if (body.size() < 63) {
      const Bytes h = U16(static_cast<uint16_t>(code << 6 | body.size()));
      m.insert(m.end(), h.begin(), h.end());
    } else {
      const Bytes h =
          Concat({U16(static_cast<uint16_t>(code << 6 | 63)), U32(static_cast<uint32_t>(body.size()))});
      m.insert(m.end(), h.begin(), h.end());
    }
    m.insert(m.end(), body.begin(), body.end());
  };
  for (const auto& [code, body] : tags) record(code, body);
  record(1, {});
  record(0, {});
  const Bytes length = U32(static_cast<uint32_t>(m.size()));
  std::copy(length.begin(), length.end(), m.begin() + 4);
  return m;
}

struct MovieRoundTrip {
  std::unique_ptr<CSWF> movie;
  bool readOk = false;
  Bytes written;
};

// Reads a movie with the sink and writes it back.
inline MovieRoundTrip RoundTripMovie(const Bytes& file, CLowCoreInterface* sink) {
  MovieRoundTrip r;
  r.movie = ReadMovie(file, sink, &r.readOk);
  CSWFStream out;
  out.SetSink(sink);
  r.movie->Write(out);
  r.written = BytesOf(out);
  return r;
}

}  // namespace kv::test
