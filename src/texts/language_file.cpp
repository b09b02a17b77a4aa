/*
 * Reads translation files into a table and answers text lookups from it. The bytes are joined into
 * UTF-16 units and split at line feeds; each line is parsed by a small cursor class, and its key
 * and value are stored as UTF-8. A bad line does not stop the reading: its number is noted and the
 * next line is tried. Translator then serves a table to several threads, using a shared lock for
 * hits and an exclusive one to add a missing text.
 */
#include "texts/language_file.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <mutex>

namespace kv {

namespace {

constexpr std::string_view kEnglish = "English (Default)";
constexpr char16_t kByteOrderMark = 0xFEFF;

// A cursor over one line. A failed step does not put the position back, so callers give up on the
// line at the first failure. It holds only a view, so the line's text must outlive it.
class LineReader {
 public:
  explicit LineReader(std::u16string_view line) : s_(line) {}

  // White space and comments; false for a comment without its end.
  bool SkipBlanks() {
    while (pos_ < s_.size()) {
      // A carriage return is white space too, which is why lines ending in CR LF parse although
      // the text is split at LF alone.
      if (std::iswspace(static_cast<wint_t>(s_[pos_]))) {
        ++pos_;
      } else if (s_.substr(pos_, 2) == u"/*") {
        const size_t end = s_.find(u"*/", pos_ + 2);
        if (end == std::u16string_view::npos) return false;
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool Take(char16_t c) {
    if (pos_ >= s_.size() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // A quoted string with its escapes; false when it does not start or end.
  bool Quoted(std::u16string& out) {
    if (!Take(u'"')) return false;
    while (pos_ < s_.size()) {
      char16_t c = s_[pos_++];
      if (c == u'"') return true;
      if (c == u'\\') {
        if (pos_ >= s_.size()) return false;
        c = s_[pos_++];
        // Characters other than n, r and t stand for themselves after a backslash; that is how a
        // quote or a backslash gets into a string.
        c = c == u'n' ? u'\n' : c == u'r' ? u'\r' : c == u't' ? u'\t' : c;
      }
      out += c;
    }
    return false;
  }

  bool AtEnd() const { return pos_ == s_.size(); }

 private:
  std::u16string_view s_;
  size_t pos_ = 0;
};

// A line of nothing but white space and whole comments is no mistake.
bool HasText(std::u16string_view line) {
  LineReader r(line);
  // A comment without its end counts as text, so such a line is reported as skipped.
  return !r.SkipBlanks() || !r.AtEnd();
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps past its second half. D83D DE00 gives 10000 + F400 + 200
      // = 1F600 (hexadecimal), written below as the four bytes F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> ParseLanguageLine(std::u16string_view line) {
  LineReader r(line);
  std::u16string key, value;
  // The steps run from left to right and stop at the first that fails, so their order is the
  // grammar of a line. Blanks and comments may stand around each part, but anything else after the
  // value rejects the whole line.
  if (!r.SkipBlanks() || !r.Quoted(key) || !r.SkipBlanks() || !r.Take(u'=') || !r.SkipBlanks() ||
      !r.Quoted(value) || !r.SkipBlanks() || !r.AtEnd() || key.empty())
    return std::nullopt;
  return std::make_pair(Utf16ToUtf8(key), Utf16ToUtf8(value));
}

LanguageFile ParseLanguageBytes(std::string_view bytes) {
  LanguageFile out;
  if (bytes.size() % 2 != 0) {
    out.error = "not UTF-16 text (an odd number of bytes)";
    return out;
  }
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // The low byte comes first, so 41 00 is the letter A. Without the unsigned casts, a byte from 80
  // up could be sign-extended and spoil the other half of the unit.
  for (size_t i = 0; i < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::u16string_view rest(text);
  if (!rest.empty() && rest.front() == kByteOrderMark) rest.remove_prefix(1);
  int number = 0;
  while (!rest.empty()) {
    const size_t lf = rest.find(u'\n');
    // Without a further line feed the count is npos and the view takes all that is left, so a last
    // line with no line end is still read.
    const std::u16string_view line = rest.substr(0, lf);
    rest = lf == std::u16string_view::npos ? std::u16string_view() : rest.substr(lf + 1);
    ++number;
    if (auto entry = ParseLanguageLine(line)) {
      out.table.emplace(std::move(entry->first), std::move(entry->second));
    } else if (HasText(line)) {
      out.skippedLines.push_back(number);
    }
  }
  // A file that is empty or holds only comments gives an empty table without an error; one with
  // text but no usable pair is reported.
  if (out.table.empty() && !out.skippedLines.empty())
    out.error = "no line of it is a \"text\" = \"translation\" pair";
  return out;
}

LanguageFile ReadLanguageFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LanguageFile out;
    out.error = "cannot be opened";
    return out;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ParseLanguageBytes(bytes);
}

std::vector<std::string> BuildLanguageList(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets the error code and ends the loop at once, leaving only the
  // built-in English entry.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The extension is compared exactly, so "X.LNG" is not listed.
    if (it->is_directory(ec) || it->path().extension() != ".lng") continue;
    names.push_back(it->path().stem().string());
  }
  // Sorted before the built-in entry goes in, so that entry stays first whatever the files are
  // called.
  std::sort(names.begin(), names.end());
  names.insert(names.begin(), std::string(kEnglish));
  return names;
}

// Returns a copy, so the result stays valid once the lock is released. A text without a
// translation comes back unchanged and is stored as its own translation; the empty text is
// answered without touching the table.
std::string Translator::Translate(std::string_view english) {
  if (english.empty()) return {};
  const std::string key(english);
  {
    std::shared_lock lock(mutex_);
    if (const auto it = table_.find(key); it != table_.end()) return it->second;
  }
  // The shared lock is released before this one is taken, so another thread may have added the key
  // in between. In that case emplace keeps the existing entry, and that entry is returned.
  std::unique_lock lock(mutex_);
  return table_.emplace(key, key).first->second;
}

}  // namespace kv
