// The character table: dictionary, references, per-kind lists, categories,
// the PlaceObject2/3 matrix rule and the keep-scale marks, on movies built
// byte by byte and on the whole corpus.
#include "analysis/swf_table.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/bitmaps.h"
#include "core/buttons.h"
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
#include "support/corpus.h"
#include "support/message_recorder.h"
#include "support/movie_bytes.h"

namespace kv {
namespace {

using test::Bytes;
using test::TagRecord;

// Joins the parts in the order given. Calls nest, so a sprite's body can be put together inside
// the movie's tag list.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Low byte first, as the movie format stores its numbers: 0x0102 becomes 02 01.
Bytes U16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
Bytes End() {
  return TagRecord(kTagEnd, {});
}
Bytes ShowFrame() {
  return TagRecord(kTagShowFrame, {});
}
// The body is the ID, a frame count of 1, the inner tags and their own End tag. Callers leave the
// End out of `inner`. The count stays 1 even when `inner` has no ShowFrame.
Bytes Sprite(uint16_t id, const Bytes& inner) {
  return TagRecord(kTagDefineSprite, Cat({U16(id), U16(1), inner, End()}));
}

// Keeps together what a loaded movie needs. The reader is given the address of `sink`, so the
// object lives on the heap and does not move when Load returns it. Members are destroyed in
// reverse order, so the movie goes before the sink. `table` is not owned here.
struct Loaded {
  test::MessageRecorder sink;
  std::unique_ptr<CSWF> movie;
  CSWFTable* table = nullptr;
};

// Reads a movie made of the given tag records and builds its table.
std::unique_ptr<Loaded> Load(const Bytes& tags) {
  auto out = std::make_unique<Loaded>();
  test::MovieLayout layout;
  // The closing End tag of the main timeline is added here, so callers pass only the tags they
  // care about.
  layout.tags = Cat({tags, End()});
  bool ok = false;
  out->movie = ReadMovie(test::MakeMovie(layout), &out->sink, &ok);
  EXPECT_TRUE(ok);
  out->table = &BuildTable(*out->movie);
  return out;
}

CTag* TagAt(const CTagsItem& tags, int i) {
  return tags.TagAt(i);
}

// Table-wide rules that hold for any movie.
void ExpectConsistent(const CSWFTable& t) {
  // Slots run from 0 to the highest defined ID, so a highest ID of 7 means 8 slots. The
  // dictionary, references and categories must agree on this, as the loop below indexes all three
  // by the same ID. A failed ASSERT leaves only this helper; the calling test goes on.
  const int slots = t.GetHighestId() + 1;
  ASSERT_EQ(t.Dictionary().Count(), slots);
  ASSERT_EQ(t.ReferenceSlots(), slots);
  ASSERT_EQ(static_cast<int>(t.Categories().size()), slots);
  for (int id = 0; id < slots; ++id) {
    const CSWFObject* def = t.GetDefinition(id);
    // The category is derived from the class of the winning definition, and an ID without a
    // definition has none. IDs that are only referred to therefore stay without a category.
    EXPECT_EQ(t.GetCategory(id), def ? CategoryOfClass(def->GetClassId()) : kCategoryNone) << id;
    for (int k = 0; k < t.GetReferenceCount(id); ++k) EXPECT_NE(t.GetReference(id, k), nullptr);
    // Asking one past the last reference gives null. The lookups after the loop extend this to IDs
    // outside the table: null, zero or no category, never a failure.
    EXPECT_EQ(t.GetReference(id, t.GetReferenceCount(id)), nullptr);
  }
  EXPECT_EQ(t.GetDefinition(slots), nullptr);
  EXPECT_EQ(t.GetCategory(slots), kCategoryNone);
  EXPECT_EQ(t.GetReferenceCount(slots), 0);
  EXPECT_EQ(t.GetReference(-1, 0), nullptr);
}

// With nothing defined the highest ID is 0, which still leaves slot 0, so the tables are never
// empty.
TEST(SWFTable, MovieWithoutDefinitionsHasOneSlotOfEach) {
  const auto m = Load(Cat({TagRecord(kTagSetBackgroundColor, {1, 2, 3}), ShowFrame()}));
  const CSWFTable& t = *m->table;
  EXPECT_EQ(t.GetClassId(), kClassSWFTable);
  EXPECT_EQ(t.GetHighestId(), 0);
  EXPECT_EQ(t.Dictionary().Count(), 1);
  EXPECT_EQ(t.ReferenceSlots(), 1);
  EXPECT_EQ(t.GetDefinition(0), nullptr);
  EXPECT_EQ(t.GetCategory(0), kCategoryNone);
  EXPECT_EQ(t.Others().Count(), 1);
  // The table stays reachable from the movie: GetTable finds the very object that BuildTable
  // returned.
  EXPECT_EQ(GetTable(*m->movie), &t);
  ExpectConsistent(t);
}

TEST(SWFTable, LaterDefinitionOfAnIdWinsAndBothStayListed) {
  // The sprites stand at positions 0, 1 and 2 with IDs 7, 3 and 7. The list keeps all three in tag
  // order, while the dictionary entry for 7 moves on to position 2. ID 5 is a gap inside the table
  // and must read as undefined.
  const auto m = Load(Cat({Sprite(7, ShowFrame()), Sprite(3, {}), Sprite(7, {})}));
  const CSWFTable& t = *m->table;
  const CTagsItem& tags = m->movie->Tags();
  EXPECT_EQ(t.GetHighestId(), 7);
  ASSERT_EQ(t.Sprites().Count(), 3);
  EXPECT_EQ(t.Sprites().Get(0), TagAt(tags, 0));
  EXPECT_EQ(t.GetDefinition(7), TagAt(tags, 2));
  EXPECT_EQ(t.GetDefinition(3), TagAt(tags, 1));
  EXPECT_EQ(t.GetCategory(7), kCategorySprite);
  EXPECT_EQ(t.GetCategory(5), kCategoryNone);
  ExpectConsistent(t);
}

TEST(SWFTable, TagsHeldRawAreSkippedWhateverTheirCode) {
  // A DefineSprite inside a sprite is an unknown tag of that sprite; a truncated
  // FrameLabel is carried raw.
  const auto m = Load(Cat({Sprite(2, Cat({Sprite(9, {}), TagRecord(kTagFrameLabel, {'a'})})),
                           TagRecord(kTagFrameLabel, {'x', 0})}));
  const CSWFTable& t = *m->table;
  // Had the inner sprite 9 been taken for a definition, there would be two sprites and a highest
  // ID of 9. The inner label lacks its closing zero byte and is not listed; the complete label on
  // the main timeline is the single entry of Others.
  EXPECT_EQ(t.Sprites().Count(), 1);
  EXPECT_EQ(t.GetHighestId(), 2);
  ASSERT_EQ(t.Others().Count(), 1);
  EXPECT_EQ(t.Others().Get(0), TagAt(m->movie->Tags(), 1));
}

// Appends a new tag of the catalogue's class for `code`.
template <class T>
T& Add(CTagsItem& tags, uint16_t code) {
  // `T` must fit the class that the catalogue makes for `code`, as the result is returned as a
  // `T`. The reference points at the tag inside the movie, so tests can fill it in afterwards and
  // compare its address with what the table holds.
  const int i = tags.AppendNew(code);
  T* tag = As<T>(tags.Get(i));
  EXPECT_NE(tag, nullptr) << "code " << code;
  return *tag;
}

CFillBitMapItem& BitmapFill(CFillStyleItem& style, uint8_t type, uint16_t bitmapId) {
  // The type is set before the bitmap part is asked for and must be one of the bitmap kinds, as
  // the part is used at once. The part is returned, not the style, because that is what the table
  // records as the reference.
  style.SetType(type);
  style.BitmapFill()->bitmapId = bitmapId;
  return *style.BitmapFill();
}

// Sets the character ID of a new definition tag.
template <class T, auto Id>
void SetId(CTag& tag, uint16_t id) {
  // The ID member is a template argument, so classes that call it characterId, soundId, spriteId
  // or fontId all fit one plain function pointer type. The cast is unchecked: `T` must match the
  // tag.
  static_cast<T&>(tag).*Id = id;
}

TEST(SWFTable, EveryDefinitionKindEntersDictionaryListAndCategory) {
  struct Case {
    uint16_t code;
    void (*setId)(CTag&, uint16_t);
    const CObjectList& (CSWFTable::*list)() const;
    TableCategory category;
  };
  // Each row pairs a tag code with the way to set its ID, the list it must enter and its category.
  // Video streams are the exception: they are defined and listed but have no category, so a
  // missing category does not prove a missing definition.
  const Case cases[] = {
      {kTagDefineShape, &SetId<CShapeTag, &CShapeTag::characterId>, &CSWFTable::Shapes, kCategoryShape},
      {kTagDefineShape2, &SetId<CShapeTag, &CShapeTag::characterId>, &CSWFTable::Shapes, kCategoryShape},
      {kTagDefineShape3, &SetId<CShapeTag, &CShapeTag::characterId>, &CSWFTable::Shapes, kCategoryShape},
      {kTagDefineShape4, &SetId<CShapeTag, &CShapeTag::characterId>, &CSWFTable::Shapes, kCategoryShape},
      {kTagDefineBits, &SetId<CDefineBitsTag, &CDefineBitsTag::characterId>, &CSWFTable::Bitmaps,
       kCategoryBitmap},
      {kTagDefineBitsJPEG2, &SetId<CDefineBitsJPEG2Tag, &CDefineBitsJPEG2Tag::characterId>,
       &CSWFTable::Bitmaps, kCategoryBitmap},
      {kTagDefineBitsJPEG3, &SetId<CDefineBitsJPEG3Tag, &CDefineBitsJPEG3Tag::characterId>,
       &CSWFTable::Bitmaps, kCategoryBitmap},
      {kTagDefineBitsLossless, &SetId<CBitsLossLessTag, &CBitsLossLessTag::characterId>, &CSWFTable::Bitmaps,
       kCategoryBitmap},
      {kTagDefineBitsLossless2, &SetId<CBitsLossLessTag, &CBitsLossLessTag::characterId>, &CSWFTable::Bitmaps,
       kCategoryBitmap},
      {kTagDefineSound, &SetId<CDefineSoundTag, &CDefineSoundTag::soundId>, &CSWFTable::Sounds,
       kCategorySound},
      {kTagDefineVideoStream, &SetId<CDefineVideoStreamTag, &CDefineVideoStreamTag::characterId>,
       &CSWFTable::Video, kCategoryNone},
      {kTagDefineSprite, &SetId<CDefineSpriteTag, &CDefineSpriteTag::spriteId>, &CSWFTable::Sprites,
       kCategorySprite},
      {kTagDefineFont, &SetId<CDefineFontTag, &CDefineFontTag::fontId>, &CSWFTable::Fonts, kCategoryFont},
      {kTagDefineFont2, &SetId<CDefineFontTag, &CDefineFontTag::fontId>, &CSWFTable::Fonts, kCategoryFont},
      {kTagDefineFont3, &SetId<CDefineFontTag, &CDefineFontTag::fontId>, &CSWFTable::Fonts, kCategoryFont},
      {kTagDefineText, &SetId<CTextTag, &CTextTag::characterId>, &CSWFTable::Texts, kCategoryText},
      {kTagDefineText2, &SetId<CTextTag, &CTextTag::characterId>, &CSWFTable::Texts, kCategoryText},
      {kTagDefineEditText, &SetId<CDefineEditTextTag, &CDefineEditTextTag::characterId>, &CSWFTable::Texts,
       kCategoryText},
  };
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  for (size_t i = 0; i < std::size(cases); ++i) {
    CTag* tag = tags.TagAt(tags.AppendNew(cases[i].code));
    ASSERT_NE(tag, nullptr);
    // The IDs are odd (1, 3, 5 and so on), which leaves an undefined ID after each one. With 18
    // rows the highest is 2 * 18 - 1 = 35. The loop below checks each gap, and after the last row
    // the first ID past the table.
    cases[i].setId(*tag, static_cast<uint16_t>(2 * i + 1));
  }
  const CSWFTable& t = BuildTable(movie);
  EXPECT_EQ(t.GetHighestId(), 2 * std::size(cases) - 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.code);
    const int id = static_cast<int>(2 * i + 1);
    EXPECT_EQ(t.GetDefinition(id), tags.TagAt(static_cast<int>(i)));
    EXPECT_EQ(t.GetCategory(id), c.category);
    // Only membership is checked, as several codes share a list; the counts after the loop show
    // that shapes and bitmaps are listed once each.
    EXPECT_GE((t.*c.list)().IndexOf(tags.TagAt(static_cast<int>(i))), 0);
    EXPECT_EQ(t.GetDefinition(id + 1), nullptr);
  }
  EXPECT_EQ(t.Shapes().Count(), 4);
  EXPECT_EQ(t.Bitmaps().Count(), 5);
  ExpectConsistent(t);
}

TEST(SWFTable, ShapeFillsReferToTheirBitmaps) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  auto& shape = Add<CDefineShape4Tag>(tags, kTagDefineShape4);
  shape.characterId = 10;
  CFillBitMapItem& top = BitmapFill(shape.shape.fillStyles.AddStyle(), kFillClippedBitmap, 1);
  shape.shape.fillStyles.AddStyle().SetType(kFillLinearGradient);  // no bitmap: no reference
  // The cast relies on DefineShape4, whose line styles are of the second kind and can carry a fill
  // of their own.
  auto& line = static_cast<CLineStyle2Item&>(shape.shape.lineStyles.AddStyle(20));
  line.SetHasFill(true);
  CFillBitMapItem& lineFill = BitmapFill(*line.Fill(), kFillTiledBitmap, 2);
  shape.shape.records.AddStraightEdge(20, 0);
  CStyleChangeRecordItem& change = shape.shape.records.AddStyleChange();
  // New styles replace the style lists in the middle of the shape. Bitmaps used only there must be
  // found too, or they would look unused.
  change.SetNewStyles(true);
  CFillBitMapItem& newFill = BitmapFill(change.NewFillStyles()->AddStyle(), kFillNoSmoothClippedBitmap, 1);
  auto& newLine = static_cast<CLineStyle2Item&>(change.NewLineStyles()->AddStyle(40));
  newLine.SetHasFill(true);
  CFillBitMapItem& newLineFill = BitmapFill(*newLine.Fill(), kFillNoSmoothTiledBitmap, 3);
  // An older shape version with the same ID comes later and replaces the first in the dictionary.
  auto& later = Add<CDefineShapeTag>(tags, kTagDefineShape);
  later.characterId = 10;
  BitmapFill(later.shape.fillStyles.AddStyle(), kFillTiledBitmap, 3);

