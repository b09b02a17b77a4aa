#include "core/deflate_segments.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/container_codec.h"
#include "core/swf_stream.h"
#include "core/tag_catalogue.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// A movie body (what follows the 8-byte file header) built tag by tag.
class Body {
 public:
  Body() : bytes_{0x00, 0x00, 0x18, 0x01, 0x00} {}  // empty RECT, 24 fps, 1 frame

  // Appends a tag; returns where its body starts.
  size_t Tag(uint16_t code, const Bytes& body, bool longForm = false) {
    if (body.size() >= 0x3F || longForm) {
      Put(static_cast<uint32_t>(code) << 6 | 0x3F, 2);
      Put(static_cast<uint32_t>(body.size()), 4);
    } else {
      Put(static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size()), 2);
    }
    const size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return at;
  }
  const Bytes& Get() const { return bytes_; }

 private:
  void Put(uint32_t v, int n) {
    for (int k = 0; k < n; ++k) bytes_.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  Bytes bytes_;
};

// Records like those of shapes and scripts: repetitive, with some variation.
Bytes Structure(size_t n, uint32_t seed) {
  Bytes b;
  const std::string words[] = {"gotoAndPlay", "_root.menu", "onRelease", "MovieClip", "stop();", "this._x"};
  while (b.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    const std::string& w = words[(seed >> 24) % 6];
    b.insert(b.end(), w.begin(), w.end());
    b.push_back(static_cast<uint8_t>(seed >> 8));
    b.push_back(static_cast<uint8_t>((seed >> 16) & 7));
  }
  b.resize(n);
  return b;
}

// Entropy-coded data as JPEG or MP3 frames are: no repeats, but bytes far from
// uniform, each stream with a skew of its own, so Huffman tables that fit it pay.
Bytes Packed(size_t n, uint32_t seed, int skew) {
  Bytes b(n);
  for (uint8_t& v : b) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 8;
    v = static_cast<uint8_t>((r % 256) >> (r % static_cast<uint32_t>(skew)));
  }
  return b;
}

TEST(DeflateSegments, CutsAtLargePackedMediaOnly) {
  Body body;
  body.Tag(kTagDefineShape, Structure(3000, 1));
  const size_t jpeg = body.Tag(kTagDefineBitsJPEG2, Packed(20000, 2, 3));
  body.Tag(kTagDefineBitsJPEG2, Packed(1000, 3, 3));  // too small to stand alone
  body.Tag(kTagDoAction, Structure(2000, 4));
  Body sprite;  // a sprite's stream sound, cut inside it
  const Bytes inner = [] {
    Body s;
    s.Tag(kTagSoundStreamBlock, Packed(9000, 5, 2));
    s.Tag(kTagShowFrame, {});
    s.Tag(kTagEnd, {});
    return Bytes(s.Get().begin() + 5, s.Get().end());
  }();
  Bytes spriteBody = {0x07, 0x00, 0x01, 0x00};
  spriteBody.insert(spriteBody.end(), inner.begin(), inner.end());
  const size_t spriteAt = body.Tag(kTagDefineSprite, spriteBody);
  body.Tag(kTagShowFrame, {});
  body.Tag(kTagEnd, {});
  const Bytes& b = body.Get();
  const size_t soundAt = spriteAt + 4 + 6;  // sprite id and frames, the block's long header
  const std::vector<size_t> expected = {jpeg, jpeg + 20000, soundAt};
  EXPECT_EQ(MovieSegmentCuts(b), expected);  // the sound's end and the End tags ride along

  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(jpeg + 100));  // a record past the end
  Bytes oneTag = Body().Get();
  Body script;  // a body mostly of scripts
  script.Tag(kTagDoAction, Structure(30000, 6));
  script.Tag(kTagDefineBitsJPEG2, Packed(8000, 7, 3));
  script.Tag(kTagEnd, {});
  const Case none[] = {{"record past the end", cut},
                       {"no media", oneTag},
                       {"media less than half of the body", script.Get()},
                       {"empty", {}}};
  for (const Case& c : none) EXPECT_TRUE(MovieSegmentCuts(c.bytes).empty()) << c.what;
}

// The body of a mixed movie, as the writer hands it to the container.
Bytes MixedBody() {
  Body body;
  body.Tag(kTagDefineShape, Structure(6000, 11));
  body.Tag(kTagDefineBitsJPEG2, Packed(60000, 12, 3));
  body.Tag(kTagDoAction, Structure(4000, 13));
  body.Tag(kTagDefineSound, Packed(50000, 14, 5));
  body.Tag(kTagDefineBitsLossless2, Packed(30000, 15, 1));  // zlib data: nearly uniform
  body.Tag(kTagDefineShape3, Structure(8000, 16));
  body.Tag(kTagShowFrame, {});
  body.Tag(kTagEnd, {});
  return body.Get();
}

TEST(DeflateSegments, JoinedSegmentsInflateToTheBody) {
  const Bytes b = MixedBody();
  const std::vector<size_t> cuts = MovieSegmentCuts(b);
  ASSERT_EQ(cuts.size(), 5u);
  for (const int level : {1, 6, 12}) {
    SCOPED_TRACE(level);
    Bytes z;
    ASSERT_TRUE(DeflateSegmented(b, cuts, level, z));
    Bytes back(b.size());
    uLongf n = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
    EXPECT_EQ(back, b);
  }
}

TEST(DeflateSegments, TheContainerComesWithinAFifthOfAPercentOfZopfli) {
  const Bytes b = MixedBody();
  Bytes zopfli;
  ASSERT_TRUE(ZlibCompress(b, 15, zopfli));
  Bytes whole;
  ASSERT_TRUE(ZlibCompress(b, 0, whole));
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(b.size()));
  std::copy(b.begin(), b.end(), s.MutableData());
  s.Seek(0);
  ASSERT_TRUE(DeflateRestWith(s, 0));
  const size_t container = s.GetSize();
  EXPECT_LT(container, whole.size());
  EXPECT_LE(static_cast<double>(container), zopfli.size() * 1.002)
      << "container " << container << ", zopfli " << zopfli.size() << ", whole " << whole.size();
  Bytes back(b.size());
  uLongf n = static_cast<uLongf>(back.size());
  ASSERT_EQ(uncompress(back.data(), &n, s.Data(), container), Z_OK);
  EXPECT_EQ(back, b);
}

}  // namespace
}  // namespace kv
