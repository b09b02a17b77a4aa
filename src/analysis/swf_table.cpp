/*
 * Walks the movie's tags, entering each sprite where it is defined, and indexes them: a dictionary
 * from ID to definition, lists by kind, and for each ID the objects that use it. A table of tag
 * codes picks the list and the visitor for a tag; visitors report back through Define and Refer,
 * and Finish sizes the arrays and derives categories once the tags are seen. Building also writes
 * to the movie: placements that bring a character without a matrix receive one, and some fonts are
 * marked to keep their scale. Display scales are computed last, from the tags so completed.
 */
#include "analysis/swf_table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/bitmaps.h"
#include "core/buttons.h"
#include "core/class_factory.h"
#include "core/control_tags.h"
#include "core/edit_text.h"
#include "core/font_info.h"
#include "core/fonts.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/sounds.h"
#include "core/tag_catalogue.h"
#include "core/texts.h"
#include "core/video.h"

namespace kv {

namespace {

// Names one of the table's lists; ListOf maps it to the list itself. kNone is for tags whose
// visitor must run although they join no list.
enum class ListKind : uint8_t {
  kNone,
  kShapes,
  kMorphs,
  kButtons,
  kBitmaps,
  kSounds,
  kVideo,
  kDisplay,
  kActions,
  kFonts,
  kTexts,
  kSprites,
  kOthers,
};

// One timeline being walked: the movie's or a sprite's.
struct Timeline {
  CTagsItem& tags;
  // Walk updates this before each visit; VisitPlacement searches backwards from it, so it never
  // looks past the tag being visited or out of its sprite.
  int index = 0;  // of the tag being visited
};

using Visit = void (*)(TableBuilder& b, CTag& tag, Timeline& timeline);

// What the walk does with a tag code: the list it joins and, for tags that
// define or use characters, a visitor. A tag is taken only when it is the
// catalogue's class for its code, fully modelled; anything held raw is skipped.
struct CodeRow {
  uint16_t code;
  ListKind list;
  Visit visit;
};

void VisitShape(TableBuilder& b, CTag& tag, Timeline& timeline);
void VisitMorph(TableBuilder& b, CTag& tag, Timeline& timeline);
template <class T>
void VisitButton(TableBuilder& b, CTag& tag, Timeline& timeline);
void VisitButtonSound(TableBuilder& b, CTag& tag, Timeline& timeline);
void VisitPlacement(TableBuilder& b, CTag& tag, Timeline& timeline);
void VisitSprite(TableBuilder& b, CTag& tag, Timeline& timeline);
void VisitText(TableBuilder& b, CTag& tag, Timeline& timeline);
void VisitEditText(TableBuilder& b, CTag& tag, Timeline& timeline);
// A tag that defines the character ID held in `Id`.
template <class T, auto Id>
void VisitDefinition(TableBuilder& b, CTag& tag, Timeline& timeline);
// A tag that uses the character ID held in `Id`.
template <class T, auto Id>
void VisitUse(TableBuilder& b, CTag& tag, Timeline& timeline);

// Row order is free, since kRowIndex finds rows by code, but a code must appear once: a second row
// would silently replace the first. A null visitor means the tag is listed and nothing more.
constexpr CodeRow kCodeRows[] = {
    // Shapes: defined here, with the bitmaps their fills use.
    {kTagDefineShape, ListKind::kShapes, &VisitShape},
    {kTagDefineShape2, ListKind::kShapes, &VisitShape},
    {kTagDefineShape3, ListKind::kShapes, &VisitShape},
    {kTagDefineShape4, ListKind::kShapes, &VisitShape},
    // Morph shapes, with the bitmaps their fills use.
    {kTagDefineMorphShape, ListKind::kMorphs, &VisitMorph},
    {kTagDefineMorphShape2, ListKind::kMorphs, &VisitMorph},
    // Buttons: defined here, with the characters their records show.
    {kTagDefineButton, ListKind::kButtons, &VisitButton<CDefineButtonTag>},
    {kTagDefineButton2, ListKind::kButtons, &VisitButton<CDefineButton2Tag>},
    {kTagDefineButtonCxform, ListKind::kButtons,
     &VisitUse<CDefineButtonCXFormTag, &CDefineButtonCXFormTag::buttonId>},
    // Sprites: defined here, their own timeline walked in place.
    {kTagDefineSprite, ListKind::kSprites, &VisitSprite},
    // Bitmaps.
    {kTagDefineBits, ListKind::kBitmaps, &VisitDefinition<CDefineBitsTag, &CDefineBitsTag::characterId>},
    {kTagDefineBitsLossless, ListKind::kBitmaps,
     &VisitDefinition<CBitsLossLessTag, &CBitsLossLessTag::characterId>},
    {kTagDefineBitsJPEG2, ListKind::kBitmaps,
     &VisitDefinition<CDefineBitsJPEG2Tag, &CDefineBitsJPEG2Tag::characterId>},
    {kTagDefineBitsJPEG3, ListKind::kBitmaps,
     &VisitDefinition<CDefineBitsJPEG3Tag, &CDefineBitsJPEG3Tag::characterId>},
    {kTagDefineBitsLossless2, ListKind::kBitmaps,
     &VisitDefinition<CBitsLossLessTag, &CBitsLossLessTag::characterId>},
    // Event sounds.
    {kTagDefineSound, ListKind::kSounds, &VisitDefinition<CDefineSoundTag, &CDefineSoundTag::soundId>},
    {kTagStartSound, ListKind::kSounds, &VisitUse<CStartSoundTag, &CStartSoundTag::soundId>},
    {kTagDefineButtonSound, ListKind::kSounds, &VisitButtonSound},
    // Video.
    {kTagDefineVideoStream, ListKind::kVideo,
     &VisitDefinition<CDefineVideoStreamTag, &CDefineVideoStreamTag::characterId>},
    // Fonts.
    {kTagDefineFont, ListKind::kFonts, &VisitDefinition<CDefineFontTag, &CDefineFontTag::fontId>},
    {kTagDefineFont2, ListKind::kFonts, &VisitDefinition<CDefineFontTag, &CDefineFontTag::fontId>},
    {kTagDefineFont3, ListKind::kFonts, &VisitDefinition<CDefineFontTag, &CDefineFontTag::fontId>},
    // Font companions: they use the font, define nothing and join no list.
    {kTagDefineFontInfo, ListKind::kNone, &VisitUse<CFontInfoTag, &CFontInfoTag::fontId>},
    {kTagDefineFontInfo2, ListKind::kNone, &VisitUse<CFontInfoTag, &CFontInfoTag::fontId>},
    {kTagDefineFontAlignZones, ListKind::kNone,
     &VisitUse<CDefineFontAlignZonesTag, &CDefineFontAlignZonesTag::fontId>},
    // Texts: defined here, with the fonts their style records and fields use.
    {kTagDefineText, ListKind::kTexts, &VisitText},
    {kTagDefineText2, ListKind::kTexts, &VisitText},
    {kTagDefineEditText, ListKind::kTexts, &VisitEditText},
    // Display list: placements use their characters.
    {kTagPlaceObject, ListKind::kDisplay, &VisitUse<CPlaceObjectTag, &CPlaceObjectTag::characterId>},
    {kTagPlaceObject2, ListKind::kDisplay, &VisitPlacement},
    {kTagPlaceObject3, ListKind::kDisplay, &VisitPlacement},
    {kTagRemoveObject, ListKind::kDisplay, nullptr},
    {kTagRemoveObject2, ListKind::kDisplay, nullptr},
    // Sounds that define or use nothing.
    {kTagSoundStreamHead, ListKind::kSounds, nullptr},
    {kTagSoundStreamBlock, ListKind::kSounds, nullptr},
    {kTagSoundStreamHead2, ListKind::kSounds, nullptr},
    {kTagStartSound2, ListKind::kSounds, nullptr},
    // Video frames (the stream is a definition).
    {kTagVideoFrame, ListKind::kVideo, nullptr},
    // Actions.
    {kTagDoAction, ListKind::kActions, nullptr},
    {kTagDoInitAction, ListKind::kActions, nullptr},
    {kTagDoABC, ListKind::kActions, nullptr},
    {kTagDoABC2, ListKind::kActions, nullptr},
    // Control tags the steps may look at.
    {kTagJPEGTables, ListKind::kOthers, nullptr},
    {kTagSetBackgroundColor, ListKind::kOthers, nullptr},
    {kTagProtect, ListKind::kOthers, nullptr},
    {kTagFrameLabel, ListKind::kOthers, nullptr},
    {kTagExportAssets, ListKind::kOthers, nullptr},
    {kTagImportAssets, ListKind::kOthers, nullptr},
    {kTagEnableDebugger, ListKind::kOthers, nullptr},
    {kTagEnableDebugger2, ListKind::kOthers, nullptr},
    {kTagSetTabIndex, ListKind::kOthers, nullptr},
    {kTagFileAttributes, ListKind::kOthers, nullptr},
    {kTagImportAssets2, ListKind::kOthers, nullptr},
    {kTagMetadata, ListKind::kOthers, nullptr},
    {kTagDefineScalingGrid, ListKind::kOthers, nullptr},
};

// A row with a code at or above this limit does not compile, because MakeRowIndex would write
// outside its array during constant evaluation; raise the limit along with such a row.
constexpr uint16_t kCodeLimit = 90;  // codes above 89 are never indexed

// Maps each tag code to its row, or to -1 when it has none. The int8_t entries can hold row
// numbers up to 127.
constexpr std::array<int8_t, kCodeLimit> MakeRowIndex() {
  std::array<int8_t, kCodeLimit> index{};
  for (auto& i : index) i = -1;
  for (size_t r = 0; r < std::size(kCodeRows); ++r) index[kCodeRows[r].code] = static_cast<int8_t>(r);
  return index;
}
constexpr std::array<int8_t, kCodeLimit> kRowIndex = MakeRowIndex();

// The visitors use static_cast on the tag and rely on the checks made here: a tag whose class
// differs from the catalogue's for its code gets no row, so it joins no list and reaches no
// visitor.
const CodeRow* RowFor(const CTag& tag) {
  const uint16_t code = tag.GetTagCode();
  if (code >= kCodeLimit || kRowIndex[code] < 0) return nullptr;
  const TagCatalogueEntry* entry = FindTagEntry(code);
  if (entry == nullptr || tag.GetClassId() != entry->classId || !IsModelled(entry->classId)) return nullptr;
  return &kCodeRows[static_cast<size_t>(kRowIndex[code])];
}

struct ClassCategory {
  int classId;
  TableCategory category;
};

constexpr ClassCategory kClassCategories[] = {
    {kClassShapeTag, kCategoryShape},
    {kClassDefineShapeTag, kCategoryShape},
    {kClassDefineShape2Tag, kCategoryShape},
    {kClassDefineShape3Tag, kCategoryShape},
    {kClassDefineShape4Tag, kCategoryShape},
    {kClassDefineMorphShapeTag, kCategoryMorph},
    {kClassDefineMorphShape2Tag, kCategoryMorph},
    {kClassDefineButtonTag, kCategoryButton},
    {kClassDefineButton2Tag, kCategoryButton},
    {kClassDefineBitsTag, kCategoryBitmap},
    {kClassDefineBitsJPEG2Tag, kCategoryBitmap},
    {kClassDefineBitsJPEG3Tag, kCategoryBitmap},
    {kClassDefineBitsLossLessTag, kCategoryBitmap},
    {kClassDefineBitsLossLess2Tag, kCategoryBitmap},
    {kClassDefineSoundTag, kCategorySound},
    {kClassDefineFontTag, kCategoryFont},
    {kClassDefineFont2Tag, kCategoryFont},
    {kClassDefineFont3Tag, kCategoryFont},
    {kClassDefineTextTag, kCategoryText},
    {kClassDefineText2Tag, kCategoryText},
    {kClassDefineEditTextTag, kCategoryText},
    {kClassDefineSpriteTag, kCategorySprite},
};

// PlaceObject2 and PlaceObject3 share the fields the table looks at.
CPlaceObject2Tag* AsPlacement2(CSWFObject* p) {
  if (p == nullptr) return nullptr;
  const int id = p->GetClassId();
  return (id == kClassPlaceObject2Tag || id == kClassPlaceObject3Tag) ? static_cast<CPlaceObject2Tag*>(p)
                                                                      : nullptr;
}

}  // namespace

// Swaps the pointer in the dictionary and in each list, wherever it occurs. The reference lists
// and the categories keep what the walk recorded. old must not be null, because unused dictionary
// slots read as null and would all be filled.
void CSWFTable::ReplaceDefinition(const CSWFObject* old, CSWFObject* replacement) {
  for (CObjectList* list : {&dictionary_, &shapes_, &morphs_, &buttons_, &bitmaps_, &sounds_, &video_,
                            &display_, &actions_, &fonts_, &texts_, &sprites_, &others_})
    for (int i = 0; i < list->Count(); ++i)
      if (list->Get(i) == old) list->Set(i, replacement);
}

TableCategory CategoryOfClass(int classId) {
  for (const ClassCategory& row : kClassCategories)
    if (row.classId == classId) return row.category;
  return kCategoryNone;
}

// The walk that fills a table.
class TableBuilder {
 public:
  explicit TableBuilder(CSWFTable& table) : t_(table) {}

