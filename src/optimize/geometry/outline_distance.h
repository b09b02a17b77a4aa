// How far apart two versions of an outline are: the largest distance from a
// point on the edges of either to the nearest edge of the other (the symmetric
// Hausdorff distance of the two edge sets), in outline units. The geometry
// steps hold what they change in a character to a budget in pixels with it.
#pragma once

namespace kv {

class CShapeItem;

// Edges found unchanged in the other list (same ends and control point, in
// either direction) are not sampled, so a list that a step changed in a few
// places costs little. The search reaches no farther than `reach`: beyond it
// the result is infinity.
double OutlineDistance(const CShapeItem& a, const CShapeItem& b, double reach);

}  // namespace kv
