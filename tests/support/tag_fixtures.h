// Small fixtures for tag tests: bodies in and out of objects, zlib data, and a
// movie made of tag records.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/class_factory.h"
#include "core/core_messages.h"
#include "core/header_item.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "support/corpus.h"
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

// Every tag record of the real and generated corpus movies whose code is in
// `codes`, sprites' records included, straight from the file (no movie object).
// Returns false when the corpus is absent.
using CorpusTagVisitor = std::function<void(const std::filesystem::path& file, uint16_t code, bool inSprite,
                                            std::span<const uint8_t> body)>;

inline void WalkTagRecords(CSWFStream& s, const std::filesystem::path& file, bool inSprite,
                           std::span<const uint16_t> codes, const CorpusTagVisitor& visit) {
  uint16_t code = 0;
  bool longFlag = false;
  CSWFStream body;
  while (s.ReadTagRecord(code, longFlag, body)) {
    const std::span<const uint8_t> bytes{body.Data(), body.GetSize()};
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) visit(file, code, inSprite, bytes);
    if (code == 39 && !inSprite && bytes.size() >= 4) {
      CSWFStream inner;
      inner.Attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
      inner.Seek(4);
      WalkTagRecords(inner, file, true, codes, visit);
    }
    if (code == 0) break;
  }
}

inline bool ForEachCorpusTag(std::initializer_list<uint16_t> codes, const CorpusTagVisitor& visit) {
  const std::vector<std::filesystem::path> files = CorpusMovies();
  if (files.empty()) return false;
  const std::vector<uint16_t> wanted(codes);
  for (const auto& path : files) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    CSWFStream s = StreamOf(bytes);
    CHeaderItem header;
    if (!header.Read(s)) continue;
    uint16_t frames = 0;
    s.ReadUI16(frames);
    WalkTagRecords(s, path, false, wanted, visit);
  }
  return true;
}

struct CorpusTagTally {
  bool corpusFound = false;
  int tags = 0;       // records of the codes asked for
  int identical = 0;  // read completely and written back byte for byte
  int raw = 0;        // not readable by their class: the tag list carries them raw
  int surplus = 0;    // read with bytes to spare (reported and dropped by the tag list)
};

// Reads every corpus record of these codes into the class the tag list would use
// and writes it back; a record read completely must come back byte for byte.
inline CorpusTagTally CheckCorpusTagsWriteBack(std::initializer_list<uint16_t> codes) {
  CorpusTagTally t;
  t.corpusFound = ForEachCorpusTag(codes, [&t](const std::filesystem::path& file, uint16_t code,
                                               bool inSprite, std::span<const uint8_t> body) {
    ++t.tags;
    auto tag = CreateObject(255, nullptr, TagClassForCode(code, inSprite, true));
    CSWFStream s = StreamOf(body);
    if (!tag->Read(s)) {
      ++t.raw;
      return;
    }
    if (s.Remaining() > 0) {
      ++t.surplus;
      return;
    }
    CSWFStream out;
    tag->Write(out);
    if (BytesOf(out) == Bytes(body.begin(), body.end())) {
      ++t.identical;
    } else {
      ADD_FAILURE() << file.filename() << ": tag " << code << " of " << body.size() << " bytes written as "
                    << out.GetSize();
    }
  });
  return t;
}

}  // namespace kv::test
