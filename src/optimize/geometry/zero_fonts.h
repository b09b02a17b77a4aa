// Zero objects in fonts: the glyph outlines of every top-level DefineFont,
// DefineFont2 and DefineFont3 are cleaned like shape records.
#pragma once

namespace kv {

class CTagsItem;
struct StepContext;

// Cleans every glyph of the fonts in the list; returns the records removed or replaced.
int RemoveZeroObjectsInFonts(CTagsItem& tags, bool joinParallel);

void DeleteZeroObjectsInFonts(StepContext& context);

}  // namespace kv
