// Writes the pixel-grid fixture: panels whose long edges sit on the lines
// where players sample coverage, beside panels whose edges sit between them.
// Rescaling a panel moves its edges by a fraction of the fidelity budget; an
// edge on a line of samples flips the whole row along it. Optimized with
// "Basic", the movie must render exactly as before in Ruffle:
//
//   make_grid_fixture grid.swf && kelvara optimize grid.swf -o grid_opt.swf
//
// Stage 400 x 240 at 1:1; every panel is a shape of its own placed at scale 1,
// so the positions below are stage twips (20 a pixel). Ruffle at its default
// quality samples rows at the odd eighths of a pixel, and in SwiftShader (the
// headless browsers' GPU) vertices go to 1/16 px, which makes the row at
// 102.125 px act at 102.15625 px, just past an edge at 2043 twips (102.15 px).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/tag_catalogue.h"

namespace {

struct Panel {
  const char* what;
  int32_t left, top, right, bottom;
  int32_t bulge;  // > 0: the bottom edge is a curve sagging by twice this at its middle
};

// Edges not on a line are at 1 (mod 5) twips: 0.05 px past a pixel, 0.075 px
// short of the next row, out of reach of a move within 0.05 px. One corner of
// each panel has coordinates with no factor up to 21, so that no panel lies on
// a grid coarser than a twip; "Basic" then rescales each by about 0.71.
const Panel kPanels[] = {
    {"bottom on a whole pixel (100 px)", 401, 1021, 2401, 2000, 0},
    {"bottom on a row of samples (102.15 px)", 2801, 1021, 4801, 2043, 0},
    {"right edge on a row of samples (355.15 px)", 5201, 1021, 7103, 2001, 0},
    {"curve whose lowest point is on a row of samples (193.15 px)", 401, 2801, 2401, 3860, 3},
    {"off the grid", 2801, 2801, 4806, 3806, 0},
    {"off the grid", 5201, 2801, 7206, 3811, 0},
    {"off the grid", 401, 4201, 7211, 4606, 0},
};

void AddPanel(kv::CTagsItem& tags, uint16_t id, uint16_t depth, const Panel& p) {
  auto* shape = kv::As<kv::CDefineShapeTag>(tags.TagAt(tags.AppendNew(kv::kTagDefineShape)));
  shape->characterId = id;
  shape->bounds.xMin = std::min(p.left, p.right);
  shape->bounds.xMax = std::max(p.left, p.right);
  shape->bounds.yMin = p.top;
  shape->bounds.yMax = p.bottom + p.bulge;
  kv::CColorItem* color = shape->shape.fillStyles.AddStyle().Solid();
  color->red = 40, color->green = 60, color->blue = 90;
  kv::CShapeItem& r = shape->shape.records;
  kv::CStyleChangeRecordItem& start = r.AddStyleChange();
  start.MoveTo(p.left, p.top);
  start.SelectFillStyle1(1);
  r.AddStraightEdge(p.right - p.left, 0);
  r.AddStraightEdge(0, p.bottom - p.top);
  if (p.bulge > 0) {
    // Its lowest point, at the middle, lies at bottom + bulge.
    const int32_t half = (p.left - p.right) / 2;
    r.AddCurvedEdge(half, 2 * p.bulge, (p.left - p.right) - half, -2 * p.bulge);
  } else {
    r.AddStraightEdge(p.left - p.right, 0);
  }
  r.AddStraightEdge(0, p.top - p.bottom);
  auto* place = kv::As<kv::CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kv::kTagPlaceObject2)));
  place->hasCharacter = true;
  place->characterId = id;
  place->depth = depth;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_grid_fixture OUT.swf\n");
    return 2;
  }
  kv::CSWF movie;
  movie.Header().SetSwfVersion(8);
  movie.Header().SetContainer(kv::Container::kNone);
  movie.Header().SetFrameRate(12);
  movie.Header().FrameSize().xMax = 400 * 20;
  movie.Header().FrameSize().yMax = 240 * 20;
  kv::CTagsItem& tags = movie.Tags();
  auto* background =
      kv::As<kv::CSetBackGroundColorTag>(tags.TagAt(tags.AppendNew(kv::kTagSetBackgroundColor)));
  background->Color().red = background->Color().green = background->Color().blue = 255;
  uint16_t id = 1;
  for (const Panel& p : kPanels) {
    AddPanel(tags, id, id, p);
    ++id;
  }
  tags.AppendNew(kv::kTagShowFrame);
  kv::CSWFStream out;
  if (!movie.Write(out)) {
    std::fprintf(stderr, "make_grid_fixture: the movie could not be written\n");
    return 1;
  }
  std::string error;
  if (!kv::AtomicWriteFile(argv[1], {out.Data(), out.GetSize()}, error)) {
    std::fprintf(stderr, "make_grid_fixture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
