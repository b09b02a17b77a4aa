// The display list: PlaceObject, PlaceObject2, PlaceObject3, RemoveObject and
// RemoveObject2. Optional members of the placements exist exactly when their
// flag is set: reading creates them and writing derives the flags from them.
#pragma once

#include "core/actions/clip_actions.h"
#include "core/color_item.h"
#include "core/cxform_item.h"
#include "core/filters.h"
#include "core/matrix_item.h"
#include "core/strings.h"

namespace kv {

// UI16 character ID, UI16 depth, MATRIX, then a CXFORM when bytes remain.
class CPlaceObjectTag : public CTag {
  KV_CLASS(CPlaceObjectTag, kClassPlaceObjectTag)
 public:
  explicit CPlaceObjectTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), matrix(owner, level) {}
  // An identity colour transform read after the matrix is dropped.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  CCXFormItem* ColorTransform() const { return cxform_.get(); }
  CCXFormItem& CreateColorTransform();
  void RemoveColorTransform() { cxform_.reset(); }

  uint16_t characterId = 0;
  uint16_t depth = 0;
  CMatrixItem matrix;

 private:
  Owned<CCXFormItem> cxform_;  // without alpha
};

class CPlaceObject2Tag : public CTag {
  KV_CLASS(CPlaceObject2Tag, kClassPlaceObject2Tag)
 public:
  using CTag::CTag;
  // Stops with false at the first member that cannot be read.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  CMatrixItem* Matrix() const { return matrix_.get(); }
  CMatrixItem& CreateMatrix();
  void RemoveMatrix() { matrix_.reset(); }
  // With alpha.
  CCXFormItem* ColorTransform() const { return cxform_.get(); }
  CCXFormItem& CreateColorTransform();
  void RemoveColorTransform() { cxform_.reset(); }
  C0TrmStringItem* Name() const { return name_.get(); }
  C0TrmStringItem& CreateName();
  void RemoveName() { name_.reset(); }
  CClipActionsItem* ClipActions() const { return clipActions_.get(); }
  CClipActionsItem& CreateClipActions();
  void RemoveClipActions() { clipActions_.reset(); }

  uint16_t depth = 0;
  bool move = false;
  bool hasCharacter = false;
  uint16_t characterId = 0;
  bool hasRatio = false;
  uint16_t ratio = 0;
  bool hasClipDepth = false;
  uint16_t clipDepth = 0;

 protected:
  // PlaceObject3's additions, at their places in the body.
  virtual bool ReadMoreFlags(CSWFStream& /*s*/) { return true; }
  virtual bool WriteMoreFlags(CSWFStream& /*s*/) { return true; }
  virtual bool ReadClassName(CSWFStream& /*s*/) { return true; }
  virtual bool WriteClassName(CSWFStream& /*s*/) { return true; }
  virtual bool ReadAppearance(CSWFStream& /*s*/) { return true; }
  virtual bool WriteAppearance(CSWFStream& /*s*/) { return true; }

 private:
  Owned<CMatrixItem> matrix_;
  Owned<CCXFormItem> cxform_;
  Owned<C0TrmStringItem> name_;
  Owned<CClipActionsItem> clipActions_;
};

// PlaceObject2 plus class name, filters, blend mode, bitmap caching, visibility
// and an opaque background. After the blend mode come, each with its flag, the
// UI8 BitmapCache, the UI8 Visible and the RGBA background colour.
class CPlaceObject3Tag : public CPlaceObject2Tag {
  KV_CLASS(CPlaceObject3Tag, kClassPlaceObject3Tag)
 public:
  static constexpr uint8_t kLevel = 4;
  explicit CPlaceObject3Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CPlaceObject2Tag(owner, kLevel) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override {}

  C0TrmStringItem* ClassName() const { return className_.get(); }
  C0TrmStringItem& CreateClassName();
  void RemoveClassName() { className_.reset(); }
  CFilterListItem* Filters() const { return filters_.get(); }
  CFilterListItem& CreateFilters();
  void RemoveFilters() { filters_.reset(); }
  // The opaque background colour (RGBA).
  CColorItem* Background() const { return background_.get(); }
  CColorItem& CreateBackground();
  void RemoveBackground() { background_.reset(); }

  uint32_t reserved = 0;  // UB[1]
  bool hasImage = false;
  bool hasBlendMode = false;
  uint8_t blendMode = 0;
  bool hasCacheAsBitmap = false;
  // Movies of Flash 8 may end the body at the flag without the byte; then
  // none is written back either.
  bool hasBitmapCacheByte = true;
  uint8_t bitmapCache = 0;
  bool hasVisible = false;
  uint8_t visible = 0;

 protected:
  bool ReadMoreFlags(CSWFStream& s) override;
  bool WriteMoreFlags(CSWFStream& s) override;
  bool ReadClassName(CSWFStream& s) override;
  bool WriteClassName(CSWFStream& s) override;
  bool ReadAppearance(CSWFStream& s) override;
  bool WriteAppearance(CSWFStream& s) override;

 private:
  // The class name follows from HasImage without HasCharacter; HasClassName stays clear.
  bool ClassNameImplied() const { return hasImage && !hasCharacter; }

  Owned<C0TrmStringItem> className_;
  Owned<CFilterListItem> filters_;
  Owned<CColorItem> background_;
  bool classNameFlag_ = false;  // HasClassName as read
  // Flags with members, between the flag byte and the members' places.
  bool readFilters_ = false;
  bool readBackground_ = false;
};

class CReMoveObjectTag : public CTag {
  KV_CLASS(CReMoveObjectTag, kClassReMoveObjectTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override { return s.ReadUI16(characterId) && s.ReadUI16(depth); }
  bool Write(CSWFStream& s) override {
    const bool ok = s.WriteUI16(characterId);
    return s.WriteUI16(depth) && ok;
  }
  uint16_t characterId = 0;
  uint16_t depth = 0;
};

class CReMoveObject2Tag : public CTag {
  KV_CLASS(CReMoveObject2Tag, kClassReMoveObject2Tag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override { return s.ReadUI16(depth); }
  bool Write(CSWFStream& s) override { return s.WriteUI16(depth); }
  uint16_t depth = 0;
};

}  // namespace kv
