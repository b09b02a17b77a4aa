/*
 * Translates a tag's numeric code into a class id and back, from one constant table. An array
 * derived from that table at compile time lets FindTagEntry reach a code's row without a scan.
 * TagClassForCode starts from that row, then applies the caller's context and falls back to the
 * unknown class where the row is missing or does not apply. The data is constant, so the calls
 * need no particular order.
 */
#include "core/tag_catalogue.h"

#include <array>

#include "core/class_ids.h"

namespace kv {

namespace {

// The rows ascend by code but with gaps, so a row's position is not its code: DefineButtonSound is
// code 17 at position 16. Give each code one row, because the index keeps a single position per
// code and a later duplicate would hide the earlier row.
constexpr TagCatalogueEntry kCatalogue[] = {
    {kTagEnd, kClassEndTag, true, "End"},
    {kTagShowFrame, kClassShowFrameTag, true, "ShowFrame"},
    {kTagDefineShape, kClassDefineShapeTag, false, "DefineShape"},
    {kTagFreeCharacter, kClassFreeCharacterTag, false, "FreeCharacter"},
    {kTagPlaceObject, kClassPlaceObjectTag, true, "PlaceObject"},
    {kTagRemoveObject, kClassReMoveObjectTag, true, "RemoveObject"},
    {kTagDefineBits, kClassDefineBitsTag, false, "DefineBits"},
    {kTagDefineButton, kClassDefineButtonTag, false, "DefineButton"},
    {kTagJPEGTables, kClassJPEGTablesTag, false, "JPEGTables"},
    {kTagSetBackgroundColor, kClassSetBackGroundColorTag, false, "SetBackgroundColor"},
    {kTagDefineFont, kClassDefineFontTag, false, "DefineFont"},
    {kTagDefineText, kClassDefineTextTag, false, "DefineText"},
    {kTagDoAction, kClassDoActionTag, true, "DoAction"},
    {kTagDefineFontInfo, kClassDefineFontInfoTag, false, "DefineFontInfo"},
    {kTagDefineSound, kClassDefineSoundTag, false, "DefineSound"},
    {kTagStartSound, kClassStartSoundTag, true, "StartSound"},
    {kTagDefineButtonSound, kClassDefineButtonSoundTag, false, "DefineButtonSound"},
    {kTagSoundStreamHead, kClassSoundStreamHeadTag, true, "SoundStreamHead"},
    {kTagSoundStreamBlock, kClassSoundStreamBlockTag, true, "SoundStreamBlock"},
    {kTagDefineBitsLossless, kClassDefineBitsLossLessTag, false, "DefineBitsLossless"},
    {kTagDefineBitsJPEG2, kClassDefineBitsJPEG2Tag, false, "DefineBitsJPEG2"},
    {kTagDefineShape2, kClassDefineShape2Tag, false, "DefineShape2"},
    {kTagDefineButtonCxform, kClassDefineButtonCXFormTag, false, "DefineButtonCxform"},
    {kTagProtect, kClassProtectTag, false, "Protect"},
    {kTagPlaceObject2, kClassPlaceObject2Tag, true, "PlaceObject2"},
    {kTagRemoveObject2, kClassReMoveObject2Tag, true, "RemoveObject2"},
    {kTagDefineShape3, kClassDefineShape3Tag, false, "DefineShape3"},
    {kTagDefineText2, kClassDefineText2Tag, false, "DefineText2"},
    {kTagDefineButton2, kClassDefineButton2Tag, false, "DefineButton2"},
    {kTagDefineBitsJPEG3, kClassDefineBitsJPEG3Tag, false, "DefineBitsJPEG3"},
    {kTagDefineBitsLossless2, kClassDefineBitsLossLess2Tag, false, "DefineBitsLossless2"},
    {kTagDefineEditText, kClassDefineEditTextTag, false, "DefineEditText"},
    {kTagDefineSprite, kClassDefineSpriteTag, false, "DefineSprite"},
    {kTagFrameLabel, kClassFrameLabelTag, true, "FrameLabel"},
    {kTagSoundStreamHead2, kClassSoundStreamHead2Tag, true, "SoundStreamHead2"},
    {kTagDefineMorphShape, kClassDefineMorphShapeTag, false, "DefineMorphShape"},
    {kTagDefineFont2, kClassDefineFont2Tag, false, "DefineFont2"},
    {kTagExportAssets, kClassExportAssetsTag, false, "ExportAssets"},
    {kTagImportAssets, kClassImportAssetsTag, false, "ImportAssets"},
    {kTagEnableDebugger, kClassEnableDebuggerTag, false, "EnableDebugger"},
    {kTagDoInitAction, kClassDoInitActionsTag, false, "DoInitAction"},
    {kTagDefineVideoStream, kClassDefineVideoStreamTag, false, "DefineVideoStream"},
    {kTagVideoFrame, kClassVideoFrameTag, true, "VideoFrame"},
    {kTagDefineFontInfo2, kClassDefineFontInfo2Tag, false, "DefineFontInfo2"},
    {kTagEnableDebugger2, kClassEnableDebugger2Tag, false, "EnableDebugger2"},
    {kTagScriptLimits, kClassScriptLimitsTag, false, "ScriptLimits"},
    {kTagSetTabIndex, kClassSetTabIndex, true, "SetTabIndex"},
    {kTagFileAttributes, kClassFileAttributesTag, false, "FileAttributes"},
    {kTagPlaceObject3, kClassPlaceObject3Tag, true, "PlaceObject3"},
    {kTagImportAssets2, kClassImportAssets2Tag, false, "ImportAssets2"},
    {kTagDoABC, kClassDoAbcTag, false, "DoABC"},
    {kTagDefineFontAlignZones, kClassDefineFontAlignZonesTag, false, "DefineFontAlignZones"},
    {kTagCSMTextSettings, kClassCSMTextSettings, false, "CSMTextSettings"},
    {kTagDefineFont3, kClassDefineFont3Tag, false, "DefineFont3"},
    {kTagSymbolClass, kClassSymbolClassTag, false, "SymbolClass"},
    {kTagMetadata, kClassMetadataTag, false, "Metadata"},
    {kTagDefineScalingGrid, kClassDefineScalingGridTag, false, "DefineScalingGrid"},
    {kTagDoABC2, kClassDoAbc2Tag, false, "DoABC2"},
    {kTagDefineShape4, kClassDefineShape4Tag, false, "DefineShape4"},
    {kTagDefineMorphShape2, kClassDefineMorphShape2Tag, false, "DefineMorphShape2"},
    {kTagDefineSceneAndFrameLabelData, kClassDefineSceneAndFrameLabelDataTag, false,
     "DefineSceneAndFrameLabelData"},
    {kTagDefineBinaryData, kClassDefineBinaryDataTag, false, "DefineBinaryData"},
    {kTagDefineFontName, kClassDefineFontNameTag, false, "DefineFontName"},
    {kTagStartSound2, kClassStartSound2Tag, true, "StartSound2"},
};

// Exclusive bound, one above the highest code in the table (StartSound2, 89), so code 90 finds no
// row. Raise it together with any row of a higher code; otherwise BuildIndex would step past the
// array, which a constant expression does not allow.
constexpr uint16_t kMaxCode = 90;

// Direct index by code, built once from the catalogue.
constexpr std::array<int16_t, kMaxCode> BuildIndex() {
  std::array<int16_t, kMaxCode> index{};
  // Position 0 is a real row (End), so a gap needs -1 to be told apart from it. Code 16 stays at
  // -1 while code 17 gets 16.
  for (auto& i : index) i = -1;
  for (size_t i = 0; i < std::size(kCatalogue); ++i) index[kCatalogue[i].code] = static_cast<int16_t>(i);
  return index;
}
constexpr auto kIndex = BuildIndex();

}  // namespace

const TagCatalogueEntry* FindTagEntry(uint16_t code) {
  // The bound comes first because kIndex has no slot for larger codes. The result points into the
  // constant table, so callers must not free it.
  if (code >= kMaxCode || kIndex[code] < 0) return nullptr;
  return &kCatalogue[static_cast<size_t>(kIndex[code])];
}

int TagClassForCode(uint16_t code, bool spriteTimeline, bool actionParsing) {
  const TagCatalogueEntry* e = FindTagEntry(code);
  if (e == nullptr) return kClassUnKnownTag;
  // DefineShape (2) gives its own class on the main timeline but the unknown class in a sprite,
  // where CTagsItem then keeps the body as raw bytes.
  if (spriteTimeline && !e->inSprite) return kClassUnKnownTag;
  // The switch covers these two codes alone; DoABC and DoABC2 keep their classes when action
  // parsing is off.
  if (!actionParsing && (code == kTagDoAction || code == kTagDoInitAction)) return kClassUnKnownTag;
  return e->classId;
}

int TagCodeForClass(int classId) {
  // A linear scan, as the index runs from code to class only. The unknown class has no row and
  // gives -1, which a caller must test before narrowing the result to uint16_t.
  for (const auto& e : kCatalogue)
    if (e.classId == classId) return e.code;
  return -1;
}

std::span<const TagCatalogueEntry> TagCatalogue() {
  // The span views the table itself, in ascending code order, and stays valid for the whole run.
  return kCatalogue;
}

}  // namespace kv