  const CSWFTable& t = BuildTable(movie);
  EXPECT_EQ(t.GetHighestId(), 10);
  ASSERT_EQ(t.Shapes().Count(), 2);
  EXPECT_EQ(t.Shapes().Get(0), &shape);
  EXPECT_EQ(t.GetDefinition(10), &later);
  EXPECT_EQ(t.GetCategory(10), kCategoryShape);
  // Bitmap IDs are referred to, not defined: their slots stay empty.
  EXPECT_EQ(t.GetDefinition(1), nullptr);
  // References keep the order of the walk: the shape's own fills come before those of its records,
  // and earlier tags before later ones. Bitmap 1 thus gives `top`, then `newFill`.
  ASSERT_EQ(t.GetReferenceCount(1), 2);
  EXPECT_EQ(t.GetReference(1, 0), &top);
  EXPECT_EQ(t.GetReference(1, 1), &newFill);
  ASSERT_EQ(t.GetReferenceCount(2), 1);
  EXPECT_EQ(t.GetReference(2, 0), &lineFill);
  ASSERT_EQ(t.GetReferenceCount(3), 2);
  // The first reference comes from the shape that has lost its place in the dictionary. Replacing
  // a definition does not withdraw the references it makes.
  EXPECT_EQ(t.GetReference(3, 0), &newLineFill);
  EXPECT_EQ(t.GetReference(3, 1), later.shape.fillStyles.Style(0)->BitmapFill());
  // Defining an ID, even twice, is no reference to it.
  EXPECT_EQ(t.GetReferenceCount(10), 0);
  ExpectConsistent(t);
}