  // Runs once for the movie and again, nested, for each sprite through VisitSprite. All levels
  // fill the same dictionary and lists, because character IDs are shared by the whole movie, while
  // each level has its own Timeline.
  void Walk(CTagsItem& tags) {
    Timeline timeline{tags};
    for (int g = 0; g < tags.Count(); ++g) {
      timeline.index = g;
      CTag* tag = tags.TagAt(g);
      if (tag == nullptr) continue;
      const CodeRow* row = RowFor(*tag);
      if (row == nullptr) continue;
      if (CObjectList* list = ListOf(row->list)) list->Append(tag);
      if (row->visit != nullptr) row->visit(*this, *tag, timeline);
    }
  }

  // Enters a definition; a later definition of the same ID replaces an earlier one.
  void Define(uint16_t id, CTag& tag) {
    // Only the dictionary forgets an earlier definition; that tag stays in the list of its kind,
    // and the references it made stay too.
    t_.dictionary_.Set(id, &tag);
    t_.highestId_ = std::max(t_.highestId_, id);
  }

  // from is the object that carries the ID, which may be a fill, a record or a whole tag. Each use
  // adds an entry, so an object naming the same ID twice appears twice. The ID need not be defined
  // yet, or ever: the array grows on demand, ID 7 making it at least 8 long.
  void Refer(uint16_t id, CSWFObject& from) {
    auto& refs = t_.references_;
    if (id >= refs.size()) refs.resize(static_cast<size_t>(id) + 1);
    if (!refs[id]) refs[id] = std::make_unique<CObjectList>(false);
    refs[id]->Append(&from);
  }

