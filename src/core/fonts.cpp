#include "core/fonts.h"

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

// Offsets of DefineFont and of narrow DefineFont2/3 tables are UI16.
constexpr uint32_t kMaxNarrowOffset = 0xFFFF;
// A glyph that the writer meets as an empty slot: the header byte of an empty outline.
constexpr uint8_t kEmptyGlyph = 0x00;
// Glyphs that share their data are each read from it; hostile tables that point
// thousands of glyphs at one large outline must not multiply the work without end.
constexpr uint64_t kSharedGlyphBudgetFactor = 8;
constexpr uint64_t kSharedGlyphBudgetFloor = 65536;

bool HasFontClass(int id) {
  return id == kClassDefineFontTag || id == kClassDefineFont2Tag || id == kClassDefineFont3Tag;
}

// How well the layout of a font without glyphs (metrics, no advances or bounds,
// then perhaps the kerning table) fills `rest` exactly: 2 with a kerning table,
// 1 with the metrics alone, 0 not at all.
int EmptyLayoutFit(std::span<const uint8_t> rest, bool wideCodes) {
  constexpr size_t kMetrics = 6;
  if (rest.size() < kMetrics) return 0;
  if (rest.size() == kMetrics) return 1;
  if (rest.size() < kMetrics + 2) return 0;
  const size_t pairs = rest[kMetrics] | (size_t{rest[kMetrics + 1]} << 8);
  return rest.size() == kMetrics + 2 + pairs * (wideCodes ? 6 : 4) ? 2 : 0;
}

}  // namespace

// The code-table offset of a font without glyphs may be missing; with a layout
// after it, the reading that fills the tag exactly (kerning table included
// first) decides, else an offset is read when there is room for one.
bool HasEmptyCodeOffset(std::span<const uint8_t> rest, size_t offsetSize, bool hasLayout, bool wideCodes) {
  if (rest.size() < offsetSize) return false;
  if (!hasLayout) return true;
  const int with = EmptyLayoutFit(rest.subspan(offsetSize), wideCodes);
  const int without = EmptyLayoutFit(rest, wideCodes);
  if (with != without) return with > without;
  return with > 0 || rest.size() >= offsetSize + 6;
}

CDefineFontTag* AsFontTag(CSWFObject* p) {
  return (p != nullptr && HasFontClass(p->GetClassId())) ? static_cast<CDefineFontTag*>(p) : nullptr;
}

const CDefineFontTag* AsFontTag(const CSWFObject* p) {
  return (p != nullptr && HasFontClass(p->GetClassId())) ? static_cast<const CDefineFontTag*>(p) : nullptr;
}

// --- glyph table -------------------------------------------------------------

bool CGlyphShapeTableItem::ReadAt(CSWFStream& body, uint32_t tableStart, std::span<const uint32_t> offsets,
                                  uint32_t limit) {
  Clear();
  dataOrder_.clear();
  blankHeaders_.assign(offsets.size(), 0);
  const uint64_t bodyEnd = body.GetSize();
  // Where any glyph may end: the other glyphs' starts, the limit, the end of the body.
  std::vector<uint64_t> starts;
  starts.reserve(offsets.size() + 1);
  for (const uint32_t o : offsets) starts.push_back(tableStart + uint64_t{o});
  starts.push_back(tableStart + uint64_t{limit});
  std::sort(starts.begin(), starts.end());

  const uint64_t budget = kSharedGlyphBudgetFactor * bodyEnd + kSharedGlyphBudgetFloor;
  uint64_t spent = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint64_t start = tableStart + uint64_t{offsets[i]};
    if (start > bodyEnd) {
      Report(&body, kMsgReadDataMoreThanFile, static_cast<int>(i), kSeverityError,
             " Glyph offset past the end of the font");
      return false;
    }
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    const uint64_t end = std::min(next != starts.end() ? *next : bodyEnd, bodyEnd);
    spent += end - start;
    if (spent > budget) {
      Report(&body, kMsgReadDataMoreThanFile, static_cast<int>(i), kSeverityError,
             " Glyphs share more data than the font holds");
      return false;
    }
    std::unique_ptr<CSWFObject> e = CreateElement(kClassShapeItem, &body);
    if (!e) return false;
    auto* glyph = static_cast<CShapeItem*>(e.get());
    if (end == start) {
      // No data at all: an empty outline.
      glyph->SetHasEndRecord(false);
      Append(std::move(e));
      continue;
    }
    CSWFStream slice;
    slice.SetSink(body.GetSink());
    slice.Attach(body.Data() + start, static_cast<uint32_t>(end - start));
    const bool ok = ReadElement(slice, *e);
    if (ok && glyph->Count() == 0) blankHeaders_[i] = body.Data()[start];
    Append(std::move(e));
    if (!ok) return false;
  }

  std::vector<uint32_t> order(offsets.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return offsets[a] < offsets[b]; });
  if (!std::is_sorted(offsets.begin(), offsets.end())) dataOrder_ = std::move(order);
  return true;
}