CTextRecordType1Item& AddStyle(CTextTag& text, bool hasFont, uint16_t fontId) {
  auto style = std::make_unique<CTextRecordType1Item>(text.GetOwner(), text.GetLevel());
  style->hasFont = hasFont;
  style->fontId = fontId;
  // Taken before the move: the record stays at the same heap address when the list takes it over,
  // so tests can compare the address later. A glyph record follows each style record.
  CTextRecordType1Item& ref = *style;
  text.records.Append(std::move(style));
  text.records.Append(std::make_unique<CTextRecordType0Item>(text.GetOwner(), text.GetLevel()));
  return ref;
}

TEST(SWFTable, TextsAndFontCompanionsReferToTheirFonts) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  // This companion comes before the text that uses the same font, and no font tag defines 3 or 4
  // at all. References are kept even so, since both IDs lie below the highest defined one, 22.
  auto& info = Add<CDefineFontInfoTag>(tags, kTagDefineFontInfo);
  info.fontId = 3;
  auto& text = Add<CDefineTextTag>(tags, kTagDefineText);
  text.characterId = 20;
  CTextRecordType1Item& first = AddStyle(text, true, 3);
  AddStyle(text, false, 0);  // keeps the font in force: no reference of its own
  CTextRecordType1Item& second = AddStyle(text, true, 4);
  auto& withFont = Add<CDefineEditTextTag>(tags, kTagDefineEditText);
  withFont.characterId = 21;
  withFont.hasFont = true;
  withFont.fontId = 3;
  auto& deviceFont = Add<CDefineEditTextTag>(tags, kTagDefineEditText);
  deviceFont.characterId = 22;
  deviceFont.fontId = 4;  // has-font clear: the ID is not used
  auto& info2 = Add<CDefineFontInfo2Tag>(tags, kTagDefineFontInfo2);
  info2.fontId = 4;
  auto& zones = Add<CDefineFontAlignZonesTag>(tags, kTagDefineFontAlignZones);
  zones.fontId = 3;

  const CSWFTable& t = BuildTable(movie);
  EXPECT_EQ(t.GetHighestId(), 22);
  ASSERT_EQ(t.Texts().Count(), 3);
  EXPECT_EQ(t.GetDefinition(21), &withFont);
  // Font 3 is referred to in tag order by the info tag, the text's first style record, the field
  // and the zones tag. For static text the reference is the style record and not the whole text,
  // so one text can appear once for each font change.
  ASSERT_EQ(t.GetReferenceCount(3), 4);
  EXPECT_EQ(t.GetReference(3, 0), &info);
  EXPECT_EQ(t.GetReference(3, 1), &first);
  EXPECT_EQ(t.GetReference(3, 2), &withFont);
  EXPECT_EQ(t.GetReference(3, 3), &zones);
  ASSERT_EQ(t.GetReferenceCount(4), 2);
  EXPECT_EQ(t.GetReference(4, 0), &second);
  EXPECT_EQ(t.GetReference(4, 1), &info2);
  // Companions are in no kind list.
  for (const CObjectList* list : {&t.Fonts(), &t.Others(), &t.Texts()}) {
    EXPECT_LT(list->IndexOf(&info), 0);
    EXPECT_LT(list->IndexOf(&zones), 0);
  }
  ExpectConsistent(t);
}

