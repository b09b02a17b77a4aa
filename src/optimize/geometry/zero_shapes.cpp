#include "optimize/geometry/zero_shapes.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/swf_table.h"
#include "core/class_factory.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

// Signed 17 bits: the widest delta an edge record holds.
constexpr int64_t kEdgeMin = -(int64_t{1} << 16);
constexpr int64_t kEdgeMax = (int64_t{1} << 16) - 1;

bool FitsEdge(int64_t v) {
  return v >= kEdgeMin && v <= kEdgeMax;
}

// Per record: whether a line style is selected when it is drawn.
std::vector<bool> StrokedRecords(const CShapeItem& records) {
  std::vector<bool> stroked(static_cast<size_t>(records.Count()), false);
  bool line = false;
  for (int i = 0; i < records.Count(); ++i) {
    if (const auto* change = As<CStyleChangeRecordItem>(records.Get(i))) {
      if (change->hasLineStyle) line = change->lineStyle != 0;
    }
    stroked[static_cast<size_t>(i)] = line;
  }
  return stroked;
}

void Replace(CShapeItem& records, int i, std::unique_ptr<CSWFObject> record) {
  records.Elements().RemoveAt(i);
  records.Elements().InsertAt(i, record.release());
}

}  // namespace

int RemoveZeroObjects(CShapeItem& records, bool joinParallel) {
  int changes = 0;
  std::vector<bool> stroked = StrokedRecords(records);

  // Zero-length edges, and curves whose control point sits on one of their ends.
  for (int i = records.Count() - 1; i >= 0; --i) {
    CSWFObject* record = records.Get(i);
    const bool line = stroked[static_cast<size_t>(i)];
    if (auto* edge = As<CStraightedEdgeRecordItem>(record)) {
      if (edge->dx == 0 && edge->dy == 0 && !line) {
        records.Elements().RemoveAt(i);
        stroked.erase(stroked.begin() + i);
        ++changes;
      }
      continue;
    }
    auto* curve = As<CCurvedEdgeRecordItem>(record);
    if (curve == nullptr) continue;
    const bool controlZero = curve->controlDx == 0 && curve->controlDy == 0;
    const bool anchorZero = curve->anchorDx == 0 && curve->anchorDy == 0;
    if (controlZero && anchorZero) {
      if (line) continue;
      records.Elements().RemoveAt(i);
      stroked.erase(stroked.begin() + i);
      ++changes;
    } else if (controlZero || anchorZero) {
      auto straight = CreateObject(records.GetLevel(), records.GetOwner(), kClassStraightedEdgeRecordItem);
      auto* edge = static_cast<CStraightedEdgeRecordItem*>(straight.get());
      edge->dx = controlZero ? curve->anchorDx : curve->controlDx;
      edge->dy = controlZero ? curve->anchorDy : curve->controlDy;
      Replace(records, i, std::move(straight));
      ++changes;
    }
  }

  // Consecutive parallel straight edges become one; the walk goes on from the joined edge.
  for (int i = joinParallel ? records.Count() - 1 : 0; i >= 1; --i) {
    auto* later = As<CStraightedEdgeRecordItem>(records.Get(i));
    auto* earlier = As<CStraightedEdgeRecordItem>(records.Get(i - 1));
    if (later == nullptr || earlier == nullptr) continue;
    const int64_t x1 = earlier->dx, y1 = earlier->dy, x2 = later->dx, y2 = later->dy;
    if (x1 * y2 != y1 * x2) continue;
    if (stroked[static_cast<size_t>(i)]) {
      // A stroke shows where an edge turns back and where a zero-length edge stands.
      const bool zero = (x1 == 0 && y1 == 0) || (x2 == 0 && y2 == 0);
      if (zero || x1 * x2 + y1 * y2 <= 0) continue;
    }
    if (!FitsEdge(x1 + x2) || !FitsEdge(y1 + y2)) continue;
    later->dx = static_cast<int32_t>(x1 + x2);
    later->dy = static_cast<int32_t>(y1 + y2);
    records.Elements().RemoveAt(i - 1);
    stroked.erase(stroked.begin() + (i - 1));
    ++changes;
  }
  return changes;
}

void DeleteZeroObjectsInShapes(StepContext& context) {
  const CSWFTable* table = GetTable(context.movie);
  if (table == nullptr) return;
  // A joined edge draws the same outline, but players tessellate it anew and the
  // anti-aliased edge comes out a little different: only where point reduction
  // moves edges anyway, never in lossless mode.
  OptionValue reduce;
  const bool join = context.options.FindOption("UseReduceInShapes", reduce) && reduce.AsBool();
  for (CSWFObject* e : table->Shapes()) {
    auto* shape = dynamic_cast<CShapeTag*>(e);
    if (shape != nullptr) RemoveZeroObjects(shape->shape.records, join);
  }
}

}  // namespace kv
