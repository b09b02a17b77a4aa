// Which class stands for each tag code, on the main timeline and inside a sprite.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

struct TagCatalogueEntry {
  uint16_t code;
  int classId;
  bool inSprite;
  std::string_view name;  // the tag's name in the file format
};

// The class id for a tag code; unknown codes (and DoAction/DoInitAction when
// action parsing is off) give the unknown tag.
int TagClassForCode(uint16_t code, bool spriteTimeline, bool actionParsing);
// The catalogue row for a code, or null.
const TagCatalogueEntry* FindTagEntry(uint16_t code);
// The tag code a catalogue class stands for (-1 when it stands for none).
int TagCodeForClass(int classId);
std::span<const TagCatalogueEntry> TagCatalogue();

enum TagCode : uint16_t {
  kTagEnd = 0,
  kTagShowFrame = 1,
  kTagDefineShape = 2,
  kTagFreeCharacter = 3,
  kTagPlaceObject = 4,
  kTagRemoveObject = 5,
  kTagDefineBits = 6,
  kTagDefineButton = 7,
  kTagJPEGTables = 8,
  kTagSetBackgroundColor = 9,
  kTagDefineFont = 10,
  kTagDefineText = 11,
  kTagDoAction = 12,
  kTagDefineFontInfo = 13,
  kTagDefineSound = 14,
  kTagStartSound = 15,
  kTagDefineButtonSound = 17,
  kTagSoundStreamHead = 18,
  kTagSoundStreamBlock = 19,
  kTagDefineBitsLossless = 20,
  kTagDefineBitsJPEG2 = 21,
  kTagDefineShape2 = 22,
  kTagDefineButtonCxform = 23,
  kTagProtect = 24,
  kTagPlaceObject2 = 26,
  kTagRemoveObject2 = 28,
  kTagDefineShape3 = 32,
  kTagDefineText2 = 33,
  kTagDefineButton2 = 34,
  kTagDefineBitsJPEG3 = 35,
  kTagDefineBitsLossless2 = 36,
  kTagDefineEditText = 37,
  kTagDefineSprite = 39,
  kTagFrameLabel = 43,
  kTagSoundStreamHead2 = 45,
  kTagDefineMorphShape = 46,
  kTagDefineFont2 = 48,
  kTagExportAssets = 56,
  kTagImportAssets = 57,
  kTagEnableDebugger = 58,
  kTagDoInitAction = 59,
  kTagDefineVideoStream = 60,
  kTagVideoFrame = 61,
  kTagDefineFontInfo2 = 62,
  kTagEnableDebugger2 = 64,
  kTagScriptLimits = 65,
  kTagSetTabIndex = 66,
  kTagFileAttributes = 69,
  kTagPlaceObject3 = 70,
  kTagImportAssets2 = 71,
  kTagDoABC = 72,
  kTagDefineFontAlignZones = 73,
  kTagCSMTextSettings = 74,
  kTagDefineFont3 = 75,
  kTagSymbolClass = 76,
  kTagMetadata = 77,
  kTagDefineScalingGrid = 78,
  kTagDoABC2 = 82,
  kTagDefineShape4 = 83,
  kTagDefineMorphShape2 = 84,
  kTagDefineSceneAndFrameLabelData = 86,
  kTagDefineBinaryData = 87,
  kTagDefineFontName = 88,
  kTagStartSound2 = 89,
  // Read as raw bytes (not in the catalogue); the image step packs it.
  kTagDefineBitsJPEG4 = 90,
};

}  // namespace kv