bool CGlyphShapeTableItem::WriteAll(CSWFStream& data, std::vector<uint32_t>& offsets) {
  const auto n = static_cast<uint32_t>(Count());
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  if (dataOrder_.size() == n) {
    // Keep the order of the data as read while it still fits the glyphs.
    std::vector<uint32_t> sorted = dataOrder_;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == order) order = dataOrder_;
  }
  offsets.assign(n, 0);
  for (const uint32_t i : order) {
    offsets[i] = data.Tell();
    auto* glyph = As<CShapeItem>(Get(static_cast<int>(i)));
    bool ok = true;
    if (glyph == nullptr) {
      ok = data.WriteUI8(kEmptyGlyph);
    } else if (glyph->Count() == 0 && glyph->HasEndRecord() && blankHeaders_.size() == n) {
      // A blank outline: its widths as read, then the end record.
      ok = data.WriteUI8(blankHeaders_[i]) && data.WriteUI8(0);
    } else {
      ok = WriteElement(data, *glyph);
    }
    if (!ok) return false;
    data.Align();
  }
  return true;
}

// --- DefineFont ----------------------------------------------------------------

bool CDefineFontTag::ReadOffsets(CSWFStream& s, size_t n, bool wide, std::vector<uint32_t>& offsets) {
  offsets.clear();
  if (static_cast<uint64_t>(n) * (wide ? 4 : 2) > static_cast<uint64_t>(std::max(s.Remaining(), 0))) {
    Report(&s, kMsgReadDataMoreThanFile, static_cast<int>(n), kSeverityError,
           " Offset table past the end of the font");
    return false;
  }
  offsets.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = 0;
    if (wide) {
      if (!s.ReadUI32(v)) return false;
    } else {
      uint16_t w = 0;
      if (!s.ReadUI16(w)) return false;
      v = w;
    }
    offsets.push_back(v);
  }
  return true;
}

bool CDefineFontTag::Read(CSWFStream& s) {
  glyphs.Clear();
  offsetTableAbsent_ = false;
  if (!s.ReadUI16(fontId)) return false;
  const uint32_t tableStart = s.Tell();
  if (s.Remaining() < 2) {
    offsetTableAbsent_ = true;
    return true;
  }
  uint16_t first = 0;
  s.ReadUI16(first);
  // The first offset is also the size of the table: no glyph below 2.
  if (first / 2 == 0) return true;
  s.Seek(tableStart);
  std::vector<uint32_t> offsets;
  if (!ReadOffsets(s, first / 2, false, offsets)) return false;
  if (!glyphs.ReadAt(s, tableStart, offsets, s.GetSize() - tableStart)) return false;
  s.Seek(s.GetSize());
  return true;
}