TEST(SWFTable, MorphFillsReferToTheirBitmaps) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  auto& morph = Add<CDefineMorphShape2Tag>(tags, kTagDefineMorphShape2);
  morph.characterId = 12;
  CMorphFillStyleItem& fill = morph.fillStyles.AddStyle();
  // SetType reports whether the type was accepted; the bitmap part is used on the next line, so a
  // refusal must end the test here.
  ASSERT_TRUE(fill.SetType(kFillClippedBitmap));
  fill.BitmapFill()->bitmapId = 4;
  morph.fillStyles.AddStyle();  // solid: no reference
  auto& line = static_cast<CMorphLineStyle2Item&>(morph.lineStyles.AddStyle(20, 40));
  line.SetHasFill(true);
  ASSERT_TRUE(line.Fill()->SetType(kFillNoSmoothTiledBitmap));
  line.Fill()->BitmapFill()->bitmapId = 5;
  auto& plain = Add<CDefineMorphShapeTag>(tags, kTagDefineMorphShape);
  plain.characterId = 13;

  const CSWFTable& t = BuildTable(movie);
  ASSERT_EQ(t.Morphs().Count(), 2);
  EXPECT_EQ(t.Morphs().Get(0), &morph);
  EXPECT_EQ(t.GetDefinition(13), &plain);
  EXPECT_EQ(t.GetCategory(12), kCategoryMorph);
  EXPECT_EQ(t.GetCategory(13), kCategoryMorph);
  ASSERT_EQ(t.GetReferenceCount(4), 1);
  // As with plain shapes, the reference is the bitmap part of the fill, for a line's fill as well
  // as for an area's.
  EXPECT_EQ(t.GetReference(4, 0), fill.BitmapFill());
  ASSERT_EQ(t.GetReferenceCount(5), 1);
  EXPECT_EQ(t.GetReference(5, 0), line.Fill()->BitmapFill());
  ExpectConsistent(t);
}

