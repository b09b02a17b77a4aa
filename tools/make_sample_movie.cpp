// Writes the sample movie of the README with our own codec: shapes (one with
// many nearly straight points, one with a bitmap fill), a morph, a font with a
// line of text, a lossless bitmap, an event sound and twelve frames of motion,
// so that every optimization step finds something to work on.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
#include "core/control_tags.h"
#include "core/matrix_item.h"
#include "core/movie.h"
#include "core/rect_item.h"
#include "core/tag_catalogue.h"

namespace {

using kv::CSWFStream;

constexpr int kTwips = 20;
constexpr int kFrames = 12;

enum CharacterId : uint16_t {
  kSquare = 1,
  kBlob = 2,
  kMorph = 3,
  kFont = 4,
  kText = 5,
  kBitmap = 6,
  kPicture = 7,
  kSound = 8,
};

struct Point {
  int32_t x;
  int32_t y;
};

// Bits for a signed value (sign included).
unsigned SignedBits(int32_t v) {
  unsigned n = 1;
  while (v < -(1 << (n - 1)) || v >= (1 << (n - 1))) ++n;
  return n;
}

void WriteRect(CSWFStream& s, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  kv::CRectItem r;
  r.xMin = xMin, r.yMin = yMin, r.xMax = xMax, r.yMax = yMax;
  r.Write(s);
}

// A style change record: move to `start`, optionally select fill style 0 and line style.
void WriteMoveTo(CSWFStream& s, Point start, int fill0, int line, unsigned fillBits, unsigned lineBits) {
  s.WriteBits(1, 0);
  s.WriteFlag(false);      // new styles
  s.WriteFlag(line > 0);   // line style
  s.WriteFlag(false);      // fill style 1
  s.WriteFlag(fill0 > 0);  // fill style 0
  s.WriteFlag(true);       // move to
  const unsigned n = std::max(SignedBits(start.x), SignedBits(start.y));
  s.WriteBits(5, n);
  s.WriteSignedBits(n, start.x), s.WriteSignedBits(n, start.y);
  if (fill0 > 0) s.WriteBits(fillBits, static_cast<uint32_t>(fill0));
  if (line > 0) s.WriteBits(lineBits, static_cast<uint32_t>(line));
}

void WriteLineTo(CSWFStream& s, int32_t dx, int32_t dy) {
  const unsigned n = std::max({SignedBits(dx), SignedBits(dy), 2u});
  s.WriteBits(1, 1), s.WriteBits(1, 1);  // edge, straight
  s.WriteBits(4, n - 2);
  if (dx != 0 && dy != 0) {
    s.WriteBits(1, 1);  // general line
    s.WriteSignedBits(n, dx), s.WriteSignedBits(n, dy);
  } else {
    s.WriteBits(1, 0);
    s.WriteBits(1, dx == 0 ? 1 : 0);  // vertical
    s.WriteSignedBits(n, dx == 0 ? dy : dx);
  }
}

// A closed outline from `points`: a move to the first, lines to the others and back.
void WriteOutline(CSWFStream& s, const std::vector<Point>& points, int fill0, int line, unsigned fillBits,
                  unsigned lineBits) {
  WriteMoveTo(s, points[0], fill0, line, fillBits, lineBits);
  for (size_t i = 1; i <= points.size(); ++i) {
    const Point& a = points[i - 1];
    const Point& b = points[i % points.size()];
    if (a.x != b.x || a.y != b.y) WriteLineTo(s, b.x - a.x, b.y - a.y);
  }
}

void WriteEnd(CSWFStream& s) {
  s.WriteBits(6, 0);
  s.Align();
}

void WriteRgb(CSWFStream& s, uint8_t r, uint8_t g, uint8_t b) {
  s.WriteUI8(r), s.WriteUI8(g), s.WriteUI8(b);
}

// DefineShape: a red square.
void WriteSquare(CSWFStream& s) {
  const int32_t size = 60 * kTwips;
  s.WriteUI16(kSquare);
  WriteRect(s, 0, 0, size, size);
  s.WriteUI8(1), s.WriteUI8(0x00), WriteRgb(s, 0xE0, 0x30, 0x30);  // one solid fill
  s.WriteUI8(0);                                                   // no line styles
  s.WriteBits(4, 1), s.WriteBits(4, 0);
  WriteOutline(s, {{0, 0}, {size, 0}, {size, size}, {0, size}}, 1, 0, 1, 0);
  WriteEnd(s);
}

// DefineShape: a round blob outlined by many short, nearly collinear edges, with a line.
void WriteBlob(CSWFStream& s) {
  const int32_t r = 50 * kTwips;
  std::vector<Point> points;
  for (int i = 0; i < 180; ++i) {
    const double a = 2 * std::numbers::pi * i / 180;
    const double wobble = 1.0 + 0.08 * std::sin(5 * a) + 0.004 * ((i * 7) % 3 - 1);
    points.push_back({static_cast<int32_t>(std::lround(r * wobble * std::cos(a))),
                      static_cast<int32_t>(std::lround(r * wobble * std::sin(a)))});
  }
  s.WriteUI16(kBlob);
  const int32_t reach = r * 12 / 10;
  WriteRect(s, -reach, -reach, reach, reach);
  s.WriteUI8(1), s.WriteUI8(0x00), WriteRgb(s, 0x30, 0x80, 0xD0);
  s.WriteUI8(1), s.WriteUI16(2 * kTwips), WriteRgb(s, 0x10, 0x20, 0x40);  // one line style
  s.WriteBits(4, 1), s.WriteBits(4, 1);
  WriteOutline(s, points, 1, 1, 1, 1);
  WriteEnd(s);
}

// DefineMorphShape: a green square that turns into a wide yellow bar.
void WriteMorph(CSWFStream& s) {
  const int32_t a = 40 * kTwips;
  const std::vector<Point> start = {{0, 0}, {a, 0}, {a, a}, {0, a}};
  const std::vector<Point> end = {{-a, a / 4}, {2 * a, a / 4}, {2 * a, a * 3 / 4}, {-a, a * 3 / 4}};
  s.WriteUI16(kMorph);
  WriteRect(s, 0, 0, a, a);
  WriteRect(s, -a, a / 4, 2 * a, a * 3 / 4);
  CSWFStream startEdges;
  startEdges.WriteUI8(1), startEdges.WriteUI8(0x00);  // one solid morph fill
  startEdges.WriteUI8(0x40), startEdges.WriteUI8(0xB0), startEdges.WriteUI8(0x40), startEdges.WriteUI8(0xFF);
  startEdges.WriteUI8(0xF0), startEdges.WriteUI8(0xD0), startEdges.WriteUI8(0x20), startEdges.WriteUI8(0xFF);
  startEdges.WriteUI8(0);  // no line styles
  startEdges.WriteBits(4, 1), startEdges.WriteBits(4, 0);
  WriteOutline(startEdges, start, 1, 0, 1, 0);
  WriteEnd(startEdges);
  CSWFStream endEdges;
  endEdges.WriteBits(4, 0), endEdges.WriteBits(4, 0);
  WriteOutline(endEdges, end, 0, 0, 0, 0);
  WriteEnd(endEdges);
  // The offset counts from after its own field to the end edges, past the styles.
  s.WriteUI32(startEdges.GetSize());
  s.WriteBytes(startEdges.Data(), startEdges.GetSize());
  s.WriteBytes(endEdges.Data(), endEdges.GetSize());
}

// Block letters on a 1024-unit em square (y grows downwards, baseline at 0).
struct Glyph {
  char code;
  std::vector<Point> outline;
  int16_t advance;
};

const std::vector<Glyph>& Glyphs() {
  static const std::vector<Glyph> glyphs = {
      {'A', {{0, 0}, {300, -720}, {420, -720}, {720, 0}, {580, 0}, {360, -560}, {140, 0}}, 760},
      {'E',
       {{0, 0},
        {0, -720},
        {560, -720},
        {560, -600},
        {140, -600},
        {140, -420},
        {480, -420},
        {480, -300},
        {140, -300},
        {140, -120},
        {560, -120},
        {560, 0}},
       620},
      {'K',
       {{0, 0},
        {0, -720},
        {140, -720},
        {140, -400},
        {460, -720},
        {640, -720},
        {280, -370},
        {660, 0},
        {480, 0},
        {140, -330},
        {140, 0}},
       680},
      {'L', {{0, 0}, {0, -720}, {140, -720}, {140, -120}, {540, -120}, {540, 0}}, 580},
      {'R',
       {{0, 0},
        {0, -720},
        {420, -720},
        {560, -640},
        {560, -440},
        {420, -360},
        {600, 0},
        {450, 0},
        {290, -340},
        {140, -340},
        {140, 0}},
       640},
      {'V', {{300, 0}, {0, -720}, {150, -720}, {360, -160}, {570, -720}, {720, -720}, {420, 0}}, 740},
  };
  return glyphs;
}

// DefineFont2 without layout: the glyph outlines and their codes.
void WriteFont(CSWFStream& s) {
  const auto& glyphs = Glyphs();
  std::vector<CSWFStream> shapes(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    shapes[i].WriteBits(4, 1), shapes[i].WriteBits(4, 0);
    WriteOutline(shapes[i], glyphs[i].outline, 1, 0, 1, 0);
    WriteEnd(shapes[i]);
  }
  s.WriteUI16(kFont);
  s.WriteUI8(0x04);  // wide codes
  s.WriteUI8(1);     // Latin
  constexpr std::string_view name = "Kelvara Blocks";
  s.WriteUI8(static_cast<uint8_t>(name.size()));
  s.WriteBytes(name.data(), static_cast<uint32_t>(name.size()));
  s.WriteUI16(static_cast<uint16_t>(glyphs.size()));
  uint32_t offset = static_cast<uint32_t>(2 * (glyphs.size() + 1));
  for (const auto& shape : shapes) {
    s.WriteUI16(static_cast<uint16_t>(offset));
    offset += shape.GetSize();
  }
  s.WriteUI16(static_cast<uint16_t>(offset));  // the code table
  for (const auto& shape : shapes) s.WriteBytes(shape.Data(), shape.GetSize());
  for (const auto& g : glyphs) s.WriteUI16(static_cast<uint16_t>(g.code));
}

// DefineText: "KELVARA" in the block font, 36 pixels high.
void WriteText(CSWFStream& s) {
  constexpr std::string_view text = "KELVARA";
  constexpr int height = 36 * kTwips;
  const auto& glyphs = Glyphs();
  s.WriteUI16(kText);
  WriteRect(s, 0, -height, 300 * kTwips, height / 4);
  kv::CMatrixItem identity;
  identity.Write(s);
  constexpr unsigned glyphBits = 3, advanceBits = 11;
  s.WriteUI8(glyphBits), s.WriteUI8(advanceBits);
  s.WriteUI8(0x80 | 0x08 | 0x04 | 0x01);  // text record: font, colour, x offset
  s.WriteUI16(kFont);
  WriteRgb(s, 0x20, 0x20, 0x20);
  s.WriteSI16(0);
  s.WriteUI16(height);
  s.WriteUI8(static_cast<uint8_t>(text.size()));
  for (const char c : text) {
    size_t index = 0;
    while (glyphs[index].code != c) ++index;
    s.WriteBits(glyphBits, static_cast<uint32_t>(index));
    s.WriteSignedBits(advanceBits, glyphs[index].advance * height / 1024);
  }
  s.Align();
  s.WriteUI8(0);  // end of records
}

// DefineBitsLossless2: a 64×64 ARGB gradient with a soft round edge.
bool WriteBitmap(CSWFStream& s) {
  constexpr int side = 64;
  std::vector<uint8_t> argb;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - side / 2 + 0.5, y - side / 2 + 0.5) / (side / 2);
      const auto alpha = static_cast<uint8_t>(d >= 1 ? 0 : d > 0.8 ? 255 * (1 - d) / 0.2 : 255);
      // Premultiplied, as the format stores it.
      auto channel = [&](int v) { return static_cast<uint8_t>(v * alpha / 255); };
      argb.insert(argb.end(), {alpha, channel(x * 4), channel(y * 4), channel(255 - x * 2)});
    }
  }
  uLongf size = compressBound(static_cast<uLong>(argb.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, argb.data(), static_cast<uLong>(argb.size()), 6) != Z_OK) return false;
  s.WriteUI16(kBitmap);
  s.WriteUI8(5);  // 32-bit ARGB
  s.WriteUI16(side), s.WriteUI16(side);
  s.WriteBytes(packed.data(), static_cast<uint32_t>(size));
  return true;
}

