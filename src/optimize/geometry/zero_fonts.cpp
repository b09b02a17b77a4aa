#include "optimize/geometry/zero_fonts.h"

#include "core/fonts.h"
#include "core/movie.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/geometry/zero_shapes.h"

namespace kv {

int RemoveZeroObjectsInFonts(CTagsItem& tags) {
  int changes = 0;
  for (CSWFObject* e : tags.Elements()) {
    CDefineFontTag* font = AsFontTag(e);
    if (font == nullptr) continue;
    for (int i = 0; i < font->GlyphCount(); ++i) {
      if (CShapeItem* glyph = font->Glyph(i)) changes += RemoveZeroObjects(*glyph);
    }
  }
  return changes;
}

void DeleteZeroObjectsInFonts(StepContext& context) {
  RemoveZeroObjectsInFonts(context.movie.Tags());
}

}  // namespace kv
