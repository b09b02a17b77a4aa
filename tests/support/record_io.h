// Helpers for record tests: bytes from hex, a sink that keeps what was reported,
// a movie of a given SWF version to own records, and one-call read and write.
#pragma once

#include <cctype>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_tags.h"
#include "core/movie.h"
#include "support/movie_bytes.h"

namespace kv::test {

// "96 03 00 07 0a" -> bytes (spaces ignored).
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string HexOf(std::span<const uint8_t> bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

struct Reported {
  int code;
  int data;
  uint8_t severity;
  std::string sender;
};

// Keeps every report, and the filters-found notices.
class RecordingSink : public CLowCoreMessages {
 public:
  void ReportV(const CLowCoreObject* sender, int code, int data, uint8_t severity, const char* details,
               va_list args) override {
    reports.push_back({code, data, severity, sender != nullptr ? std::string(sender->GetClassName()) : ""});
    CLowCoreMessages::ReportV(sender, code, data, severity, details, args);
  }
  void NotifyFiltersFound() override {
    ++filterNotices;
    CLowCoreMessages::NotifyFiltersFound();
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& r : reports) n += r.code == code ? 1 : 0;
    return n;
  }
  bool Has(int code) const { return Count(code) > 0; }
  int CountOf(int code) const { return Count(code); }
  const Reported* Find(int code) const {
    for (const auto& r : reports)
      if (r.code == code) return &r;
    return nullptr;
  }
  void Reset() {
    reports.clear();
    filterNotices = 0;
  }
  std::vector<Reported> reports;
  int filterNotices = 0;
};

// An empty movie of a SWF version, to own records whose form depends on it.
inline std::unique_ptr<CSWF> MovieOfVersion(uint8_t version, CLowCoreInterface* sink) {
  auto movie = std::make_unique<CSWF>();
  movie->Header().SetSwfVersion(version);
  movie->SetSink(sink);
  return movie;
}

// Reads an object from bytes; `rest` gets the bytes left unread.
inline bool ReadFrom(CSWFObject& o, std::span<const uint8_t> bytes, CLowCoreInterface* sink,
                     int32_t* rest = nullptr) {
  CSWFStream s;
  s.SetSink(sink);
  s.Attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const bool ok = o.Read(s);
  if (rest != nullptr) *rest = s.Remaining();
  return ok;
}

inline std::vector<uint8_t> WriteOf(CSWFObject& o, CLowCoreInterface* sink = nullptr, bool* ok = nullptr) {
  CSWFStream s;
  s.SetSink(sink);
  const bool written = o.Write(s);
  if (ok != nullptr) *ok = written;
  return {s.Data(), s.Data() + s.GetSize()};
}

// An uncompressed movie file of a version and frame count holding the given tag
// records, then an End tag.
inline std::vector<uint8_t> MovieFile(uint8_t version, uint16_t frames, const std::vector<uint8_t>& tags) {
  MovieLayout layout;
  layout.version = version;
  layout.frameCount = frames;
  layout.tags = tags;
  layout.tags.push_back(0);
  layout.tags.push_back(0);
  return MakeMovie(layout);
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Reads a movie from bytes, with or without action parsing.
inline std::unique_ptr<CSWF> ReadMovieFrom(const std::vector<uint8_t>& file, CLowCoreInterface* sink,
                                           bool actionParsing = true, bool* ok = nullptr) {
  auto movie = std::make_unique<CSWF>();
  movie->SetSink(sink);
  movie->SetActionParsing(actionParsing);
  CSWFStream s;
  s.SetSink(sink);
  s.SetSize(static_cast<uint32_t>(file.size()));
  if (!file.empty()) std::memcpy(s.MutableData(), file.data(), file.size());
  const bool r = movie->Read(s);
  if (ok != nullptr) *ok = r;
  return movie;
}

// The uncompressed bytes a movie writes.
inline std::vector<uint8_t> WriteMovie(CSWF& movie, CLowCoreInterface* sink = nullptr) {
  movie.Header().SetContainer(Container::kNone);
  return WriteOf(movie, sink);
}

// Calls f(tag, original body) for every tag of a movie read from `file`, the tags
// of parsed sprites included (after their sprite).
template <class F>
void ForEachTagWithBody(const std::vector<uint8_t>& file, const CSWF& movie, F&& f) {
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(file.size()));
  if (!file.empty()) std::memcpy(s.MutableData(), file.data(), file.size());
  CHeaderItem header;
  if (!header.Read(s)) return;
  uint16_t frames = 0;
  s.ReadUI16(frames);
  struct Walk {
    F& f;
    void operator()(CSWFStream& in, const CTagsItem& tags) {
      for (const CSWFObject* e : tags.Elements()) {
        CSWFStream body;
        uint16_t code = 0;
        bool longFlag = false;
        if (!in.ReadTagRecord(code, longFlag, body)) return;
        f(*static_cast<const CTag*>(e), std::span<const uint8_t>(body.Data(), body.GetSize()));
        if (e->GetClassId() == kClassDefineSpriteTag && body.GetSize() >= 4) {
          body.Seek(4);
          (*this)(body, static_cast<const CDefineSpriteTag*>(e)->Tags());
        }
      }
    }
  };
  Walk{f}(s, movie.Tags());
}

}  // namespace kv::test
