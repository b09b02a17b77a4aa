// Writes a small sample movie with our own codec: a background, a red square
// shape placed on the stage and moved over a few frames.
#include <cstdio>
#include <string>

#include "core/atomic_file.h"
#include "core/control_tags.h"
#include "core/matrix_item.h"
#include "core/movie.h"
#include "core/rect_item.h"
#include "core/tag_catalogue.h"

namespace {

using kv::CSWFStream;

// DefineShape body: ID, bounds, one red fill, a closed square of edges.
void WriteSquareShape(CSWFStream& s, uint16_t id, int32_t size) {
  s.WriteUI16(id);
  kv::CRectItem bounds;
  bounds.xMax = size;
  bounds.yMax = size;
  bounds.Write(s);
  s.WriteUI8(1);     // one fill style
  s.WriteUI8(0x00);  // solid
  s.WriteUI8(0xE0), s.WriteUI8(0x30), s.WriteUI8(0x30);
  s.WriteUI8(0);  // no line styles
  s.WriteBits(4, 1);  // fill bits
  s.WriteBits(4, 0);  // line bits
  // style change: move to (0,0), fill0 = 1
  s.WriteBits(1, 0);
  s.WriteBits(5, 0b00011);  // StateFillStyle0 | StateMoveTo
  s.WriteBits(5, 1);
  s.WriteSignedBits(1, 0), s.WriteSignedBits(1, 0);
  s.WriteBits(1, 1);
  const unsigned n = 15;
  auto line = [&](bool vertical, int32_t d) {
    s.WriteBits(1, 1), s.WriteBits(1, 1);  // edge, straight
    s.WriteBits(4, n - 2);
    s.WriteBits(1, 0);  // not general
    s.WriteBits(1, vertical ? 1 : 0);
    s.WriteSignedBits(n, d);
  };
  line(false, size), line(true, size), line(false, -size), line(true, -size);
  s.WriteBits(6, 0);  // end of shape
  s.Align();
}

void AddRaw(kv::CSWF& movie, uint16_t code, const CSWFStream& body) {
  auto& tags = movie.Tags();
  const int i = tags.AppendNew(code);
  auto* tag = tags.TagAt(i);
  CSWFStream view;
  view.Attach(body.Data(), body.GetSize());
  tag->Read(view);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "sample.swf";
  kv::CSWF movie;
  movie.Header().SetSwfVersion(8);
  movie.Header().FrameSize().xMax = 400 * 20;
  movie.Header().FrameSize().yMax = 300 * 20;
  movie.Header().SetFrameRate(12.0f);
  movie.Header().SetContainer(kv::Container::kZlib);

  auto* bg = static_cast<kv::CSetBackGroundColorTag*>(
      movie.Tags().TagAt(movie.Tags().AppendNew(kv::kTagSetBackgroundColor)));
  bg->Color().red = 0xF4, bg->Color().green = 0xF0, bg->Color().blue = 0xE8;

  CSWFStream shape;
  WriteSquareShape(shape, 1, 100 * 20);
  AddRaw(movie, kv::kTagDefineShape, shape);

  for (int frame = 0; frame < 6; ++frame) {
    CSWFStream place;
    place.WriteUI8(frame == 0 ? 0x06 : 0x05);  // HasMatrix | (HasCharacter or Move)
    place.WriteUI16(1);                        // depth
    if (frame == 0) place.WriteUI16(1);        // character
    kv::CMatrixItem m;
    m.translateX = (50 + frame * 40) * 20;
    m.translateY = 100 * 20;
    m.Write(place);
    AddRaw(movie, kv::kTagPlaceObject2, place);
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