bool CDefineFontTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(fontId);
  const int n = glyphs.Count();
  if (n == 0) {
    if (!offsetTableAbsent_) ok = s.WriteUI16(0) && ok;
    return ok;
  }
  CSWFStream data;
  data.SetSink(s.GetSink());
  std::vector<uint32_t> offsets;
  if (!glyphs.WriteAll(data, offsets)) return false;
  const uint32_t tableSize = 2u * static_cast<uint32_t>(n);
  if (uint64_t{tableSize} + *std::max_element(offsets.begin(), offsets.end()) > kMaxNarrowOffset) {
    Report(&s, kMsgCantWrite, n, kSeverityError, " Glyphs too large for 16-bit offsets");
    return false;
  }
  for (const uint32_t o : offsets) ok = s.WriteUI16(static_cast<uint16_t>(tableSize + o)) && ok;
  return s.WriteBytes(data.Data(), data.GetSize()) && ok;
}

// --- DefineFont2, DefineFont3 ------------------------------------------------------

bool CDefineFont2Tag::Read(CSWFStream& s) {
  glyphs.Clear();
  codeTable.SetBytes({});
  advances.SetBytes({});
  bounds.Clear();
  kerning.Clear();
  tail_ = LayoutTail::kComplete;
  emptyOffsetRead_ = false;
  emptyCodeOffset_.reset();
  trailing_.clear();

  uint8_t flags = 0;
  uint16_t n = 0;
  if (!s.ReadUI16(fontId) || !s.ReadUI8(flags) || !s.ReadUI8(languageCode) || !name.Read(s) || !s.ReadUI16(n))
    return false;
  hasLayout = (flags & 0x80) != 0;
  shiftJIS = (flags & 0x40) != 0;
  smallText = (flags & 0x20) != 0;
  ansi = (flags & 0x10) != 0;
  const bool wideOffsets = (flags & 0x08) != 0;
  SetWideCodes((flags & 0x04) != 0);
  italic = (flags & 0x02) != 0;
  bold = (flags & 0x01) != 0;
  const uint8_t version = MovieVersion();
  if (languageCode != 0 && version != 0 && version <= 5)
    Report(&s, kMsgInvalidParameter, languageCode, kSeverityHint, "Language code");

  const uint32_t tableStart = s.Tell();
  const int32_t offsetSize = wideOffsets ? 4 : 2;
  if (n == 0) {
    // Fonts without glyphs often stop here, or keep only the code-table offset.
    emptyOffsetRead_ = true;
    const std::span<const uint8_t> rest(s.Data() + s.Tell(), static_cast<size_t>(std::max(s.Remaining(), 0)));
    if (HasEmptyCodeOffset(rest, static_cast<size_t>(offsetSize), hasLayout, IsWideCodes())) {
      std::vector<uint32_t> offset;
      if (!ReadOffsets(s, 1, wideOffsets, offset)) return false;
      emptyCodeOffset_ = offset[0];
    }
  } else {
    std::vector<uint32_t> offsets;
    if (!ReadOffsets(s, size_t{n} + 1, wideOffsets, offsets)) return false;
    const uint32_t codeOffset = offsets.back();
    offsets.pop_back();
    if (!glyphs.ReadAt(s, tableStart, offsets, codeOffset)) return false;
    if (uint64_t{tableStart} + codeOffset > s.GetSize()) {
      Report(&s, kMsgReadDataMoreThanFile, static_cast<int>(codeOffset), kSeverityError,
             " Code table past the end of the font");
      return false;
    }
    s.Seek(tableStart + codeOffset);
    codeTable.ReadEntries(s, n);
  }
  if (!hasLayout) return KeepTrailing(s);

  if (!s.ReadUI16(ascent) || !s.ReadUI16(descent) || !s.ReadSI16(leading)) return false;
  advances.ReadEntries(s, n);
  if (s.Remaining() <= 0) {
    tail_ = LayoutTail::kNoBounds;
    Report(&s, kMsgFontBoundsAbsent, 0, kSeverityWarning, "The rest of data is too short");
    return s.Shortfall() == 0;
  }
  bounds.SetDefinedCount(n);
  if (!bounds.Read(s)) return false;
  if (s.Remaining() <= 0) {
    tail_ = LayoutTail::kNoKerning;
    return s.Shortfall() == 0;
  }
  return kerning.Read(s) && KeepTrailing(s);
}

