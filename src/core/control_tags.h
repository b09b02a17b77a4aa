// Control and definition tags whose bodies are simple: frames, labels, assets,
// script settings, metadata, symbol classes, ABC containers, binary data,
// scaling grids, scenes, protection and debugger tags, and the sprite.
#pragma once

#include <vector>

#include "core/collections.h"
#include "core/color_item.h"
#include "core/dumps.h"
#include "core/rect_item.h"
#include "core/strings.h"
#include "core/tags_item.h"

namespace kv {

// Adds no fields and no overrides; its class ID is what sets it apart from other plain tags.
class CEndTag : public CTag {
  KV_CLASS(CEndTag, kClassEndTag)
 public:
  using CTag::CTag;
};

class CShowFrameTag : public CTag {
  KV_CLASS(CShowFrameTag, kClassShowFrameTag)
 public:
  using CTag::CTag;
};

class CFreeCharacterTag : public CTag {
  KV_CLASS(CFreeCharacterTag, kClassFreeCharacterTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Each Read replaces the whole list. Write stores no count, so the length of the tag body alone
  // tells how many IDs there are.
  std::vector<uint16_t> ids;
};

class CSetBackGroundColorTag : public CTag {
  KV_CLASS(CSetBackGroundColorTag, kClassSetBackGroundColorTag)
 public:
  // The level is passed on to the colour, where 3 or 4 turns hasAlpha on; Read and Write turn it
  // off again before they use the colour.
  explicit CSetBackGroundColorTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), color_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Callers may change the channels freely, but a hasAlpha set through this reference is cleared
  // by the next Read or Write.
  CColorItem& Color() { return color_; }
  const CColorItem& Color() const { return color_; }

