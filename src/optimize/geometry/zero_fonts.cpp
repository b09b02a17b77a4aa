/*
 * Applies the shape-record cleaning to the glyph outlines of fonts found directly in the movie's
 * tag list, without descending into sprites.
 */
#include "optimize/geometry/zero_fonts.h"

#include "core/fonts.h"
#include "core/movie.h"
#include "optimize/geometry/zero_shapes.h"
#include "optimize/step_context.h"

namespace kv {

int RemoveZeroObjectsInFonts(CTagsItem& tags, bool joinParallel) {
  int changes = 0;
  for (CSWFObject* e : tags.Elements()) {
    CDefineFontTag* font = AsFontTag(e);
    if (font == nullptr) continue;
    for (int i = 0; i < font->GlyphCount(); ++i) {
      // Only records inside the glyph go; the glyph itself stays even if emptied, so glyph indexes
      // keep their meaning.
      if (CShapeItem* glyph = font->Glyph(i)) changes += RemoveZeroObjects(*glyph, joinParallel);
    }
  }
  return changes;
}

void DeleteZeroObjectsInFonts(StepContext& context) {
  // As for shapes: joined edges only where point reduction moves glyph edges anyway.
  OptionValue reduce;
  const bool join = context.options.FindOption("UseReduceInFonts", reduce) && reduce.AsBool();
  RemoveZeroObjectsInFonts(context.movie.Tags(), join);
}

}  // namespace kv