CButtonRecord& AddRecord(CButtonRecordsItem& records, uint16_t characterId) {
  // At least one state is set because, in the file format, a button record whose flag byte is zero
  // marks the end of the list.
  auto* record = records.GetAs<CButtonRecord>(records.AppendNew(0));
  record->stateUp = true;
  record->characterId = characterId;
  return *record;
}

TEST(SWFTable, ButtonsTheirRecordsTransformsAndSounds) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  auto& button = Add<CDefineButtonTag>(tags, kTagDefineButton);
  button.buttonId = 30;
  CButtonRecord& up = AddRecord(button.records, 1);
  CButtonRecord& over = AddRecord(button.records, 1);
  auto& button2 = Add<CDefineButton2Tag>(tags, kTagDefineButton2);
  button2.buttonId = 31;
  CButtonRecord& other = AddRecord(button2.records, 2);
  auto& cxform = Add<CDefineButtonCXFormTag>(tags, kTagDefineButtonCxform);
  cxform.buttonId = 30;
  auto& sound = Add<CDefineButtonSoundTag>(tags, kTagDefineButtonSound);
  sound.buttonId = 31;
  // The tag holds four sounds, and only the second and fourth are set; the others keep ID 0, which
  // means no sound.
  sound.sounds[1].soundId = 7;
  sound.sounds[3].soundId = 7;

  const CSWFTable& t = BuildTable(movie);
  EXPECT_EQ(t.GetHighestId(), 31);
  EXPECT_EQ(t.GetCategory(30), kCategoryButton);
  EXPECT_EQ(t.GetCategory(31), kCategoryButton);
  // The transform tag is listed with the buttons but defines nothing.
  ASSERT_EQ(t.Buttons().Count(), 3);
  EXPECT_EQ(t.Buttons().Get(2), &cxform);
  EXPECT_EQ(t.GetDefinition(30), &button);
  // Two records showing the same character count as two references, each to its own record. The
  // transform and sound tags work the other way round: they refer to the button they belong to.
  ASSERT_EQ(t.GetReferenceCount(1), 2);
  EXPECT_EQ(t.GetReference(1, 0), &up);
  EXPECT_EQ(t.GetReference(1, 1), &over);
  ASSERT_EQ(t.GetReferenceCount(2), 1);
  EXPECT_EQ(t.GetReference(2, 0), &other);
  ASSERT_EQ(t.GetReferenceCount(30), 1);
  EXPECT_EQ(t.GetReference(30, 0), &cxform);
  ASSERT_EQ(t.GetReferenceCount(31), 1);
  EXPECT_EQ(t.GetReference(31, 0), &sound);
  // Sound IDs 0, 7, 0, 7: two references to 7, none to 0.
  ASSERT_EQ(t.GetReferenceCount(7), 2);
  EXPECT_EQ(t.GetReference(7, 1), &sound);
  EXPECT_EQ(t.GetReferenceCount(0), 0);
  // The only tag in the Sounds list is the button's sound tag, which defines no sound itself.
  ASSERT_EQ(t.Sounds().Count(), 1);
  ExpectConsistent(t);
}

