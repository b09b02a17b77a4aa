// DefineEditText: a text field. The presence flags of the optional fields are
// derived from the fields when writing.
#pragma once

#include <cstdint>

#include "core/color_item.h"
#include "core/rect_item.h"
#include "core/strings.h"

namespace kv {

class CDefineEditTextTag : public CTag {
  KV_CLASS(CDefineEditTextTag, kClassDefineEditTextTag)
 public:
  explicit CDefineEditTextTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), bounds(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  // The text colour is always RGBA; null when the field has none.
  CColorItem* GetTextColor() const { return textColor_.get(); }
  void SetHasTextColor(bool has);
  C0TrmStringItem* GetFontClass() const { return fontClass_.get(); }
  void SetHasFontClass(bool has);
  C0TrmStringItem* GetInitialText() const { return initialText_.get(); }
  void SetHasText(bool has);

  // What the writer will put in the flags.
  bool WritesFont() const { return hasFont && fontId != 0; }
  bool WritesText() const { return initialText_ && !initialText_->IsEmpty(); }

  uint16_t characterId = 0;
  CRectItem bounds;
  bool wordWrap = false;
  bool multiline = false;
  bool password = false;
  bool readOnly = false;
  bool hasFont = false;
  bool autoSize = false;
  bool hasLayout = false;
  bool noSelect = false;
  bool border = false;
  bool wasStatic = false;
  bool html = false;
  bool useOutlines = false;
  uint16_t fontId = 0;
  uint16_t fontHeight = 0;
  // 0 means no limit: the field is written only when it is not 0.
  uint16_t maxLength = 0;
  uint8_t align = 0;
  uint16_t leftMargin = 0;
  uint16_t rightMargin = 0;
  // Signed in real movies (negative leading tightens the lines).
  int16_t indent = 0;
  int16_t leading = 0;
  C0TrmStringItem variableName;

 private:
  Owned<CColorItem> textColor_;
  Owned<C0TrmStringItem> fontClass_;
  Owned<C0TrmStringItem> initialText_;
};

}  // namespace kv
