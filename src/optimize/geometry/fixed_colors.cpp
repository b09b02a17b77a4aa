/*
 * Decides whether a movie leaves its shapes' colours alone by walking its timeline and stopping at
 * the first tag that might alter them. TimelineKeepsColors passes placements to
 * PlacementKeepsColors and scripts to TimelineOnly, and calls itself for sprites. No state is kept
 * between calls.
 */
#include "optimize/geometry/fixed_colors.h"

#include <algorithm>
#include <array>

#include "analysis/swf_table.h"
#include "core/actions/action_tags.h"
#include "core/control_tags.h"
#include "core/place_object.h"
#include "core/tags_item.h"

namespace kv {

namespace {

// The movie's own timeline is depth 0, so sprites nested 64 deep are still scanned and a 65th
// level answers false.
constexpr int kMaxSpriteNesting = 64;

// Actions that only drive timelines and leave every clip's colour alone.
constexpr std::array kTimelineActions = {
    kClassEndAction,          kClassNextFrameAction,  kClassPreviousFrameAction, kClassPlayAction,
    kClassStopAction,         kClassStopSoundsAction, kClassGoToFrameAction,     kClassGoToLabelAction,
    kClassWaitForFrameAction, kClassGetURLAction,     kClassToggleQualityAction,
};

bool TimelineOnly(const CActionsItem& actions) {
  for (int i = 0; i < actions.Count(); ++i) {
    const CSWFObject* a = actions.Get(i);
    if (a == nullptr) continue;
    // An action off the list counts as one that could change a colour, so a new action class is
    // refused until it is listed.
    if (std::find(kTimelineActions.begin(), kTimelineActions.end(), a->GetClassId()) ==
        kTimelineActions.end())
      return false;
  }
  return true;
}

bool PlacementKeepsColors(const CSWFObject* p) {
  const int id = p->GetClassId();
  if (id != kClassPlaceObject2Tag && id != kClassPlaceObject3Tag) return true;  // PlaceObject: no alpha
  const auto* place = static_cast<const CPlaceObject2Tag*>(p);
  if (place->ClipActions() != nullptr) return false;
  // An alpha transform that multiplies by one and adds zero changes nothing and passes.
  if (const CCXFormItem* cx = place->ColorTransform();
      cx != nullptr && cx->hasAlpha && (cx->multAlpha != CCXFormItem::kMultOne || cx->addAlpha != 0))
    return false;
  if (id == kClassPlaceObject3Tag) {
    const auto* place3 = static_cast<const CPlaceObject3Tag*>(p);
    // Blend modes 0 and 1 both mean normal in SWF; higher ones mix with what lies beneath.
    if (place3->hasBlendMode && place3->blendMode > 1) return false;
  }
  return true;
}

// Every tag of a timeline, sprites' timelines included.
bool TimelineKeepsColors(const CTagsItem& tags, int depth) {
  if (depth > kMaxSpriteNesting) return false;
  for (int i = 0; i < tags.Count(); ++i) {
    const CSWFObject* t = tags.Get(i);
    if (t == nullptr) continue;
    switch (t->GetClassId()) {
      case kClassPlaceObject2Tag:
      case kClassPlaceObject3Tag:
        if (!PlacementKeepsColors(t)) return false;
        break;
      case kClassDoActionTag:
        if (!TimelineOnly(static_cast<const CDoActionTag*>(t)->actions)) return false;
        break;
      case kClassDoInitActionsTag:
        if (!TimelineOnly(static_cast<const CDoInitActionsTag*>(t)->actions)) return false;
        break;
      case kClassDoAbcTag:
      case kClassDoAbc2Tag:
      case kClassDefineButtonTag:
      case kClassDefineButton2Tag:
        return false;
      case kClassDefineSpriteTag:
        // A sprite is scanned where it is defined, whether or not anything places it.
        if (!TimelineKeepsColors(static_cast<const CDefineSpriteTag*>(t)->Tags(), depth + 1)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool ShapeColorsFixed(const CTagsItem& movieTags) {
  return TimelineKeepsColors(movieTags, 0);
}

bool ShapeColorsFixed(const CSWFTable& table) {
  return ShapeColorsFixed(table.GetMovieTags());
}

}  // namespace kv
