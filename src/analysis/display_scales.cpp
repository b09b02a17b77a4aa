/*
 * Flattens the movie into a list of placements, each one an edge from a holder (the main timeline,
 * a sprite or a button) to the character it shows, then pushes scales along those edges until
 * nothing changes. The first run of passes finds each character's largest stretch and whether it
 * serves as a mask; the second collects its sets of axis scales. Only then are the texts read,
 * because the height at which a font shows depends on the finished scales of the texts that use
 * it. The result's lookups take any ID and fall back to a default.
 */
#include "analysis/display_scales.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/buttons.h"
#include "core/control_tags.h"
#include "core/edit_text.h"
#include "core/place_object.h"
#include "core/tags_item.h"
#include "core/texts.h"

namespace kv {

namespace {

constexpr int kIds = 0x10000;
constexpr int kRoot = kIds;  // the main timeline, beside the 16-bit IDs
// Nested placements that multiply past this are hostile or broken; the cap
// keeps the numbers finite.
constexpr double kLargestScale = 1e6;

// A matrix's scale along the axes, when it neither rotates nor skews.
struct Axes {
  double x = 1.0;
  double y = 1.0;
  bool parallel = true;
};

Axes AxesOf(const CMatrixItem& m) {
  // The sign is dropped, so a mirrored scaleX of -2 counts as 2. Any non-zero skew term clears the
  // flag, even a quarter turn that would map one axis onto the other.
  return {std::fabs(m.scaleX), std::fabs(m.scaleY), m.rotateSkew0 == 0.0f && m.rotateSkew1 == 0.0f};
}

struct Placement {
  int parent = kRoot;
  uint16_t child = 0;
  double stretch = 1.0;
  bool mask = false;
  Axes axes;
};

// Adds s to the set unless it holds it (or is full); true when added.
bool AddScale(std::vector<AxisScale>& set, AxisScale s) {
  // Written as a negated conjunction so that NaN is refused along with zero, negative and
  // oversized values.
  if (!(s.x > 0 && s.y > 0 && s.x <= kLargestScale && s.y <= kLargestScale)) return false;
  // Returning false for a near-equal or surplus scale is what lets the passes in
  // ComputeDisplayScales settle, since each true asks for another pass.
  for (const AxisScale& have : set)
    if (std::fabs(have.x - s.x) <= 1e-12 * s.x && std::fabs(have.y - s.y) <= 1e-12 * s.y) return false;
  if (set.size() >= DisplayScales::kMostAxisScales) return false;
  set.push_back(s);
  return true;
}

// Replays the tags in order and keeps, per depth, what is in force there. Every placement tag that
// leaves a character at its depth appends a record, so one instance moved by ten tags gives ten
// more records; the caller takes the largest or merges equal ones.
void WalkTimeline(const CTagsItem& tags, int parent, std::vector<Placement>& out) {
  std::map<uint16_t, uint16_t> atDepth;  // depth -> character
  std::map<uint16_t, double> stretchAt;  // depth -> stretch in force
  std::map<uint16_t, Axes> axesAt;
  std::map<uint16_t, bool> maskAt;
  for (int i = 0; i < tags.Count(); ++i) {
    const CTag* tag = tags.TagAt(i);
    if (tag == nullptr) continue;
    if (const auto* p1 = As<CPlaceObjectTag>(tag)) {
      atDepth[p1->depth] = p1->characterId;
      stretchAt[p1->depth] = MatrixStretch(p1->matrix);
      axesAt[p1->depth] = AxesOf(p1->matrix);
      maskAt[p1->depth] = false;
      out.push_back({parent, p1->characterId, stretchAt[p1->depth], false, axesAt[p1->depth]});
    } else if (tag->GetClassId() == kClassPlaceObject2Tag || tag->GetClassId() == kClassPlaceObject3Tag) {
      const auto* p2 = static_cast<const CPlaceObject2Tag*>(tag);
      const uint16_t d = p2->depth;
      if (p2->hasCharacter) {
        atDepth[d] = p2->characterId;
        // With move set the new character takes over the depth's stretch, axes and mask; otherwise
        // the depth starts afresh at identity.
        if (!p2->move) {
          stretchAt[d] = 1.0;
          axesAt[d] = Axes{};
          maskAt[d] = false;
        }
      }
      if (p2->Matrix() != nullptr) {
        stretchAt[d] = MatrixStretch(*p2->Matrix());
        axesAt[d] = AxesOf(*p2->Matrix());
      }
      if (p2->hasClipDepth) maskAt[d] = true;
      const auto found = atDepth.find(d);
      if (found == atDepth.end()) continue;
      // Without this, operator[] would insert 0.0 and make the character look unplaced; a missing
      // Axes or mask already defaults to identity and false.
      if (!stretchAt.contains(d)) stretchAt[d] = 1.0;
      out.push_back({parent, found->second, stretchAt[d], maskAt[d], axesAt[d]});
    } else if (const auto* r1 = As<CReMoveObjectTag>(tag)) {
      atDepth.erase(r1->depth);
      stretchAt.erase(r1->depth);
      axesAt.erase(r1->depth);
      maskAt.erase(r1->depth);
    } else if (const auto* r2 = As<CReMoveObject2Tag>(tag)) {
      atDepth.erase(r2->depth);
      stretchAt.erase(r2->depth);
      axesAt.erase(r2->depth);
      maskAt.erase(r2->depth);
    }
  }
}

void WalkButton(const CButtonRecordsItem& records, int parent, std::vector<Placement>& out) {
  for (int i = 0; i < records.Count(); ++i)
    if (const auto* r = As<CButtonRecord>(records.Get(i)))
      out.push_back({parent, r->characterId, MatrixStretch(r->matrix), false, AxesOf(r->matrix)});
}

const std::vector<AxisScale> kNoScales;

}  // namespace

// For scaleX 3, scaleY 2 and no skew: t = 13, det = 6, root = sqrt(169 - 144) = 5, and the result
// is sqrt(18 / 2) = 3.
double MatrixStretch(const CMatrixItem& m) {
  const double a = m.scaleX, b = m.rotateSkew0, c = m.rotateSkew1, d = m.scaleY;
  const double t = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  // For a pure rotation or a uniform scale t * t equals 4 * det * det, and rounding can push the
  // difference just below zero.
  const double root = std::sqrt(std::max(0.0, t * t - 4.0 * det * det));
  const double s = std::sqrt(std::max(0.0, (t + root) / 2.0));
  return std::isfinite(s) ? s : 0.0;
}

double DisplayScales::Of(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= scale.size() || scale[static_cast<size_t>(id)] <= 0) return 1.0;
  return scale[static_cast<size_t>(id)];
}

