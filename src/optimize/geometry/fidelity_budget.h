// The fidelity budget of one character: how far, in pixels at the largest size
// the movie shows it, point reduction and rescaling together may still move
// its edges. Characters whose edges cross pictures (bitmap fills, masks and
// clipping layers), and morph shapes, get the tighter share.
#pragma once

#include <string>

#include "optimize/step_params.h"

namespace kv {

class CSWFObject;
class CSWFTable;

// Whether a shape or morph shape tag fills with a bitmap anywhere.
bool FillsWithBitmap(const CSWFObject& tag);

// Pixels of the budget of `id` not yet spent by earlier steps (never below 0).
double BudgetLeft(const CSWFTable& table, int id, const FidelityParams& fidelity, bool tight);

// Outline units of `id` per pixel at the largest size it is shown at.
double UnitsPerPixel(const CSWFTable& table, int id);

// "0.037 px" for log lines.
std::string PixelText(double pixels);

}  // namespace kv