// DefineShape3: a square filled with the bitmap, one bitmap pixel per screen pixel.
void WritePicture(CSWFStream& s) {
  const int32_t side = 64 * kTwips;
  s.WriteUI16(kPicture);
  WriteRect(s, 0, 0, side, side);
  s.WriteUI8(1), s.WriteUI8(0x41), s.WriteUI16(kBitmap);  // clipped bitmap fill
  kv::CMatrixItem m;
  m.scaleX = m.scaleY = static_cast<float>(kTwips);
  m.Write(s);
  s.WriteUI8(0);
  s.WriteBits(4, 1), s.WriteBits(4, 0);
  WriteOutline(s, {{0, 0}, {side, 0}, {side, side}, {0, side}}, 1, 0, 1, 0);
  WriteEnd(s);
}

// DefineSound: one second of a falling two-tone chime, 11 kHz 16-bit mono PCM.
void WriteSound(CSWFStream& s) {
  constexpr int rate = 11025;
  constexpr int samples = rate;
  s.WriteUI16(kSound);
  s.WriteBits(4, 3);  // uncompressed, little-endian
  s.WriteBits(2, 1);  // 11 kHz
  s.WriteBits(1, 1);  // 16-bit
  s.WriteBits(1, 0);  // mono
  s.WriteUI32(samples);
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = std::exp(-3 * t) * (0.5 * std::sin(2 * std::numbers::pi * 660 * t) +
                                         0.3 * std::sin(2 * std::numbers::pi * 440 * t));
    s.WriteSI16(static_cast<int16_t>(std::lround(v * 32767 * 0.8)));
  }
}

