/*
 * Reads and writes a text field whose 16 flags announce which optional parts follow. Colour, font
 * class and initial text are held as owned objects that are null when absent, so their flags need
 * no fields of their own. Read drops those objects and creates them again as the flags demand;
 * Write works the flags out from the objects and values, then emits the parts in the order Read
 * takes them.
 */
#include "core/edit_text.h"

namespace kv {

void CDefineEditTextTag::SetHasTextColor(bool has) {
  if (!has) {
    textColor_.reset();
  } else if (!textColor_) {
    // Created only when missing, so switching on a colour that exists keeps its value.
    textColor_ = std::make_unique<CColorItem>(GetOwner(), GetLevel());
    textColor_->hasAlpha = true;
  }
}

void CDefineEditTextTag::SetHasFontClass(bool has) {
  if (!has) {
    fontClass_.reset();
  } else if (!fontClass_) {
    fontClass_ = std::make_unique<C0TrmStringItem>(GetOwner(), GetLevel());
  }
}

void CDefineEditTextTag::SetHasText(bool has) {
  if (!has) {
    initialText_.reset();
  } else if (!initialText_) {
    initialText_ = std::make_unique<C0TrmStringItem>(GetOwner(), GetLevel());
  }
}

bool CDefineEditTextTag::Read(CSWFStream& s) {
  SetHasTextColor(false);
  SetHasFontClass(false);
  SetHasText(false);
  if (!s.ReadUI16(characterId) || !bounds.Read(s)) return false;
  bool hasText = false, hasTextColor = false, hasMaxLength = false, hasFontClass = false;
  // The order of these pointers is the bit order of the file, and the array in Write must list the
  // same flags in the same order.
  bool* const flags[] = {&hasText,      &wordWrap,  &multiline,    &password,   &readOnly,  &hasTextColor,
                         &hasMaxLength, &hasFont,   &hasFontClass, &autoSize,   &hasLayout, &noSelect,
                         &border,       &wasStatic, &html,         &useOutlines};
  for (bool* f : flags)
    if (!s.ReadFlag(*f)) return false;
  // Cleared first so that parts absent from this tag do not keep values from an earlier Read.
  fontId = fontHeight = maxLength = 0;
  if (hasFont && !s.ReadUI16(fontId)) return false;
  if (hasFontClass) {
    SetHasFontClass(true);
    if (!fontClass_->Read(s)) return false;
  }
  // The height is shared: it is present when either a font id or a font class is.
  if ((hasFont || hasFontClass) && !s.ReadUI16(fontHeight)) return false;
  if (hasTextColor) {
    SetHasTextColor(true);
    textColor_->hasAlpha = true;
    if (!textColor_->Read(s)) return false;
  }
  if (hasMaxLength && !s.ReadUI16(maxLength)) return false;
  if (hasLayout) {
    if (!s.ReadUI8(align) || !s.ReadUI16(leftMargin) || !s.ReadUI16(rightMargin) || !s.ReadSI16(indent) ||
        !s.ReadSI16(leading))
      return false;
  }
  if (!variableName.Read(s)) return false;
  if (hasText) {
    SetHasText(true);
    if (!initialText_->Read(s)) return false;
    // An empty initial text is the same as none.
    if (initialText_->IsEmpty()) SetHasText(false);
  }
  return true;
}

bool CDefineEditTextTag::Write(CSWFStream& s) {
  // A font id of 0 counts as no font even with hasFont set; without a font class the height is
  // then left out too.
  const bool font = WritesFont();
  const bool hasMaxLength = maxLength != 0;
  bool ok = s.WriteUI16(characterId);
  ok = bounds.Write(s) && ok;
  const bool flags[] = {WritesText(), wordWrap,  multiline,
                        password,     readOnly,  static_cast<bool>(textColor_),
                        hasMaxLength, font,      static_cast<bool>(fontClass_),
                        autoSize,     hasLayout, noSelect,
                        border,       wasStatic, html,
                        useOutlines};
  for (const bool f : flags) ok = s.WriteFlag(f) && ok;
  if (font) ok = s.WriteUI16(fontId) && ok;
  if (fontClass_) ok = fontClass_->Write(s) && ok;
  if (font || fontClass_) ok = s.WriteUI16(fontHeight) && ok;
  if (textColor_) {
    // Callers can reach the colour through GetTextColor, so the alpha form is set again before
    // writing.
    textColor_->hasAlpha = true;
    ok = textColor_->Write(s) && ok;
  }
  if (hasMaxLength) ok = s.WriteUI16(maxLength) && ok;
  if (hasLayout) {
    ok = s.WriteUI8(align) && ok;
    ok = s.WriteUI16(leftMargin) && ok;
    ok = s.WriteUI16(rightMargin) && ok;
    ok = s.WriteSI16(indent) && ok;
    ok = s.WriteSI16(leading) && ok;
  }
  ok = variableName.Write(s) && ok;
  // Uses the same test as the flag above, so a text object that exists but is empty leaves neither
  // flag nor bytes.
  if (WritesText()) ok = initialText_->Write(s) && ok;
  return ok;
}

}  // namespace kv
