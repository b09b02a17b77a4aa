// Zero objects: zero-length edges, degenerate curves and parallel neighbours,
// with strokes that must keep drawing the same.
#include "optimize/geometry/zero_shapes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/shape_records.h"

namespace kv {
namespace {

// One record: 'S' straight (a, b), 'C' curve (a, b, c, d), 'L' selects line style a, 'M' move to (a, b).
struct Rec {
  // Operands a kind does not use stay 0, both in the tables and in what Dump makes, so the
  // defaulted == can compare whole records.
  char kind;
  int32_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const Rec&) const = default;
};

// Each Rec becomes a record of its own, so the index in the list is the index in the shape. Line
// style 0 means no stroke, as the case "stroke cleared" relies on.
void Build(CShapeItem& shape, const std::vector<Rec>& recs) {
  for (const Rec& r : recs) {
    switch (r.kind) {
      case 'S':
        shape.AddStraightEdge(r.a, r.b);
        break;
      case 'C':
        shape.AddCurvedEdge(r.a, r.b, r.c, r.d);
        break;
      case 'L':
        shape.AddStyleChange().SelectLineStyle(static_cast<uint32_t>(r.a));
        break;
      default:
        // Every kind other than 'S', 'C' and 'L' lands here, so a mistyped letter in a table turns
        // into a move.
        shape.AddStyleChange().MoveTo(r.a, r.b);
    }
  }
}

std::vector<Rec> Dump(const CShapeItem& shape) {
  std::vector<Rec> out;
  for (const CSWFObject* e : shape.Elements()) {
    if (const auto* s = As<CStraightedEdgeRecordItem>(e)) {
      out.push_back({'S', s->dx, s->dy});
    } else if (const auto* c = As<CCurvedEdgeRecordItem>(e)) {
      out.push_back({'C', c->controlDx, c->controlDy, c->anchorDx, c->anchorDy});
    } else if (const auto* sc = As<CStyleChangeRecordItem>(e)) {
      // A style change that sets a line style is reported as 'L' and its move is dropped. Build
      // keeps the two apart, so no case loses anything by it.
      out.push_back(sc->hasLineStyle ? Rec{'L', static_cast<int32_t>(sc->lineStyle)}
                                     : Rec{'M', sc->moveX, sc->moveY});
    }
  }
  return out;
}

TEST(ZeroObjects, RecordListsBeforeAndAfter) {
  struct Case {
    const char* name;
    std::vector<Rec> in;
    std::vector<Rec> out;
  };
  // Edges are relative, so a join adds the deltas: (2, 1) + (4, 2) + (6, 3) = (12, 6), and 10 with
  // -4 gives 6. Under a stroke the turn back from 10 to 6 would be visible, so it stays, while (0,
  // 3) + (0, 4) still becomes (0, 7). The two edges of 60000 would add up to 120000, more than the
  // edge field holds.
  const Case cases[] = {
      {"edges turning back are joined", {{'S', 10, 0}, {'S', -4, 0}}, {{'S', 6, 0}}},
      {"parallel runs join into one", {{'S', 2, 1}, {'S', 4, 2}, {'S', 6, 3}}, {{'S', 12, 6}}},
      {"zero-length edges go",
       {{'S', 5, 0}, {'S', 0, 0}, {'C', 0, 0, 0, 0}, {'S', 0, 5}},
       {{'S', 5, 0}, {'S', 0, 5}}},
      {"a curve whose control sits on its start becomes straight", {{'C', 0, 0, 7, 3}}, {{'S', 7, 3}}},
      {"a curve whose control sits on its end becomes straight", {{'C', 7, 3, 0, 0}}, {{'S', 7, 3}}},
      {"a real curve stays", {{'C', 5, 0, 0, 5}}, {{'C', 5, 0, 0, 5}}},
      {"a style change keeps its neighbours apart",
       {{'S', 5, 0}, {'M', 0, 0}, {'S', 5, 0}},
       {{'S', 5, 0}, {'M', 0, 0}, {'S', 5, 0}}},
      {"a joined edge must fit the edge field",
       {{'S', 60000, 0}, {'S', 60000, 0}},
       {{'S', 60000, 0}, {'S', 60000, 0}}},
      {"stroked: zero-length edges and turns stay, straight runs join",
       {{'L', 1}, {'S', 0, 0}, {'S', 10, 0}, {'S', -4, 0}, {'S', 0, 3}, {'S', 0, 4}},
       {{'L', 1}, {'S', 0, 0}, {'S', 10, 0}, {'S', -4, 0}, {'S', 0, 7}}},
      {"stroke cleared: everything goes again",
       {{'L', 1}, {'L', 0}, {'S', 0, 0}, {'S', 10, 0}, {'S', -4, 0}},
       {{'L', 1}, {'L', 0}, {'S', 6, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CShapeItem shape;
    Build(shape, c.in);
    const int changes = RemoveZeroObjects(shape, true);
    EXPECT_EQ(Dump(shape), c.out);
    // The returned count has to be positive exactly when the list changed, since a caller can
    // learn from it whether anything was done.
    EXPECT_EQ(changes > 0, c.in != c.out);
  }
  // Without joining (lossless mode: players tessellate a joined edge anew), only
  // zero-length edges go and degenerate curves straighten.
  const Case apart[] = {
      {"parallel runs stay apart",
       {{'S', 2, 1}, {'S', 4, 2}, {'S', 6, 3}},
       {{'S', 2, 1}, {'S', 4, 2}, {'S', 6, 3}}},
      {"zero-length edges go, curves straighten",
       {{'S', 5, 0}, {'S', 0, 0}, {'C', 0, 0, 5, 0}},
       {{'S', 5, 0}, {'S', 5, 0}}},
  };
  for (const auto& c : apart) {
    SCOPED_TRACE(c.name);
    CShapeItem shape;
    Build(shape, c.in);
    // The same run of (2, 1), (4, 2), (6, 3) that joined above must come back as three edges when
    // the second argument is false.
    RemoveZeroObjects(shape, false);
    EXPECT_EQ(Dump(shape), c.out);
  }
}

}  // namespace
}  // namespace kv