  // Must follow the outermost Walk. With 12 as the highest defined ID every array gets 13 slots,
  // which drops references to undefined IDs above 12; undefined IDs below it keep their
  // references, with category kCategoryNone.
  void Finish() {
    const size_t slots = static_cast<size_t>(t_.highestId_) + 1;
    t_.dictionary_.Resize(static_cast<int>(slots));
    t_.references_.resize(slots);
    t_.categories_.assign(slots, kCategoryNone);
    for (size_t id = 0; id < slots; ++id)
      if (const CSWFObject* def = t_.dictionary_.Get(static_cast<int>(id)))
        t_.categories_[id] = CategoryOfClass(def->GetClassId());
    MarkFontsThatKeepTheirScale();
  }

 private:
  CObjectList* ListOf(ListKind kind) {
    switch (kind) {
      case ListKind::kNone:
        return nullptr;
      case ListKind::kShapes:
        return &t_.shapes_;
      case ListKind::kMorphs:
        return &t_.morphs_;
      case ListKind::kButtons:
        return &t_.buttons_;
      case ListKind::kBitmaps:
        return &t_.bitmaps_;
      case ListKind::kSounds:
        return &t_.sounds_;
      case ListKind::kVideo:
        return &t_.video_;
      case ListKind::kDisplay:
        return &t_.display_;
      case ListKind::kActions:
        return &t_.actions_;
      case ListKind::kFonts:
        return &t_.fonts_;
      case ListKind::kTexts:
        return &t_.texts_;
      case ListKind::kSprites:
        return &t_.sprites_;
      case ListKind::kOthers:
        return &t_.others_;
    }
    return nullptr;
  }

