/*
 * Tells whether a movie carries any script, stopping at the first one found. Each tag is tested by
 * its code or by the actions attached to it, and sprites are searched recursively.
 */
#include "analysis/movie_scripts.h"

#include <cstdint>

#include "core/buttons.h"
#include "core/control_tags.h"
#include "core/place_object.h"
#include "core/tags_item.h"

namespace kv {

namespace {

// DoAction, DoInitAction, DoABC without and with flags.
constexpr uint16_t kScriptTagCodes[] = {12, 59, 72, 82};

bool IsScript(const CTag& tag) {
  for (const uint16_t code : kScriptTagCodes)
    if (tag.GetTagCode() == code) return true;
  // Placements and buttons are not script tags themselves, so they count only when they carry
  // actions.
  if (const auto* place = As<CPlaceObject2Tag>(&tag)) return place->ClipActions() != nullptr;
  if (const auto* place = As<CPlaceObject3Tag>(&tag)) return place->ClipActions() != nullptr;
  if (const auto* button = As<CDefineButtonTag>(&tag)) return !button->actions.IsEmpty();
  if (const auto* button = As<CDefineButton2Tag>(&tag)) return !button->conditionActions.IsEmpty();
  return false;
}

}  // namespace

bool MovieHasScripts(const CTagsItem& movieTags) {
  for (int i = 0; i < movieTags.Count(); ++i) {
    const CTag* tag = movieTags.TagAt(i);
    if (tag == nullptr) continue;
    if (IsScript(*tag)) return true;
    // A sprite has its own tag list, and a script may sit in there alone.
    if (const auto* sprite = As<CDefineSpriteTag>(tag))
      if (MovieHasScripts(sprite->Tags())) return true;
  }
  return false;
}

}  // namespace kv