bool CDefineFont2Tag::KeepTrailing(CSWFStream& s) {
  const int32_t rest = s.Remaining();
  if (rest <= 0) return true;
  trailing_.assign(s.Data() + s.Tell(), s.Data() + s.Tell() + rest);
  s.Seek(s.GetSize());
  return true;
}

bool CDefineFont2Tag::Write(CSWFStream& s) {
  const int n = glyphs.Count();
  if (n > 0xFFFF) {
    Report(&s, kMsgCantWrite, n, kSeverityError, " More glyphs than a font holds");
    return false;
  }
  CSWFStream data;
  data.SetSink(s.GetSink());
  std::vector<uint32_t> offsets;
  if (!glyphs.WriteAll(data, offsets)) return false;

  // Offsets count from the start of the table, which holds n + 1 of them.
  bool writeOffsets = true;
  uint64_t codeOffset = 0;
  uint32_t tableSize = 0;
  if (n == 0 && emptyOffsetRead_) {
    writeOffsets = emptyCodeOffset_.has_value();
    codeOffset = emptyCodeOffset_.value_or(0);
    wroteWideOffsets_ = codeOffset > kMaxNarrowOffset;
  } else {
    tableSize = 2u * (static_cast<uint32_t>(n) + 1);
    wroteWideOffsets_ = uint64_t{tableSize} + data.GetSize() > kMaxNarrowOffset;
    if (wroteWideOffsets_) tableSize *= 2;
    codeOffset = uint64_t{tableSize} + data.GetSize();
  }

  const uint8_t flags = static_cast<uint8_t>(
      (hasLayout ? 0x80 : 0) | (shiftJIS ? 0x40 : 0) | (smallText ? 0x20 : 0) | (ansi ? 0x10 : 0) |
      (wroteWideOffsets_ ? 0x08 : 0) | (IsWideCodes() ? 0x04 : 0) | (italic ? 0x02 : 0) | (bold ? 0x01 : 0));
  bool ok = s.WriteUI16(fontId);
  ok = s.WriteUI8(flags) && ok;
  ok = s.WriteUI8(languageCode) && ok;
  ok = name.Write(s) && ok;
  ok = s.WriteUI16(static_cast<uint16_t>(n)) && ok;
  auto writeOffset = [&](uint64_t v) {
    return wroteWideOffsets_ ? s.WriteUI32(static_cast<uint32_t>(v)) : s.WriteUI16(static_cast<uint16_t>(v));
  };
  for (const uint32_t o : offsets) ok = writeOffset(uint64_t{tableSize} + o) && ok;
  if (writeOffsets) ok = writeOffset(codeOffset) && ok;
  ok = s.WriteBytes(data.Data(), data.GetSize()) && ok;
  codeTable.ResizeEntries(n);
  ok = codeTable.Write(s) && ok;
  if (!hasLayout) return WriteTrailing(s) && ok;

  ok = s.WriteUI16(ascent) && ok;
  ok = s.WriteUI16(descent) && ok;
  ok = s.WriteSI16(leading) && ok;
  advances.ResizeEntries(n);
  ok = advances.Write(s) && ok;
  // A tail the data did not have stays away while nothing would go into it.
  if (tail_ == LayoutTail::kNoBounds && bounds.Count() == 0 && kerning.Count() == 0) return ok;
  bounds.ResizeRects(n);
  ok = bounds.Write(s) && ok;
  if (tail_ == LayoutTail::kNoKerning && kerning.Count() == 0) return ok;
  kerning.SetWideCodes(IsWideCodes());
  ok = kerning.Write(s) && ok;
  return WriteTrailing(s) && ok;
}

bool CDefineFont2Tag::WriteTrailing(CSWFStream& s) {
  return trailing_.empty() || s.WriteBytes(trailing_.data(), static_cast<uint32_t>(trailing_.size()));
}

}  // namespace kv
