/*
 * Gathers what displays a bitmap, so that it can be resized while its fills keep their size on
 * screen. Construction walks the tags once, noting morph fill matrices and characters shown
 * directly; For merges these with the reference table for one id. MaxFillScale turns the result
 * into the largest scale in use, LimitScale bounds the resize factors, and CompensateFills writes
 * the inverse factors into the matrices. The matrices are raw pointers into the movie's own
 * styles, so those styles must stay in place as long as the uses are held.
 */
#include "optimize/media/bitmap_scale.h"

#include <algorithm>
#include <cmath>

#include "analysis/swf_table.h"
#include "core/buttons.h"
#include "core/control_tags.h"
#include "core/fill_styles.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/place_object.h"

namespace kv {

namespace {

void AddMorphFill(std::unordered_map<uint16_t, std::vector<CMatrixItem*>>& fills,
                  CMorphFillStyleItem* style) {
  if (style == nullptr) return;
  CMorphFillBitMapItem* fill = style->BitmapFill();
  if (fill == nullptr || !IsMorphBitmapFillClass(fill->GetClassId())) return;
  auto& matrices = fills[fill->bitmapId];
  matrices.push_back(&fill->startMatrix);
  matrices.push_back(&fill->endMatrix);
}

// CompensateFills divides each listed matrix in place, so one reached both through the table and
// through the walk must be entered once or it would be scaled twice.
void AddUnique(std::vector<CMatrixItem*>& list, CMatrixItem* m) {
  if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
}

}  // namespace

BitmapUses::BitmapUses(CSWF& movie, const CSWFTable& table) : table_(table) {
  Walk(movie.Tags());
}

// Definitions and export lists live on the main timeline; placements and button
// records on any timeline. A character placed or shown by a button directly is
// counted here too, whether the table lists such uses or not.
void BitmapUses::Walk(CTagsItem& tags) {
  for (int i = 0; i < tags.Count(); ++i) {
    CTag* tag = tags.TagAt(i);
    if (tag == nullptr) continue;
    switch (tag->GetClassId()) {
      case kClassDefineMorphShapeTag:
      case kClassDefineMorphShape2Tag: {
        auto* morph = static_cast<CDefineMorphShapeTag*>(tag);
        for (int k = 0; k < morph->fillStyles.Count(); ++k)
          AddMorphFill(morphFills_, morph->fillStyles.Style(k));
        // A morph line style may itself be painted with a fill, whose matrices need the same
        // adjustment.
        for (int k = 0; k < morph->lineStyles.Count(); ++k)
          if (auto* line = As<CMorphLineStyle2Item>(morph->lineStyles.Style(k)); line && line->HasFill())
            AddMorphFill(morphFills_, line->Fill());
        break;
      }
      case kClassExportAssetsTag: {
        const auto& assets = static_cast<CExportAssetsTag*>(tag)->assets;
        // An exported character can be attached from script, at a size no fill matrix tells.
        for (int k = 0; k < assets.Count(); ++k)
          if (const auto* a = As<CAssetItem>(assets.Get(k))) shown_.insert(a->id);
        break;
      }
      case kClassSymbolClassTag: {
        const auto& symbols = static_cast<CSymbolClassTag*>(tag)->symbols;
        for (int k = 0; k < symbols.Count(); ++k)
          if (const auto* sym = As<CIdNameRecordItem>(symbols.Get(k))) shown_.insert(sym->id);
        break;
      }
      case kClassPlaceObjectTag:
        shown_.insert(static_cast<CPlaceObjectTag*>(tag)->characterId);
        break;
      case kClassPlaceObject2Tag:
      case kClassPlaceObject3Tag:
        // Without a character the tag only alters what already stands at its depth, and its id
        // means nothing.
        if (const auto* place = static_cast<CPlaceObject2Tag*>(tag); place->hasCharacter)
          shown_.insert(place->characterId);
        break;
      case kClassDefineButtonTag:
        AddButtonRecords(static_cast<CDefineButtonTag*>(tag)->records);
        break;
      case kClassDefineButton2Tag:
        AddButtonRecords(static_cast<CDefineButton2Tag*>(tag)->records);
        break;
      case kClassDefineSpriteTag:
        Walk(static_cast<CDefineSpriteTag*>(tag)->Tags());
        break;
      default:
        break;
    }
  }
}

void BitmapUses::AddButtonRecords(const CButtonRecordsItem& records) {
  for (int k = 0; k < records.Count(); ++k)
    if (const auto* r = As<CButtonRecord>(records.Get(k))) shown_.insert(r->characterId);
}

BitmapUse BitmapUses::For(uint16_t id) const {
  BitmapUse use;
  use.shownOtherwise = shown_.contains(id);
  const int n = table_.GetReferenceCount(id);
  for (int k = 0; k < n; ++k) {
    CSWFObject* ref = table_.GetReference(id, k);
    if (ref == nullptr) continue;
    const int classId = ref->GetClassId();
    if (IsBitmapFillClass(classId)) {
      AddUnique(use.matrices, &static_cast<CFillBitMapItem*>(ref)->matrix);
    } else if (IsMorphBitmapFillClass(classId)) {
      auto* fill = static_cast<CMorphFillBitMapItem*>(ref);
      AddUnique(use.matrices, &fill->startMatrix);
      AddUnique(use.matrices, &fill->endMatrix);
    } else {
      // A user other than a bitmap fill has no matrix to adjust, so this flag makes MaxFillScale
      // give no answer.
      use.shownOtherwise = true;
    }
  }
  if (const auto it = morphFills_.find(id); it != morphFills_.end())
    for (CMatrixItem* m : it->second) AddUnique(use.matrices, m);
  return use;
}

std::optional<DisplayScale> MaxFillScale(const BitmapUse& use) {
  if (use.shownOtherwise || use.matrices.empty()) return std::nullopt;
  DisplayScale s;
  for (const CMatrixItem* m : use.matrices) {
    // The length of the transformed x axis, so rotation doesn't hide scale: scaleX 12 with
    // rotateSkew0 16 gives 20. The largest fill decides.
    s.sx = std::max(s.sx, std::hypot(double{m->scaleX}, double{m->rotateSkew0}));
    s.sy = std::max(s.sy, std::hypot(double{m->rotateSkew1}, double{m->scaleY}));
  }
  if (!(s.sx > 0) || !(s.sy > 0) || !std::isfinite(s.sx) || !std::isfinite(s.sy)) return std::nullopt;
  return s;
}

// Factors are new size over old and must not be zero. At fx 0.5 a width of 100 becomes 50 and
// scaleX 20 becomes 40, covering 2000 units both times; translation stays, as the bitmap's corner
// doesn't move.
void CompensateFills(const BitmapUse& use, double fx, double fy) {
  for (CMatrixItem* m : use.matrices) {
    m->scaleX = static_cast<float>(m->scaleX / fx);
    m->rotateSkew0 = static_cast<float>(m->rotateSkew0 / fx);
    m->rotateSkew1 = static_cast<float>(m->rotateSkew1 / fy);
    m->scaleY = static_cast<float>(m->scaleY / fy);
  }
}

int NearestSize(double x) {
  // Narrowing to float first can change the result: 2.49999999 becomes 2.5f and rounds to 3, not
  // 2.
  return static_cast<int>(std::lround(static_cast<float>(x)));
}

void LimitScale(int w, int h, double& fx, double& fy) {
  const double dw = w;
  const double dh = h;
  // A width of 100 at 0.99 would give 99, within one pixel of the original, so the factor drops to
  // 0.98.
  if (NearestSize(dw * fx + 1) >= w) fx = (dw - 2) / dw;
  if (NearestSize(dh * fy + 1) >= h) fy = (dh - 2) / dh;
  // Must follow the upper limit, which yields 0 for a width of 2; this raises it to 1/2, leaving
  // one pixel.
  if (NearestSize(dw * fx) <= 1) fx = 1 / dw;
  if (NearestSize(dh * fy) <= 1) fy = 1 / dh;
}

}  // namespace kv