  // HTML fields with a layout size their text by their markup, not by the
  // field's font height, so their fonts cannot change scale.
  void MarkFontsThatKeepTheirScale() {
    for (int i = 0; i < t_.texts_.Count(); ++i) {
      const auto* field = As<CDefineEditTextTag>(t_.texts_.Get(i));
      if (field == nullptr || !field->html || !field->hasLayout) continue;
      // Sets a field on the font tag itself, not in the table. This waits for the finished
      // dictionary so that the field's font is found wherever in the movie it is defined.
      if (CDefineFontTag* font = AsFontTag(t_.dictionary_.Get(field->fontId))) font->keepScale = 1;
    }
  }

  CSWFTable& t_;
};

namespace {

// The reference points at the fill rather than the shape, so whoever follows it from the bitmap's
// ID reaches the exact fill that draws it. Solid and gradient fills carry no bitmap ID, hence the
// class check before the cast.
void RegisterFill(TableBuilder& b, const CFillStyleItem* style) {
  if (style == nullptr) return;
  CSWFItem* fill = style->GetFill();
  if (fill != nullptr && IsBitmapFillClass(fill->GetClassId()))
    b.Refer(static_cast<CFillBitMapItem*>(fill)->bitmapId, *fill);
}

void RegisterFills(TableBuilder& b, const CFillStyleArrayItem* fills) {
  if (fills == nullptr) return;
  for (int i = 0; i < fills->Count(); ++i) RegisterFill(b, fills->Style(i));
}

// Only the DefineShape4 kind of line style can carry a fill.
void RegisterLineFills(TableBuilder& b, const CLineStyleArrayItem* lines) {
  if (lines == nullptr) return;
  for (int i = 0; i < lines->Count(); ++i)
    if (const auto* line = As<CLineStyle2Item>(lines->Get(i))) RegisterFill(b, line->Fill());
}

void RegisterNewStyles(TableBuilder& b, const CShapeItem& records);

void VisitShape(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& shape = static_cast<CShapeTag&>(tag);
  b.Define(shape.characterId, shape);
  RegisterFills(b, &shape.shape.fillStyles);
  RegisterLineFills(b, &shape.shape.lineStyles);
  RegisterNewStyles(b, shape.shape.records);
}

void RegisterMorphFill(TableBuilder& b, const CMorphFillStyleItem* style) {
  if (style == nullptr) return;
  CSWFItem* fill = style->GetFill();
  if (fill != nullptr && IsMorphBitmapFillClass(fill->GetClassId()))
    b.Refer(static_cast<CMorphFillBitMapItem*>(fill)->bitmapId, *fill);
}

// A style change record in the middle of an outline can bring fresh fill and line styles; bitmaps
// used only there would otherwise have no reference.
void RegisterNewStyles(TableBuilder& b, const CShapeItem& records) {
  for (int i = 0; i < records.Count(); ++i) {
    if (const auto* change = As<CStyleChangeRecordItem>(records.Get(i)); change && change->HasNewStyles()) {
      RegisterFills(b, change->NewFillStyles());
      RegisterLineFills(b, change->NewLineStyles());
    }
  }
}

void VisitMorph(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  // Both morph shape codes are handled as this class; their own fills are of other classes than
  // plain shape fills, hence the separate helper.
  auto& morph = static_cast<CDefineMorphShapeTag&>(tag);
  b.Define(morph.characterId, morph);
  for (int i = 0; i < morph.fillStyles.Count(); ++i) RegisterMorphFill(b, morph.fillStyles.Style(i));
  // Only the DefineMorphShape2 kind of line style can carry a fill.
  for (int i = 0; i < morph.lineStyles.Count(); ++i)
    if (const auto* line = As<CMorphLineStyle2Item>(morph.lineStyles.Get(i)))
      RegisterMorphFill(b, line->Fill());
  RegisterNewStyles(b, morph.startEdges);
  RegisterNewStyles(b, morph.endEdges);
}

template <class T>
void VisitButton(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& button = static_cast<T&>(tag);
  b.Define(button.buttonId, button);
  for (int i = 0; i < button.records.Count(); ++i)
    if (auto* record = As<CButtonRecord>(button.records.Get(i))) b.Refer(record->characterId, *record);
}

void VisitButtonSound(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& sound = static_cast<CDefineButtonSoundTag&>(tag);
  b.Refer(sound.buttonId, sound);
  // Sound ID 0 marks a slot without a sound. Entries with IDs 4, 0, 4, 0 list this tag twice among
  // the references of sound 4.
  for (const auto& entry : sound.sounds)
    if (entry.soundId != 0) b.Refer(entry.soundId, sound);
}

// A placement that brings its character without a matrix gets one, so that
// rescaling has a matrix to divide. A new placement shows its character
// untransformed: it gets the identity. A replacement (Move set) keeps what the
// depth showed: it takes the matrix of the last PlaceObject2/3 with a matrix at
// that depth in the same timeline. A placement without a character refers to
// the character last placed at its depth.
void VisitPlacement(TableBuilder& b, CTag& tag, Timeline& timeline) {
  auto& place = static_cast<CPlaceObject2Tag&>(tag);
  if (place.hasCharacter) {
    if (place.Matrix() == nullptr) {
      // The code below relies on a fresh matrix being the identity: for a new placement the loop
      // does not run at all.
      CMatrixItem& matrix = place.CreateMatrix();
      for (int g = timeline.index - 1; place.move && g >= 0; --g) {
        const CPlaceObject2Tag* earlier = AsPlacement2(timeline.tags.TagAt(g));
        // Tags are visited in order, so an earlier placement with a character has already been
        // given a matrix here; a run of replacements without matrices thus hands the first one's
        // values along. The nearest match wins: with matrices at tags 3 and 6 of this depth, tag 9
        // copies from 6.
        if (earlier == nullptr || earlier->depth != place.depth || earlier->Matrix() == nullptr) continue;
        const CMatrixItem& from = *earlier->Matrix();
        matrix.translateX = from.translateX;
        matrix.translateY = from.translateY;
        if (from.scaleX != 1.0f || from.scaleY != 1.0f) {
          matrix.scaleX = from.scaleX;
          matrix.scaleY = from.scaleY;
        }
        if (from.rotateSkew0 != 0.0f || from.rotateSkew1 != 0.0f) {
          matrix.rotateSkew0 = from.rotateSkew0;
          matrix.rotateSkew1 = from.rotateSkew1;
        }
        break;
      }
    }
    b.Refer(place.characterId, place);
    return;
  }
  // If tag 2 places character 9 at depth 1 and tag 5 only moves depth 1, both become references of
  // 9, so the later matrix can be reached from its ID too. A placement that finds no character
  // adds no reference.
  for (int g = timeline.index - 1; g >= 0; --g) {
    const CPlaceObject2Tag* earlier = AsPlacement2(timeline.tags.TagAt(g));
    if (earlier != nullptr && earlier->hasCharacter && earlier->depth == place.depth) {
      b.Refer(earlier->characterId, place);
      return;
    }
  }
}

template <class T, auto Id>
void VisitDefinition(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  // Id is a pointer to the member that holds the ID, so one template serves classes that name that
  // member differently. The cast depends on the class check in RowFor.
  auto& t = static_cast<T&>(tag);
  b.Define(t.*Id, t);
}

template <class T, auto Id>
void VisitUse(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& t = static_cast<T&>(tag);
  b.Refer(t.*Id, t);
}

void VisitText(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& text = static_cast<CTextTag&>(tag);
  b.Define(text.characterId, text);
  const CTextRecordsItem& records = text.records;
  // Style records without a font of their own continue with the one set before, so they add no
  // reference.
  for (int i = 0; i < records.Count(); ++i)
    if (auto* style = As<CTextRecordType1Item>(records.Get(i)); style && style->hasFont)
      b.Refer(style->fontId, *style);
}

void VisitEditText(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& field = static_cast<CDefineEditTextTag&>(tag);
  b.Define(field.characterId, field);
  if (field.hasFont) b.Refer(field.fontId, field);
}

void VisitSprite(TableBuilder& b, CTag& tag, Timeline& /*timeline*/) {
  auto& sprite = static_cast<CDefineSpriteTag&>(tag);
  b.Define(sprite.spriteId, sprite);
  // The contents are indexed before the walk of the outer timeline moves on. Recursion follows the
  // nesting of tags only: a placement that shows another sprite by its ID does not enter that
  // sprite.
  b.Walk(sprite.Tags());
}

}  // namespace

// The table keeps a pointer to movieTags and pointers to the tags in it, so these must outlive any
// use of them. Scales come last so that they are measured on the matrices VisitPlacement has
// added.
CSWFTable::CSWFTable(CTagsItem& movieTags) : movieTags_(&movieTags) {
  TableBuilder builder(*this);
  builder.Walk(movieTags);
  builder.Finish();
  scales_ = ComputeDisplayScales(movieTags);
}

double CSWFTable::Moved(int id) const {
  return (id >= 0 && static_cast<size_t>(id) < moved_.size()) ? moved_[static_cast<size_t>(id)] : 0.0;
}

// Sums up over calls: 0.25 and then 0.5 for one ID give 0.75. The negated test drops NaN together
// with zero and negative amounts, so the total never falls.
void CSWFTable::AddMoved(int id, double pixels) {
  if (id < 0 || id > 0xFFFF || !(pixels > 0)) return;
  if (moved_.size() <= static_cast<size_t>(id)) moved_.resize(static_cast<size_t>(id) + 1, 0.0);
  moved_[static_cast<size_t>(id)] += pixels;
}

CSWFTable::~CSWFTable() = default;

uint8_t CSWFTable::GetCategory(int id) const {
  return (id >= 0 && static_cast<size_t>(id) < categories_.size()) ? categories_[static_cast<size_t>(id)]
                                                                   : uint8_t{kCategoryNone};
}

// Only id is checked here; k is passed on as it is, and values from 0 to GetReferenceCount(id) - 1
// cover the entries. An ID without uses has a null list.
CSWFObject* CSWFTable::GetReference(int id, int k) const {
  if (id < 0 || static_cast<size_t>(id) >= references_.size() || !references_[static_cast<size_t>(id)])
    return nullptr;
  return references_[static_cast<size_t>(id)]->Get(k);
}

int CSWFTable::GetReferenceCount(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= references_.size() || !references_[static_cast<size_t>(id)])
    return 0;
  return references_[static_cast<size_t>(id)]->Count();
}

CSWFTable& BuildTable(CSWF& movie) {
  auto table = std::make_unique<CSWFTable>(movie.Tags());
  // Taken before the move leaves table null. The object itself stays where it is, so the reference
  // holds for as long as the movie keeps this table.
  CSWFTable& ref = *table;
  movie.SetTable(std::move(table));
  return ref;
}

CSWFTable* GetTable(const CSWF& movie) {
  // The movie hands the table back as a plain CLowCoreObject, so the class ID is compared before
  // the cast; the result is null when there is no table.
  CLowCoreObject* table = movie.GetTable();
  return (table != nullptr && table->GetClassId() == kClassSWFTable) ? static_cast<CSWFTable*>(table)
                                                                     : nullptr;
}

}  // namespace kv
