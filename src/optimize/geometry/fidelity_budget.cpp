/*
 * Works out how much edge movement a character may still take, and whether a tag paints with
 * bitmaps. BudgetLeft subtracts the movement recorded in the table from the allowance, and
 * UnitsPerPixel relates pixels to outline units. The functions keep no state of their own.
 */
#include "optimize/geometry/fidelity_budget.h"

#include <algorithm>
#include <cstdio>

#include "analysis/swf_table.h"
#include "core/fill_styles.h"
#include "core/morph_shapes.h"
#include "core/shapes.h"

namespace kv {

namespace {

bool IsBitmapType(uint8_t type) {
  return type >= kFillTiledBitmap && type <= kFillNoSmoothClippedBitmap;
}

bool AnyBitmap(const CFillStyleArrayItem* fills) {
  for (int i = 0; fills != nullptr && i < fills->Count(); ++i)
    if (const CFillStyleItem* f = fills->Style(i); f != nullptr && IsBitmapType(f->GetType())) return true;
  return false;
}

}  // namespace

bool FillsWithBitmap(const CSWFObject& tag) {
  if (tag.GetClassId() == kClassDefineMorphShapeTag || tag.GetClassId() == kClassDefineMorphShape2Tag) {
    const auto& morph = static_cast<const CDefineMorphShapeTag&>(tag);
    for (int i = 0; i < morph.fillStyles.Count(); ++i)
      if (const auto* f = morph.fillStyles.Style(i); f != nullptr && IsBitmapType(f->GetType())) return true;
    return false;
  }
  switch (tag.GetClassId()) {
    case kClassDefineShapeTag:
    case kClassDefineShape2Tag:
    case kClassDefineShape3Tag:
    case kClassDefineShape4Tag:
      break;
    default:
      return false;
  }
  const auto& shape = static_cast<const CShapeTag&>(tag).shape;
  if (AnyBitmap(&shape.fillStyles)) return true;
  // Style changes can bring new fill arrays midway through the records, so the opening array alone
  // does not settle it.
  for (int i = 0; i < shape.records.Count(); ++i)
    if (const auto* change = As<CStyleChangeRecordItem>(shape.records.Get(i));
        change != nullptr && change->HasNewStyles() && AnyBitmap(change->NewFillStyles()))
      return true;
  return false;
}

double BudgetLeft(const CSWFTable& table, int id, const FidelityParams& fidelity, bool tight) {
  const bool tighter = tight || table.Scales().IsMask(id);
  const double budget = fidelity.pixels * (tighter ? fidelity.tightShare : 1.0);
  // With 0.1 pixels, a tight share of 0.5 and 0.08 already moved, 0.05 - 0.08 is negative and
  // gives 0.
  return std::max(0.0, budget - table.Moved(id));
}

double UnitsPerPixel(const CSWFTable& table, int id) {
  // An outline unit is a twentieth of a pixel at scale 1, so at scale 2 a pixel spans 10 units.
  return 20.0 / table.Scales().Of(id);
}

std::string PixelText(double pixels) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g px", pixels);
  return text;
}

}  // namespace kv
