// src/texts, what both front ends show: the interface languages, the texts of the
// run's error codes, and the program's version.
//
// Interface languages: the .lng files (UTF-16LE lines of "key" = "value" with
// /* comments */) and the lookup every shown text passes through.
#pragma once

#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

// English text → translated text, both UTF-8.
using LanguageTable = std::unordered_map<std::string, std::string>;

// One line (without its LF) as UTF-16 units: the key and the value, or nothing
// when the line does not parse or its key is empty.
std::optional<std::pair<std::string, std::string>> ParseLanguageLine(std::u16string_view line);

struct LanguageFile {
  LanguageTable table;
  std::vector<int> skippedLines;  // 1-based numbers of lines with text that did not parse
  std::string error;              // why the file could not be used; empty when it could
};

// Reads UTF-16LE text (a leading byte-order mark is skipped); the first line for a key wins.
LanguageFile ParseLanguageBytes(std::string_view bytes);
LanguageFile ReadLanguageFile(const std::filesystem::path& file);

// "English (Default)" followed by the name of every *.lng file of `folder`, by name.
std::vector<std::string> BuildLanguageList(const std::filesystem::path& folder);

// The lookup. Safe to call from any thread: the run, the search and the server
// all translate, and a missing text is added to the table.
class Translator {
 public:
  explicit Translator(LanguageTable table = {}) : table_(std::move(table)) {}
  std::string Translate(std::string_view english);

 private:
  std::shared_mutex mutex_;
  LanguageTable table_;
};

// UTF-16 units → UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kv