// Shapes 1, 2, 8, 9 and 10, for placements to show (references past the
// highest defined ID are not kept).
void AddShapeDefinitions(CTagsItem& tags) {
  // The highest ID becomes 10, so references to any of 1 to 10 have a slot.
  for (const uint16_t id : {1, 2, 8, 9, 10}) Add<CDefineShapeTag>(tags, kTagDefineShape).characterId = id;
}

// A matrix of the earlier placement: scale 2 and a move by (100, 50).
void SetScaledMatrix(CMatrixItem& m) {
  m.scaleX = 2.0f;
  m.scaleY = 2.0f;
  m.translateX = 100;
  m.translateY = 50;
}

TEST(SWFTable, PlacementWithoutMatrixGetsTheOneTheDepthShows) {
  enum Earlier : uint8_t { kNone, kPlace2, kPlace3, kPlace1, kOtherDepth, kMainTimeline };
  struct Case {
    const char* name;
    Earlier earlier;
    uint16_t laterCode;
    bool move;
    bool inherits;  // whether the later placement takes the earlier matrix
  };
  // The earlier matrix is taken only when four things hold together: the later tag has its move
  // flag set, the earlier one is a PlaceObject2 or 3, both name the same depth, and both are on
  // the same timeline. Each row that expects no inheritance breaks one of them.
  const Case cases[] = {
      {"replacement after PlaceObject2", kPlace2, kTagPlaceObject2, true, true},
      {"PlaceObject3 replacement after PlaceObject2", kPlace2, kTagPlaceObject3, true, true},
      {"replacement after PlaceObject3", kPlace3, kTagPlaceObject2, true, true},
      {"new placement shows the character untransformed", kPlace2, kTagPlaceObject2, false, false},
      {"nothing earlier", kNone, kTagPlaceObject2, true, false},
      {"PlaceObject is never a candidate", kPlace1, kTagPlaceObject2, true, false},
      {"another depth", kOtherDepth, kTagPlaceObject2, true, false},
      {"a sprite never looks into the main timeline", kMainTimeline, kTagPlaceObject2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CTagsItem* timeline = &movie.Tags();
    AddShapeDefinitions(*timeline);
    const uint16_t depth = 5;
    switch (c.earlier) {
      case kNone:
        break;
      case kPlace2:
      case kPlace3:
      case kOtherDepth:
      case kMainTimeline: {
        // Both arms give a CPlaceObject2Tag reference, as PlaceObject3 derives from it, so the
        // setup below serves either kind.
        auto& p = c.earlier == kPlace3 ? Add<CPlaceObject3Tag>(*timeline, kTagPlaceObject3)
                                       : Add<CPlaceObject2Tag>(*timeline, kTagPlaceObject2);
        p.hasCharacter = true;
        p.characterId = 1;
        // Depth 6 instead of 5, with everything else equal, so only the depth can explain the
        // missing inheritance.
        p.depth = c.earlier == kOtherDepth ? depth + 1 : depth;
        SetScaledMatrix(p.CreateMatrix());
        break;
      }
      case kPlace1: {
        auto& p = Add<CPlaceObjectTag>(*timeline, kTagPlaceObject);
        p.characterId = 1;
        p.depth = depth;
        SetScaledMatrix(p.matrix);
        break;
      }
    }
    if (c.earlier == kMainTimeline) {
      auto& sprite = Add<CDefineSpriteTag>(*timeline, kTagDefineSprite);
      sprite.spriteId = 3;
      // From here on tags go into the sprite. The earlier placement stays behind on the main
      // timeline at the same depth, where the search must not find it.
      timeline = &sprite.Tags();
    }
    timeline->TagAt(timeline->AppendNew(kTagShowFrame));
    auto& later = *static_cast<CPlaceObject2Tag*>(timeline->TagAt(timeline->AppendNew(c.laterCode)));
    later.hasCharacter = true;
    later.move = c.move;
    later.characterId = 2;
    later.depth = depth;

    const CSWFTable& t = BuildTable(movie);
    // Building the table changes the movie: the later placement had no matrix and must have one
    // now. Without a source it is a default matrix, so code that runs after BuildTable can rely on
    // every placement of a character having one.
    ASSERT_NE(later.Matrix(), nullptr);
    CMatrixItem expected;
    if (c.inherits) SetScaledMatrix(expected);
    EXPECT_EQ(*later.Matrix(), expected);
    ASSERT_EQ(t.GetReferenceCount(2), 1);
    EXPECT_EQ(t.GetReference(2, 0), &later);
    EXPECT_GE(t.Display().IndexOf(&later), 0);
  }
}

TEST(SWFTable, PlacementMatrixCopiesOnlyTheTermsInUse) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  auto& first = Add<CPlaceObject2Tag>(tags, kTagPlaceObject2);
  first.hasCharacter = true;
  first.characterId = 1;
  first.depth = 2;
  CMatrixItem& m = first.CreateMatrix();
  m.rotateSkew0 = 0.5f;
  m.translateX = -40;
  // A later modification with a matrix at the same depth is the one found.
  auto& moved = Add<CPlaceObject3Tag>(tags, kTagPlaceObject3);
  moved.move = true;
  moved.depth = 2;
  moved.CreateMatrix().translateY = 77;
  auto& replaced = Add<CPlaceObject2Tag>(tags, kTagPlaceObject2);
  // Shows a character with the move flag set and has no matrix, so it is the one tag here that
  // gets one from the build.
  replaced.move = true;
  replaced.hasCharacter = true;
  replaced.characterId = 4;
  replaced.depth = 2;
  // Keeps the matrix it has.
  auto& own = Add<CPlaceObject2Tag>(tags, kTagPlaceObject2);
  own.move = true;
  own.hasCharacter = true;
  own.characterId = 4;
  own.depth = 2;
  own.CreateMatrix().scaleX = 3.0f;

  // The returned table is not needed, as the effect under test is on the tags themselves.
  BuildTable(movie);
  ASSERT_NE(replaced.Matrix(), nullptr);
  CMatrixItem expected;
  // Only the move by 77 is expected. The skew of 0.5 and the shift of -40 from the first placement
  // must not be mixed in: the search takes one whole matrix, the nearest earlier one, and does not
  // add them up.
  expected.translateY = 77;
  EXPECT_EQ(*replaced.Matrix(), expected);
  EXPECT_EQ(own.Matrix()->scaleX, 3.0f);
  // A matrix already present is left alone as a whole; its unset terms are not filled from the
  // earlier one, or this would be 77.
  EXPECT_EQ(own.Matrix()->translateY, 0);
}

