// Zero objects in shapes: edges of length zero go, degenerate curves become
// straight edges, and consecutive parallel straight edges are joined.
#pragma once

namespace kv {

class CShapeItem;
struct StepContext;

// Cleans one record list; returns how many records it removed or replaced.
// Parallel edges are joined only with `joinParallel`.
// The outline draws the same: an edge is kept where a line style would draw
// it (a zero-length stroke shows its caps; an edge that turns back is stroked
// twice), and a joined edge must still fit the widest edge field.
int RemoveZeroObjects(CShapeItem& records, bool joinParallel);

// The step: every shape of the character table's shape list.
void DeleteZeroObjectsInShapes(StepContext& context);

}  // namespace kv
