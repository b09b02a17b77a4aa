/*
 * Drops the styles that no record selects, and folds equal neighbouring line styles into one,
 * while keeping each selection on the look it had. A shape is first split into scopes, each
 * pairing style arrays with the records whose 1-based indexes refer to them. Every removal then
 * edits an array and those indexes together, since either alone would make edges draw with another
 * style. Index 0 selects nothing and is left untouched.
 */
#include "optimize/geometry/merge_styles.h"

#include <cstdint>
#include <vector>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

struct Scope {
  CFillStyleArrayItem* fills = nullptr;
  CLineStyleArrayItem* lines = nullptr;
  std::vector<CStyleChangeRecordItem*> changes;
};

// A record with new styles opens its scope before it is filed, so its own selections are counted
// against the arrays it brings. The scopes point into the shape and edit it in place.
std::vector<Scope> ScopesOf(CShapeWithStyleItem& shape) {
  std::vector<Scope> scopes(1);
  scopes[0].fills = &shape.fillStyles;
  scopes[0].lines = &shape.lineStyles;
  for (CSWFObject* e : shape.records.Elements()) {
    auto* change = As<CStyleChangeRecordItem>(e);
    if (change == nullptr) continue;
    if (change->HasNewStyles()) scopes.push_back({change->NewFillStyles(), change->NewLineStyles(), {}});
    scopes.back().changes.push_back(change);
  }
  return scopes;
}

// The selection fields of one kind in a record.
struct Selection {
  bool CStyleChangeRecordItem::*has;
  uint32_t CStyleChangeRecordItem::*index;
};
constexpr Selection kLineSelections[] = {
    {&CStyleChangeRecordItem::hasLineStyle, &CStyleChangeRecordItem::lineStyle}};
constexpr Selection kFillSelections[] = {
    {&CStyleChangeRecordItem::hasFillStyle0, &CStyleChangeRecordItem::fillStyle0},
    {&CStyleChangeRecordItem::hasFillStyle1, &CStyleChangeRecordItem::fillStyle1}};

// Removes style `index` (1-based) of `styles`; later styles keep their order
// and their selections move down by one.
template <size_t N>
void RemoveStyle(Scope& scope, CSWFItems& styles, const Selection (&kinds)[N], uint32_t index) {
  // Taken before the removal: with 3 styles and style 2 removed, selection 3 becomes 2, but 4 was
  // already past the list and stays 4.
  const auto count = static_cast<uint32_t>(styles.Count());
  styles.Elements().RemoveAt(static_cast<int>(index) - 1);
  for (CStyleChangeRecordItem* c : scope.changes)
    for (const auto& k : kinds)
      if (c->*k.has && c->*k.index > index && c->*k.index <= count) --(c->*k.index);
}

// Removes the styles no record of the scope selects, renumbering the
// selections in one pass (a selection past the list is left as it is).
template <size_t N>
int RemoveUnselected(Scope& scope, CSWFItems& styles, const Selection (&kinds)[N]) {
  const auto count = static_cast<uint32_t>(styles.Count());
  std::vector<uint8_t> selected(count + 1, 0);
  for (const CStyleChangeRecordItem* c : scope.changes)
    for (const auto& k : kinds)
      if (c->*k.has && c->*k.index >= 1 && c->*k.index <= count) selected[c->*k.index] = 1;
  // Each style's new index: its old one less the styles removed before it.
  std::vector<uint32_t> renumbered(count + 1, 0);
  // With styles 1 to 4 and only 2 unselected, 3 becomes 2 and 4 becomes 3.
  uint32_t removed = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    renumbered[i] = i - removed;
    if (selected[i] == 0) ++removed;
  }
  if (removed == 0) return 0;
  // From the back, so the positions still to be visited don't shift.
  for (uint32_t i = count; i >= 1; --i)
    if (selected[i] == 0) styles.Elements().RemoveAt(static_cast<int>(i) - 1);
  for (CStyleChangeRecordItem* c : scope.changes)
    for (const auto& k : kinds)
      if (c->*k.has && c->*k.index >= 1 && c->*k.index <= count) c->*k.index = renumbered[c->*k.index];
  return static_cast<int>(removed);
}

// Line styles that carry a fill never count as equal, even to an identical one.
bool SameLineStyle(const CSWFObject* a, const CSWFObject* b) {
  if (a == nullptr || b == nullptr || a->GetClassId() != b->GetClassId()) return false;
  if (const auto* a2 = As<CLineStyle2Item>(a)) {
    const auto* b2 = As<CLineStyle2Item>(b);
    return !a2->HasFill() && !b2->HasFill() && *a2 == *b2;
  }
  const auto* a1 = As<CLineStyleItem>(a);
  const auto* b1 = As<CLineStyleItem>(b);
  return a1 != nullptr && b1 != nullptr && *a1 == *b1;
}

int MergeNeighbourLines(Scope& scope) {
  int merged = 0;
  CLineStyleArrayItem& lines = *scope.lines;
  // Going down lets a run collapse: of three equal styles, 3 joins 2, then 2 joins 1.
  for (auto r = static_cast<uint32_t>(lines.Count()); r >= 2; --r) {
    if (!SameLineStyle(lines.Get(static_cast<int>(r) - 2), lines.Get(static_cast<int>(r) - 1))) continue;
    // Must precede the removal, which only shifts selections above r; one left at r would pick up
    // the style that follows.
    for (CStyleChangeRecordItem* c : scope.changes)
      if (c->hasLineStyle && c->lineStyle == r) c->lineStyle = r - 1;
    RemoveStyle(scope, lines, kLineSelections, r);
    ++merged;
  }
  return merged;
}

}  // namespace

int CleanShapeStyles(CShapeWithStyleItem& shape) {
  int removed = 0;
  for (Scope& scope : ScopesOf(shape)) {
    if (scope.lines != nullptr) {
      // Unselected styles go first, so two equal lines with an unused one between them become
      // neighbours and can merge.
      removed += RemoveUnselected(scope, *scope.lines, kLineSelections);
      removed += MergeNeighbourLines(scope);
    }
    if (scope.fills != nullptr) removed += RemoveUnselected(scope, *scope.fills, kFillSelections);
  }
  return removed;
}

void MergeShapeStyles(StepContext& context) {
  const CSWFTable* table = GetTable(context.movie);
  if (table == nullptr) return;
  for (CSWFObject* e : table->Shapes()) {
    auto* shape = dynamic_cast<CShapeTag*>(e);
    if (shape != nullptr) CleanShapeStyles(shape->shape);
  }
}

}  // namespace kv
