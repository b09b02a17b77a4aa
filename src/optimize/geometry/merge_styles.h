// Style clean-up in shapes: fill and line styles that no record selects are
// removed, and duplicate line styles are merged, scope by scope.
#pragma once

namespace kv {

class CShapeWithStyleItem;
struct StepContext;

// A scope is the shape's own style arrays or the new arrays of a style-change
// record. The selections of a record that brings new styles belong to the new
// scope: players install the new arrays before they apply the record's
// selections. Returns how many styles were removed.
//
// Strokes and fills are drawn in the order of their styles, so styles are
// removed without reordering the rest, and a duplicate line style is merged
// only into its neighbour (merging across another style could put a stroke
// under one it covered). A selection beyond its array draws nothing and is
// left as it is.
int CleanShapeStyles(CShapeWithStyleItem& shape);

// The step: every shape of the character table's shape list.
void MergeShapeStyles(StepContext& context);

}  // namespace kv