TEST(SWFTable, ModificationsReferToTheCharacterLastPlacedAtTheirDepth) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  AddShapeDefinitions(tags);
  auto& place1 = Add<CPlaceObjectTag>(tags, kTagPlaceObject);
  place1.characterId = 8;
  place1.depth = 5;
  auto& early = Add<CPlaceObject2Tag>(tags, kTagPlaceObject2);
  early.move = true;  // nothing placed by PlaceObject2/3 yet: no reference
  early.depth = 5;
  auto& placed = Add<CPlaceObject3Tag>(tags, kTagPlaceObject3);
  placed.hasCharacter = true;
  placed.characterId = 9;
  placed.depth = 5;
  auto& elsewhere = Add<CPlaceObject2Tag>(tags, kTagPlaceObject2);
  elsewhere.hasCharacter = true;
  elsewhere.characterId = 10;
  elsewhere.depth = 6;
  auto& modify = Add<CPlaceObject2Tag>(tags, kTagPlaceObject2);
  modify.move = true;
  modify.depth = 5;
  // A removal is listed with the display tags but refers to no character, so the count for 9 stays
  // at 2.
  Add<CReMoveObject2Tag>(tags, kTagRemoveObject2).depth = 5;

  const CSWFTable& t = BuildTable(movie);
  // One reference only: the modification right after it at depth 5 does not count, because a
  // PlaceObject is not remembered as the depth's character.
  ASSERT_EQ(t.GetReferenceCount(8), 1);
  EXPECT_EQ(t.GetReference(8, 0), &place1);
  ASSERT_EQ(t.GetReferenceCount(9), 2);
  EXPECT_EQ(t.GetReference(9, 0), &placed);
  // The placement of 10 at depth 6 lies between the two tags and does not disturb depth 5: the
  // last character is kept for each depth.
  EXPECT_EQ(t.GetReference(9, 1), &modify);
  EXPECT_EQ(early.Matrix(), nullptr);  // only placements of a character get a matrix
  // Five placements and modifications plus the removal.
  EXPECT_EQ(t.Display().Count(), 6);
  EXPECT_EQ(t.GetReferenceCount(10), 1);
  ExpectConsistent(t);
}

