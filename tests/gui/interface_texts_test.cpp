/*
 * Checks that the list from InterfaceTexts, the German language file and the pages' sources agree.
 * The pages' texts are found by small scanners: ScriptTexts reads the literals in T( and EN( calls
 * with ScriptLiteral, and PageTexts reads the data attributes with AttributeText. Both turn
 * escapes into the UTF-8 text that the program compares. A last test runs the scanners on short
 * samples.
 */
#include "gui/interface_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "texts/language_file.h"

namespace kv {
namespace {

const std::filesystem::path kSource = KELVARA_SOURCE_DIR;

// A language file is complete when it translates every text of the pages and the server.
TEST(LanguageFileTest, TheShippedGermanFileTranslatesEveryInterfaceText) {
  const auto folder = kSource / "resources" / "localizations";
  EXPECT_EQ(BuildLanguageList(folder), (std::vector<std::string>{"English (Default)", "Deutsch"}));
  const LanguageFile f = ReadLanguageFile(folder / "Deutsch.lng");
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_TRUE(f.skippedLines.empty());
  // Runs from the list to the file: a text added to InterfaceTexts fails here until the German
  // file has it too.
  for (const auto text : InterfaceTexts()) EXPECT_TRUE(f.table.contains(std::string(text))) << text;
}

// The UTF-8 of code point `c`.
void AppendUtf8(std::string& out, uint32_t c) {
  // The lead byte holds the top bits and each following byte six more. U+00FC becomes C3 BC, and
  // U+2192 becomes E2 86 92.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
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

// The string literal at `at` (its opening quote), unescaped; `end` is set past
// its closing quote. Nothing for a template literal with a substitution.
std::optional<std::string> ScriptLiteral(std::string_view code, size_t at, size_t& end) {
  const char quote = code[at];
  std::string out;
  for (size_t i = at + 1; i < code.size(); ++i) {
    const char c = code[i];
    if (c == quote) {
      end = i + 1;
      return out;
    }
    // The text of such a template is known only at run time, so it can't be looked up in a fixed
    // list.
    if (quote == '`' && c == '$' && i + 1 < code.size() && code[i + 1] == '{') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // Steps onto the character after the backslash, so an escaped quote is added as text and does
    // not end the literal.
    const char e = code[++i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'u') {
      const bool braced = code[i + 1] == '{';
      const size_t from = i + (braced ? 2 : 1);
      const size_t len = braced ? code.find('}', from) - from : 4;
      AppendUtf8(out, static_cast<uint32_t>(std::stoul(std::string(code.substr(from, len)), nullptr, 16)));
      // Leaves i on the last character of the escape, the fourth digit or the closing brace,
      // because the loop's own step then moves past it.
      i = from + len - (braced ? 0 : 1);
    } else {
      out += e;
    }
  }
  // The code ended before the closing quote, so there is no text and end is left as it was.
  return std::nullopt;
}

// The texts of a script: the literal argument of every T( and EN( call.
std::set<std::string> ScriptTexts(std::string_view code) {
  std::set<std::string> out;
  for (const std::string_view call : {"T(", "EN("}) {
    for (size_t at = code.find(call); at != std::string_view::npos; at = code.find(call, at + 1)) {
      // Skips longer names and member calls that merely end in the same letters, such as xT( or
      // a.T(.
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) != 0 || code[at - 1] == '_' ||
                     code[at - 1] == '.'))
        continue;
      size_t q = at + call.size();
      while (q < code.size() && std::isspace(static_cast<unsigned char>(code[q])) != 0) ++q;
      // A call with a variable, such as T(name), has no text to read here.
      if (q >= code.size() || (code[q] != '\'' && code[q] != '"' && code[q] != '`')) continue;
      size_t end = 0;
      const auto text = ScriptLiteral(code, q, end);
      while (end < code.size() && std::isspace(static_cast<unsigned char>(code[end])) != 0) ++end;
      // The closing parenthesis must come right after the literal; in T('a' + b) the literal is
      // only a part of the text and is not taken.
      if (text && end < code.size() && code[end] == ')') out.insert(*text);
    }
  }
  return out;
}

// The value of an HTML attribute with its character references resolved.
std::string AttributeText(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t semi = raw.find(';', i);
    // An ampersand with no semicolon anywhere after it can't be a reference and is kept as it
    // stands.
    if (raw[i] != '&' || semi == std::string_view::npos) {
      out += raw[i];
      continue;
    }
    // The part between the ampersand and the semicolon: "&#13;" gives "#13", read as decimal,
    // while "&#x0D;" would be read as hex.
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref.starts_with('#'))
      AppendUtf8(out, static_cast<uint32_t>(ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X')
                                                ? std::stoul(std::string(ref.substr(2)), nullptr, 16)
                                                : std::stoul(std::string(ref.substr(1)))));
    else if (ref == "quot")
      out += '"';
    else if (ref == "amp")
      out += '&';
    else if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "apos")
      out += '\'';
    // Continues after the semicolon, so the reference's own characters are not copied as well.
    i = semi;
  }
  return out;
}

// The texts of a page: the attributes the page translates when it starts.
std::set<std::string> PageTexts(std::string_view html) {
  std::set<std::string> out;
  // The names include the opening quote, so the value begins right behind the match and runs to
  // the next quote; a quote inside it has to be written as &quot;.
  for (const std::string_view name : {"data-text=\"", "data-title=\"", "data-cue=\"", "data-label=\""}) {
    for (size_t at = html.find(name); at != std::string_view::npos; at = html.find(name, at + 1)) {
      const size_t from = at + name.size();
      out.insert(AttributeText(html.substr(from, html.find('"', from) - from)));
    }
  }
  return out;
}

std::string ReadText(const std::filesystem::path& file) {
  // Binary mode keeps line ends as they are in the file.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LanguageFileTest, EveryTextOfThePagesIsAnInterfaceText) {
  const auto all = InterfaceTexts();
  const std::set<std::string> known(all.begin(), all.end());
  size_t found = 0;
  // Looks at the files directly in web, not in folders below it.
  for (const auto& entry : std::filesystem::directory_iterator(kSource / "web")) {
    const auto ext = entry.path().extension();
    if (ext != ".js" && ext != ".html") continue;
    const std::string code = ReadText(entry.path());
    for (const auto& text : ext == ".js" ? ScriptTexts(code) : PageTexts(code)) {
      // Counts a text once for each file it occurs in, since the sets are made per file.
      ++found;
      EXPECT_TRUE(known.contains(text)) << entry.path().filename() << ": \"" << text << "\"";
    }
  }
  // The scan finds the pages' texts at all (a broken scan would pass on nothing).
  EXPECT_GT(found, 100U);
}

TEST(LanguageFileTest, TheScanReadsLiteralsAndAttributes) {
  EXPECT_EQ(ScriptTexts(R"(T('it\'s') + EN("a\u2192b") + T(`x`) + T(name) + xT('no') + T(`a${b}`))"),
            (std::set<std::string>{"it's", "a\u2192b", "x"}));
  EXPECT_EQ(PageTexts(R"(<p data-text="a&#13;&#10;b &quot;c&quot;" data-title="d &amp; e">)"),
            (std::set<std::string>{"a\r\nb \"c\"", "d & e"}));
}

}  // namespace
}  // namespace kv