void AddRaw(kv::CSWF& movie, uint16_t code, const CSWFStream& body) {
  auto& tags = movie.Tags();
  const int i = tags.AppendNew(code);
  auto* tag = tags.TagAt(i);
  CSWFStream view;
  view.Attach(body.Data(), body.GetSize());
  tag->Read(view);
}

// PlaceObject2: a new character at `depth`, or a move of the one there.
void Place(kv::CSWF& movie, uint16_t depth, uint16_t character, int32_t x, int32_t y, int ratio = -1) {
  CSWFStream s;
  uint8_t flags = 0x04;  // matrix
  flags |= character != 0 ? 0x02 : 0x01;
  if (ratio >= 0) flags |= 0x10;
  s.WriteUI8(flags);
  s.WriteUI16(depth);
  if (character != 0) s.WriteUI16(character);
  kv::CMatrixItem m;
  m.translateX = x * kTwips;
  m.translateY = y * kTwips;
  m.Write(s);
  if (ratio >= 0) s.WriteUI16(static_cast<uint16_t>(ratio));
  AddRaw(movie, kv::kTagPlaceObject2, s);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "sample.swf";
  kv::CSWF movie;
  movie.Header().SetSwfVersion(8);
  movie.Header().FrameSize().xMax = 400 * kTwips;
  movie.Header().FrameSize().yMax = 300 * kTwips;
  movie.Header().SetFrameRate(12.0f);
  movie.Header().SetContainer(kv::Container::kZlib);

  auto* bg = static_cast<kv::CSetBackGroundColorTag*>(
      movie.Tags().TagAt(movie.Tags().AppendNew(kv::kTagSetBackgroundColor)));
  bg->Color().red = 0xF4, bg->Color().green = 0xF0, bg->Color().blue = 0xE8;

  const struct {
    uint16_t code;
    void (*write)(CSWFStream&);
  } definitions[] = {
      {kv::kTagDefineShape, &WriteSquare},     {kv::kTagDefineShape, &WriteBlob},
      {kv::kTagDefineMorphShape, &WriteMorph}, {kv::kTagDefineFont2, &WriteFont},
      {kv::kTagDefineText, &WriteText},        {kv::kTagDefineSound, &WriteSound},
  };
  for (const auto& d : definitions) {
    CSWFStream body;
    d.write(body);
    AddRaw(movie, d.code, body);
  }
  CSWFStream bitmap;
  if (!WriteBitmap(bitmap)) {
    std::fprintf(stderr, "make_sample_movie: the bitmap could not be compressed\n");
    return 1;
  }
  AddRaw(movie, kv::kTagDefineBitsLossless2, bitmap);
  CSWFStream picture;
  WritePicture(picture);
  AddRaw(movie, kv::kTagDefineShape3, picture);

  for (int frame = 0; frame < kFrames; ++frame) {
    const uint16_t first = frame == 0;
    Place(movie, 1, first ? kBlob : 0, 300, 90 + frame * 4);
    Place(movie, 2, first ? kSquare : 0, 20 + frame * 20, 200);
    Place(movie, 3, first ? kMorph : 0, 170, 40, frame * 65535 / (kFrames - 1));
    Place(movie, 4, first ? kPicture : 0, 30 + frame * 5, 60);
    if (first) {
      Place(movie, 5, kText, 60, 290);
      CSWFStream start;
      start.WriteUI16(kSound);
      start.WriteUI8(0);  // sound info: play once
      AddRaw(movie, kv::kTagStartSound, start);
    }
    movie.Tags().AppendNew(kv::kTagShowFrame);
  }

  CSWFStream bytes;
  if (!movie.Write(bytes)) {
    std::fprintf(stderr, "make_sample_movie: the movie could not be written\n");
    return 1;
  }
  std::string error;
  if (!kv::AtomicWriteFile(out, {bytes.Data(), bytes.GetSize()}, error)) {
    std::fprintf(stderr, "make_sample_movie: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