TEST(SWFTable, FontsOfHtmlFieldsKeepTheirScale) {
  struct Case {
    const char* name;
    uint16_t fontCode;
    bool html, layout, defined;
    uint8_t mark;
  };
  // The mark needs an HTML field that also has a layout, and a font defined under the ID the field
  // names. The kind of font tag makes no difference. In the last row the only font has ID 2 while
  // the field asks for 1, so it stays unmarked.
  const Case cases[] = {
      {"HTML with layout", kTagDefineFont2, true, true, true, 1},
      {"HTML without layout", kTagDefineFont3, true, false, true, 0},
      {"DefineFont", kTagDefineFont, true, true, true, 1},
      {"plain field", kTagDefineFont2, false, true, true, 0},
      {"undefined font", kTagDefineFont2, true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag* font = AsFontTag(tags.TagAt(tags.AppendNew(c.fontCode)));
    ASSERT_NE(font, nullptr);
    font->fontId = c.defined ? 1 : 2;
    auto& field = Add<CDefineEditTextTag>(tags, kTagDefineEditText);
    field.characterId = 3;
    field.hasFont = true;
    field.fontId = 1;
    field.html = c.html;
    field.hasLayout = c.layout;
    const CSWFTable& t = BuildTable(movie);
    // The mark is written on the font tag itself while the table is built, so it is read from the
    // tag and not from the table.
    EXPECT_EQ(font->keepScale, c.mark);
    EXPECT_EQ(t.Fonts().Count(), 1);
    // Holds in every row: the field refers to font 1 whether or not it is defined, as ID 1 lies
    // below the field's own 3.
    EXPECT_EQ(t.GetReferenceCount(1), 1);
  }
}

// Figures counted with an independent tag walker: three DefineFont3 tags, 24
// static texts and one HTML field with a layout, which uses font 1.
TEST(SWFTable, CorpusMovieWithFontsAndAnHtmlField) {
  const auto path = test::CorpusRoot() / "real/ruffle/from_shumway__acid__acid-text-5.swf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus movie absent: skipped";
  CLowCoreMessages sink;
  auto movie = ReadMovie(test::ReadFileBytes(path), &sink);
  const CSWFTable& t = BuildTable(*movie);
  ExpectConsistent(t);
  EXPECT_EQ(t.Fonts().Count(), 3);
  // The 24 static texts and the one field share this list.
  EXPECT_EQ(t.Texts().Count(), 25);
  struct Font {
    uint16_t id;
    int references;
    uint8_t keepScale;
  };
  // Only font 1, the one the HTML field uses, may be marked; the other two show that a mark does
  // not spread to fonts used by static text alone.
  for (const Font f : {Font{1, 25, 1}, Font{23, 2, 0}, Font{25, 3, 0}}) {
    SCOPED_TRACE(f.id);
    EXPECT_EQ(t.GetCategory(f.id), kCategoryFont);
    const CDefineFontTag* font = AsFontTag(t.GetDefinition(f.id));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetClassId(), kClassDefineFont3Tag);
    EXPECT_EQ(t.GetReferenceCount(f.id), f.references);
    EXPECT_EQ(font->keepScale, f.keepScale);
  }
}

TEST(SWFTable, BuildsOverEveryCorpusMovie) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"real", "generated", "broken"})
    for (auto& f : test::CorpusFiles(folder)) files.push_back(f);
  // Skips only if all three folders give nothing; a single missing folder just shortens the run.
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    CLowCoreMessages sink;
    // The result is used without a check, so the reader has to return a movie for damaged files
    // too, whatever it reports to the sink.
    auto movie = ReadMovie(test::ReadFileBytes(path), &sink);
    const CSWFTable& t = BuildTable(*movie);
    // Nothing is known about the contents of these files, so only the rules that hold for any
    // movie are checked. A failure ends the check of one file, and the loop goes on with the next.
    ExpectConsistent(t);
  }
}

}  // namespace
}  // namespace kv
