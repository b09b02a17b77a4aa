// Small fixtures for tag tests: bodies in and out of objects, zlib data, and a
// movie made of tag records.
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
#include "support/movie_bytes.h"

namespace kv::test {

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
  Bytes records;
  for (const auto& [code, body] : tags) {
    const Bytes r = TagRecord(code, body);
    records.insert(records.end(), r.begin(), r.end());
  }
  for (const uint16_t code : {1, 0}) {
    const Bytes r = TagRecord(code, {});
    records.insert(records.end(), r.begin(), r.end());
  }
  return MakeMovie({.version = version, .tags = records});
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