bool DisplayScales::IsMask(int id) const {
  return id >= 0 && static_cast<size_t>(id) < mask.size() && mask[static_cast<size_t>(id)] != 0;
}

double DisplayScales::FontHeight(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= fontHeight.size()) return 0.0;
  return fontHeight[static_cast<size_t>(id)];
}

const std::vector<AxisScale>& DisplayScales::AxisScales(int id) const {
  const auto found = axis.find(id);
  return found != axis.end() ? found->second : kNoScales;
}

const std::vector<AxisScale>& DisplayScales::EmScales(int id) const {
  const auto found = em.find(id);
  return found != em.end() ? found->second : kNoScales;
}

bool DisplayScales::IsPlaced(int id) const {
  return id >= 0 && static_cast<size_t>(id) < scale.size() && scale[static_cast<size_t>(id)] > 0;
}

DisplayScales ComputeDisplayScales(const CTagsItem& movieTags) {
  std::vector<Placement> placements;
  WalkTimeline(movieTags, kRoot, placements);
  for (int i = 0; i < movieTags.Count(); ++i) {
    const CTag* tag = movieTags.TagAt(i);
    if (const auto* sprite = As<CDefineSpriteTag>(tag)) {
      WalkTimeline(sprite->Tags(), sprite->spriteId, placements);
    } else if (const auto* button = As<CDefineButtonTag>(tag)) {
      WalkButton(button->records, button->buttonId, placements);
    } else if (const auto* button2 = As<CDefineButton2Tag>(tag)) {
      WalkButton(button2->records, button2->buttonId, placements);
    }
  }
  // Scales flow from the main timeline down the holders; a pass per level of
  // nesting, bounded so that holders that place each other end.
  std::vector<double> scale(kIds + 1, 0.0);
  std::vector<uint8_t> mask(kIds + 1, 0);
  scale[kRoot] = 1.0;
  for (int pass = 0; pass < 64; ++pass) {
    bool changed = false;
    for (const Placement& p : placements) {
      const double parent = scale[static_cast<size_t>(p.parent)];
      // The holder has not been reached so far; if a later placement or pass reaches it, its own
      // placements count in the pass after that.
      if (parent <= 0) continue;
      // A sprite placed at 2 that places a shape at 3 shows it at 6. Two sprites that place each
      // other enlarged grow at most to the cap, after which s > mine fails and the passes end.
      const double s = std::min(kLargestScale, parent * p.stretch);
      auto& mine = scale[p.child];
      if (s > mine) {
        mine = s;
        changed = true;
      }
      const uint8_t m = (p.mask || mask[static_cast<size_t>(p.parent)]) ? 1 : 0;
      if (m > mask[p.child]) {
        mask[p.child] = m;
        changed = true;
      }
    }
    if (!changed) break;
  }
  // The same flow for the scales along the axes, as sets.
  std::map<int, std::vector<AxisScale>> axis;
  axis[kRoot] = {AxisScale{}};
  for (int pass = 0; pass < 64; ++pass) {
    bool changed = false;
    for (const Placement& p : placements) {
      if (!p.axes.parallel) continue;
      const auto from = axis.find(p.parent);
      if (from == axis.end()) continue;
      // Copied because a sprite that places itself makes mine the same vector, and push_back would
      // invalidate the iteration.
      const std::vector<AxisScale> parents = from->second;
      std::vector<AxisScale>& mine = axis[p.child];
      // AddScale stands left of || so that it runs for every parent scale even once changed is
      // true.
      for (const AxisScale& a : parents)
        changed = AddScale(mine, {a.x * p.axes.x, a.y * p.axes.y}) || changed;
    }
    if (!changed) break;
  }
  axis.erase(kRoot);
  // Texts not placed anywhere count at their own size.
  auto shown = [&](int id) {
    return scale[static_cast<size_t>(id)] > 0 ? scale[static_cast<size_t>(id)] : 1.0;
  };
  std::vector<double> fontHeight(kIds, 0.0);
  auto tallest = [&](uint16_t font, double height) {
    fontHeight[font] = std::max(fontHeight[font], std::min(kLargestScale, height));
  };
  std::map<int, std::vector<AxisScale>> em;
  // A text's own scales along the axes: those of its placements, or its own size.
  auto textAxes = [&](int id) {
    const auto found = axis.find(id);
    return found != axis.end() ? found->second : std::vector<AxisScale>{AxisScale{}};
  };
  // A height of 240 under a text matrix of 1.5, in a text shown at 2, gives 240 * 1.5 * 2 = 720
  // stage twips per em on that axis.
  auto addEm = [&](uint16_t font, const std::vector<AxisScale>& scales, Axes through, double height) {
    if (!through.parallel) return;
    for (const AxisScale& a : scales)
      AddScale(em[font], {a.x * through.x * height, a.y * through.y * height});
  };
  for (int i = 0; i < movieTags.Count(); ++i) {
    const CTag* tag = movieTags.TagAt(i);
    if (tag == nullptr) continue;
    if (tag->GetClassId() == kClassDefineTextTag || tag->GetClassId() == kClassDefineText2Tag) {
      const auto* text = static_cast<const CTextTag*>(tag);
      const double s = shown(text->characterId) * MatrixStretch(text->matrix);
      const std::vector<AxisScale> scales = textAxes(text->characterId);
      for (int k = 0; k < text->records.Count(); ++k)
        if (const auto* style = As<CTextRecordType1Item>(text->records.Get(k)); style && style->hasFont) {
          tallest(style->fontId, s * style->textHeight);
          addEm(style->fontId, scales, AxesOf(text->matrix), style->textHeight);
        }
    } else if (const auto* field = As<CDefineEditTextTag>(tag); field && field->hasFont) {
      tallest(field->fontId, shown(field->characterId) * field->fontHeight);
      addEm(field->fontId, textAxes(field->characterId), Axes{}, field->fontHeight);
    }
  }
  DisplayScales out;
  out.axis = std::move(axis);
  out.em = std::move(em);
  out.fontHeight = std::move(fontHeight);
  // Shrunk only after the text loop, because shown reads scale; kRoot then lies out of range for
  // the lookups.
  scale.resize(kIds);
  mask.resize(kIds);
  out.scale = std::move(scale);
  out.mask = std::move(mask);
  return out;
}

}  // namespace kv
