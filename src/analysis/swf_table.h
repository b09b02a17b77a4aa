// The character table of one movie: which tag defines each character ID, which
// objects use each ID, and the tags of each kind (sprites included) in the
// order of the movie. The optimization steps work from it.
//
// The table only points into the movie's tree and owns none of it. Building
// it changes the movie in one way: a PlaceObject2/PlaceObject3 that places a
// character without a matrix gets an explicit one (the matrix in force at its
// depth), so that rescaling has a matrix to adjust.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/display_scales.h"
#include "core/class_ids.h"
#include "core/low_core_object.h"
#include "core/object_list.h"

namespace kv {

class CSWF;
class CSWFObject;
class CTagsItem;
class TableBuilder;

// The kind of a definition, as stored in the category vector.
enum TableCategory : uint8_t {
  kCategoryNone = 0,  // empty slot, and video streams
  kCategoryShape = 1,
  kCategoryMorph = 2,
  kCategoryButton = 3,
  kCategoryBitmap = 4,
  kCategorySound = 5,
  kCategoryFont = 9,
  kCategoryText = 10,
  kCategorySprite = 11,
};

// The category of a definition class (kCategoryNone for any other class).
TableCategory CategoryOfClass(int classId);

class CSWFTable : public CLowCoreObject {
 public:
  static constexpr int kClassId = kClassSWFTable;

  // Builds the table over a movie's top-level tag list at once.
  explicit CSWFTable(CTagsItem& movieTags);
  CSWFTable(const CSWFTable&) = delete;
  CSWFTable& operator=(const CSWFTable&) = delete;
  ~CSWFTable() override;

  int GetClassId() const override { return kClassSWFTable; }

  // The highest character ID that a definition used.
  uint16_t GetHighestId() const { return highestId_; }
  CTagsItem& GetMovieTags() const { return *movieTags_; }

  // The tag that defines `id` (the last one in walk order), or null.
  CSWFObject* GetDefinition(int id) const { return dictionary_.Get(id); }
  // The category of the definition of `id`; kCategoryNone past the end.
  uint8_t GetCategory(int id) const;
  // The k-th object that uses `id` in walk order, or null.
  CSWFObject* GetReference(int id, int k) const;
  int GetReferenceCount(int id) const;

  // One slot per ID up to the highest; a slot may be null.
  const CObjectList& Dictionary() const { return dictionary_; }
  const std::vector<uint8_t>& Categories() const { return categories_; }
  // Number of reference slots (highest ID + 1).
  int ReferenceSlots() const { return static_cast<int>(references_.size()); }

  // The per-kind lists, in walk order.
  const CObjectList& Shapes() const { return shapes_; }    // DefineShape 1-4
  const CObjectList& Morphs() const { return morphs_; }    // DefineMorphShape 1-2
  const CObjectList& Buttons() const { return buttons_; }  // DefineButton 1-2, DefineButtonCxform
  const CObjectList& Bitmaps() const { return bitmaps_; }  // DefineBits* and DefineBitsLossless*
  // DefineSound, StartSound 1-2, DefineButtonSound, SoundStreamHead 1-2, SoundStreamBlock.
  const CObjectList& Sounds() const { return sounds_; }
  const CObjectList& Video() const { return video_; }      // DefineVideoStream, VideoFrame
  const CObjectList& Display() const { return display_; }  // PlaceObject 1-3, RemoveObject 1-2
  const CObjectList& Actions() const { return actions_; }  // DoAction, DoInitAction, DoABC 1-2
  const CObjectList& Fonts() const { return fonts_; }      // DefineFont 1-3
  const CObjectList& Texts() const { return texts_; }      // DefineText 1-2, DefineEditText
  const CObjectList& Sprites() const { return sprites_; }
  const CObjectList& Others() const { return others_; }  // control tags listed by the table

  // How large the movie shows each character, as the table found it built (the
  // geometry steps keep every character at that size on stage).
  const DisplayScales& Scales() const { return scales_; }
  // The distance, in pixels at that size, by which earlier steps have moved
  // points of the outlines of `id`: the steps after them spend what is left of
  // the fidelity budget.
  double Moved(int id) const;
  void AddMoved(int id, double pixels);

  // A definition tag was replaced by another (the image step turns lossless
  // bitmaps into JPEG ones): its dictionary slots and kind-list entries follow.
  void ReplaceDefinition(const CSWFObject* old, CSWFObject* replacement);

 private:
  friend class TableBuilder;

  uint16_t highestId_ = 0;
  CTagsItem* movieTags_;
  CObjectList dictionary_{false};
  CObjectList shapes_{false};
  CObjectList morphs_{false};
  CObjectList buttons_{false};
  CObjectList bitmaps_{false};
  CObjectList sounds_{false};
  CObjectList video_{false};
  CObjectList display_{false};
  CObjectList actions_{false};
  CObjectList fonts_{false};
  CObjectList texts_{false};
  CObjectList sprites_{false};
  CObjectList others_{false};
  // Slot n: the objects that use ID n, made at the first reference; null when none does.
  std::vector<std::unique_ptr<CObjectList>> references_;
  std::vector<uint8_t> categories_;
  DisplayScales scales_;
  std::vector<double> moved_;
};

// Builds the character table of a movie and hands it to the movie, replacing
// an earlier one.
CSWFTable& BuildTable(CSWF& movie);
// The movie's character table, or null when none was built.
CSWFTable* GetTable(const CSWF& movie);

}  // namespace kv