 private:
  CColorItem color_;
};

// Raw-bodied tags: the whole body kept and written back unchanged.
class CProtectTag : public CUnKnownTag {
  KV_CLASS(CProtectTag, kClassProtectTag)
 public:
  using CUnKnownTag::CUnKnownTag;
};

class CEnableDebuggerTag : public CUnKnownTag {
  KV_CLASS(CEnableDebuggerTag, kClassEnableDebuggerTag)
 public:
  using CUnKnownTag::CUnKnownTag;
};

class CEnableDebugger2Tag : public CUnKnownTag {
  KV_CLASS(CEnableDebugger2Tag, kClassEnableDebugger2Tag)
 public:
  using CUnKnownTag::CUnKnownTag;
};

// Also serves as the base of CDoAbc2Tag, which handles its own leading fields and leaves the
// remaining bytes to the raw body.
class CDoAbcTag : public CUnKnownTag {
  KV_CLASS(CDoAbcTag, kClassDoAbcTag)
 public:
  using CUnKnownTag::CUnKnownTag;
};

// UI32 flags, string name, then the ABC bytecode raw.
class CDoAbc2Tag : public CDoAbcTag {
  KV_CLASS(CDoAbc2Tag, kClassDoAbc2Tag)
 public:
  using CDoAbcTag::CDoAbcTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Kept as one value and written back as it is; Read does not test single bits.
  uint32_t flags = 0;
  C0TrmStringItem name;
};

// Cloning is customised because a copy may land in a movie below version 6, where Write leaves the
// anchor out and the loss has to be reported.
class CFrameLabelTag : public CTag {
  KV_CLASS_CUSTOM_CLONE(CFrameLabelTag, kClassFrameLabelTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  C0TrmStringItem name;
  // Read derives this from the bytes left after the name. Write honours it only from movie version
  // 6 on.
  bool hasAnchor = false;
  // Meaningful only while hasAnchor is true; a Read that finds no anchor leaves the earlier value
  // here.
  uint8_t anchorFlag = 0;
};

// UI16 character ID, then a zero-terminated name.
class CAssetItem : public C0TrmStringItem {
  KV_CLASS(CAssetItem, kClassAssetItem)
 public:
  using C0TrmStringItem::C0TrmStringItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Precedes the inherited string in the file, so Read and Write handle it before they call the
  // base.
  uint16_t id = 0;
};

// A list whose record type is chosen by the class ID given to the base, here that of CAssetItem.
class CAssetsItem : public CSWFItemsWordCount {
  KV_CLASS(CAssetsItem, kClassAssetsItem)
 public:
  explicit CAssetsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsWordCount(owner, level, kClassAssetItem) {}
};

// Base of ExportAssets and the imports: the asset list.
class CAssetTag : public CTag {
  KV_CLASS(CAssetTag, kClassAssetTag)
 public:
  explicit CAssetTag(CSWF* owner = nullptr, uint8_t level = 255) : CTag(owner, level), assets(owner, level) {}
  bool Read(CSWFStream& s) override { return assets.Read(s); }
  bool Write(CSWFStream& s) override { return assets.Write(s); }
  // The base knows nothing of the list, so the level has to be forwarded; otherwise the list would
  // stay at its old level.
  void SetVersion(uint8_t level) override {
    CTag::SetVersion(level);
    assets.SetVersion(level);
  }
  CAssetsItem assets;
};

// The body is the list alone, so the inherited Read and Write serve unchanged.
class CExportAssetsTag : public CAssetTag {
  KV_CLASS(CExportAssetsTag, kClassExportAssetsTag)
 public:
  using CAssetTag::CAssetTag;
};

// The URL comes before the list. CAssetTag::Read would take the URL's first bytes for the list's
// count, so both methods are overridden.
class CImportAssetsTag : public CAssetTag {
  KV_CLASS(CImportAssetsTag, kClassImportAssetsTag)
 public:
  using CAssetTag::CAssetTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  C0TrmStringItem url;
};

class CImportAssets2Tag : public CImportAssetsTag {
  KV_CLASS(CImportAssets2Tag, kClassImportAssets2Tag)
 public:
  using CImportAssetsTag::CImportAssetsTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // The defaults equal the values Read passes to ReadReserved, so a newly made tag writes the
  // bytes 01 00 between URL and list. Values that were read are kept and written back.
  uint32_t reserved1 = 1;
  uint32_t reserved2 = 0;
};

// The body is two UI16 values, four bytes in all, with the recursion depth first.
class CScriptLimitsTag : public CTag {
  KV_CLASS(CScriptLimitsTag, kClassScriptLimitsTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  uint16_t maxRecursionDepth = 0;
  uint16_t scriptTimeoutSeconds = 0;
};

// The body is two UI16 values, low byte first: depth 5 with tabIndex 2 is written as 05 00 02 00.
class CSetTabIndex : public CTag {
  KV_CLASS(CSetTabIndex, kClassSetTabIndex)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  uint16_t depth = 0;
  uint16_t tabIndex = 0;
};

class CFileAttributesTag : public CTag {
  KV_CLASS(CFileAttributesTag, kClassFileAttributesTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // The reserved fields are stored rather than dropped, so unusual bits survive a read and a
  // write. A value set by hand must fit its width, which for these three bits means at most 7.
  uint32_t reserved1 = 0;  // UB[3]
  bool hasMetadata = false;
  bool actionScript3 = false;
  uint32_t reserved2 = 0;  // UB[2]
  bool useNetwork = false;
  uint32_t reserved3 = 0;  // UB[24]
};

// Has the same layout as CAssetItem but its own class ID, which CIdNameMapItem uses to choose its
// records.
class CIdNameRecordItem : public C0TrmStringItem {
  KV_CLASS(CIdNameRecordItem, kClassIdNameRecordItem)
 public:
  using C0TrmStringItem::C0TrmStringItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  uint16_t id = 0;
};

class CIdNameMapItem : public CSWFItemsWordCount {
  KV_CLASS(CIdNameMapItem, kClassIdNameMapItem)
 public:
  explicit CIdNameMapItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsWordCount(owner, level, kClassIdNameRecordItem) {}
};

class CSymbolClassTag : public CTag {
  KV_CLASS(CSymbolClassTag, kClassSymbolClassTag)
 public:
  explicit CSymbolClassTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), symbols(owner, level) {}
  bool Read(CSWFStream& s) override { return symbols.Read(s); }
  bool Write(CSWFStream& s) override { return symbols.Write(s); }
  CIdNameMapItem symbols;
};

// The whole body is one zero-terminated string with no length field, so the text ends at its first
// zero byte.
class CMetadataTag : public CTag {
  KV_CLASS(CMetadataTag, kClassMetadataTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override { return text.Read(s); }
  bool Write(CSWFStream& s) override { return text.Write(s); }
  C0TrmStringItem text;
};

// The ID names the character that the rectangle belongs to; the rectangle follows it directly in
// the body.
class CDefineScalingGridTag : public CTag {
  KV_CLASS(CDefineScalingGridTag, kClassDefineScalingGridTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  uint16_t characterId = 0;
  CRectItem splitter;
};

class CEU32IdNameRecordItem : public C0TrmStringItem {
  KV_CLASS(CEU32IdNameRecordItem, kClassEU32IdNameRecordItem)
 public:
  using C0TrmStringItem::C0TrmStringItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Covers the full 32-bit range, unlike the UI16 id of CIdNameRecordItem. Values below 128 take a
  // single byte in the file.
  uint32_t number = 0;
};

// The count is variable-length too, so this list is not interchangeable with the word-counted ones
// above.
class CEU32IdNameMapItem : public CSWFItemsEncodedU32Count {
  KV_CLASS(CEU32IdNameMapItem, kClassEU32IdNameMapItem)
 public:
  explicit CEU32IdNameMapItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsEncodedU32Count(owner, level, kClassEU32IdNameRecordItem) {}
};

// Two lists of the same type stand back to back, each with its own count. Nothing marks where the
// second begins, so the scenes must be read completely before the labels.
class CDefineSceneAndFrameLabelDataTag : public CTag {
  KV_CLASS(CDefineSceneAndFrameLabelDataTag, kClassDefineSceneAndFrameLabelDataTag)
 public:
  explicit CDefineSceneAndFrameLabelDataTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), scenes(owner, level), labels(owner, level) {}
  bool Read(CSWFStream& s) override { return scenes.Read(s) && labels.Read(s); }
  bool Write(CSWFStream& s) override {
    // Held in a variable so that the labels are written even when the scenes fail; a plain &&
    // would skip them.
    const bool ok = scenes.Write(s);
    return labels.Write(s) && ok;
  }
  CEU32IdNameMapItem scenes;
  CEU32IdNameMapItem labels;
};

class CDefineBinaryDataTag : public CTag {
  KV_CLASS(CDefineBinaryDataTag, kClassDefineBinaryDataTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  uint16_t characterId = 0;
  uint32_t reserved = 0;
  // The body stores no length for these bytes. Read sizes the item from the rest of the stream,
  // and Write puts out the bytes after the ID and the reserved field.
  CDumpItem data;
};

// A sprite: UI16 ID, then its own timeline (frame count and tags).
class CDefineSpriteTag : public CTag {
  KV_CLASS(CDefineSpriteTag, kClassDefineSpriteTag)
 public:
  explicit CDefineSpriteTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), tags_(owner, level) {
    // Set during construction, so the nested list is already marked as a sprite's timeline before
    // any Read or Write reaches it.
    tags_.SetSpriteTimeline(true);
  }
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Forwards the level to the nested timeline, which CTag::SetVersion cannot reach.
  void SetVersion(uint8_t level) override {
    CTag::SetVersion(level);
    tags_.SetVersion(level);
  }
  uint16_t spriteId = 0;
  // Gives direct access to the sprite's own timeline; the reference is valid only as long as the
  // tag lives.
  CTagsItem& Tags() { return tags_; }
  const CTagsItem& Tags() const { return tags_; }

 private:
  CTagsItem tags_;
};

}  // namespace kv
