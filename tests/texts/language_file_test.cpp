/*
 * Checks the language file reader from the smallest unit up: one line, then a whole UTF-16 byte
 * buffer, then a path on disk, and last the translator that looks texts up in a table. Whole-file
 * tests feed raw bytes, so Utf16Bytes turns UTF-16 literals into them. A refused input shows
 * itself by a non-empty error, while an accepted one may still list bad lines in skippedLines.
 */
#include "texts/language_file.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv {
namespace {

// Low byte first, so the result is little-endian on any host: U+FEFF becomes FF FE. Surrogate
// pairs pass through as two units.
std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST(LanguageFileTest, ReadsLinesOfQuotedPairs) {
  struct Case {
    const char* what;
    std::u16string line;
    // nullopt stands for blank lines and malformed ones alike; the line parser does not tell them
    // apart.
    std::optional<std::pair<std::string, std::string>> entry;
  };
  using P = std::pair<std::string, std::string>;
  // Each row is escaped twice, once for C++ and once for the format. The row with the backslash
  // before the closing quote holds two backslashes in the file, which pair up, so the quote after
  // them still ends the key.
  const Case cases[] = {
      {"plain", u"\"Ready\" = \"Bereit\"", P{"Ready", "Bereit"}},
      {"no spaces", u"\"Ready\"=\"Bereit\"", P{"Ready", "Bereit"}},
      {"comments everywhere", u" /*a*/\"Ready\"/*b*/ = /*c*/ \"Bereit\" /* trailing */",
       P{"Ready", "Bereit"}},
      {"CR before LF is white space", u"\"Ready\" = \"Bereit\"\r", P{"Ready", "Bereit"}},
      {"tabs", u"\t\"Ready\"\t=\t\"Bereit\"\t", P{"Ready", "Bereit"}},
      {"escaped quote", u"\"Say \\\"hi\\\"\" = \"Sag \\\"hallo\\\"\"", P{"Say \"hi\"", "Sag \"hallo\""}},
      {"n r t escapes", u"\"a\\nb\\rc\\td\" = \"x\"", P{"a\nb\rc\td", "x"}},
      {"other escapes are literal", u"\"a\\\\b\\q\" = \"x\"", P{"a\\bq", "x"}},
      {"backslash before the closing quote", u"\"a\\\\\" = \"x\"", P{"a\\", "x"}},
      {"an asterisk key is a key", u"\"*Stop\" = \"Halt\"", P{"*Stop", "Halt"}},
      {"empty value", u"\"Other\" = \"\"", P{"Other", ""}},
      {"non-Latin value", u"\"Ready\" = \"\u0413\u043E\u0442\u043E\u0432\u043E \U0001F600\"",
       P{"Ready", "\xD0\x93\xD0\xBE\xD1\x82\xD0\xBE\xD0\xB2\xD0\xBE \xF0\x9F\x98\x80"}},
      {"empty line", u"", std::nullopt},
      {"only a comment", u"/* nothing */", std::nullopt},
      {"unterminated comment", u"\"Ready\" = \"Bereit\" /* open", std::nullopt},
      {"unterminated string", u"\"Ready\" = \"Bereit", std::nullopt},
      {"no equals sign", u"\"Ready\" \"Bereit\"", std::nullopt},
      {"empty key", u"\"\" = \"x\"", std::nullopt},
      {"unquoted key", u"Ready = \"Bereit\"", std::nullopt},
      {"text after the value", u"\"Ready\" = \"Bereit\" x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLanguageLine(c.line), c.entry) << c.what;
}

TEST(LanguageFileTest, FileSkipsTheByteOrderMarkKeepsTheFirstDuplicateAndCountsBadLines) {
  const std::string bytes = Utf16Bytes(
      u"\uFEFF\"Stop\" = \"Halt\"\r\n"
      u"\"Stop\" = \"Anhalten\"\r\n"
      u"\r\n"
      u"broken line\r\n"
      u"\"Ready\" = \"Bereit\"");
  const LanguageFile f = ParseLanguageBytes(bytes);
  EXPECT_TRUE(f.error.empty());
  EXPECT_EQ(f.table.size(), 2u);
  EXPECT_EQ(f.table.at("Stop"), "Halt");
  EXPECT_EQ(f.table.at("Ready"), "Bereit");
  // Line numbers start at 1 and count the blank third line, which is not itself reported as
  // skipped.
  EXPECT_EQ(f.skippedLines, std::vector<int>{4});
}

TEST(LanguageFileTest, DamagedFilesAreRefusedWithAReason) {
  EXPECT_FALSE(ParseLanguageBytes("abc").error.empty());  // odd length: not UTF-16
  // UTF-8 text read as UTF-16 gives no pair at all.
  EXPECT_FALSE(ParseLanguageBytes("\"Ready\" = \"Bereit\"\n\"Stop\" = \"x\"\n").error.empty());
  EXPECT_FALSE(ReadLanguageFile("/nonexistent/Deutsch.lng").error.empty());
  // No bytes at all is a valid empty file, unlike text that yields no pair.
  EXPECT_TRUE(ParseLanguageBytes("").error.empty());
}

TEST(LanguageFileTest, TranslateFallsBackToEnglishAndIsSafeFromManyThreads) {
  Translator t(LanguageTable{{"Stop", "Halt"}});
  EXPECT_EQ(t.Translate(""), "");
  EXPECT_EQ(t.Translate("Stop"), "Halt");
  EXPECT_EQ(t.Translate("Ready"), "Ready");
  std::vector<std::thread> threads;
  // The workers count mismatches here and the check is made once, after the joins.
  std::atomic<int> wrong{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 2000; ++n) {
        // 7 and 300 share no factor, so each thread passes through all 300 keys in its 2000
        // rounds. The offset i makes threads meet on the same keys at different times: key 7 is
        // thread 7's first and thread 0's second.
        const std::string key = "text " + std::to_string((n * 7 + i) % 300);
        if (t.Translate(key) != key || t.Translate("Stop") != "Halt") ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kv
