#include "gui/interface_texts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "texts/language_file.h"

namespace kv {
namespace {

// A language file is complete when it translates every text of the pages and the server.
TEST(LanguageFileTest, TheShippedGermanFileTranslatesEveryInterfaceText) {
  const auto folder = std::filesystem::path(KELVARA_SOURCE_DIR) / "resources" / "localizations";
  EXPECT_EQ(BuildLanguageList(folder), (std::vector<std::string>{"English (Default)", "Deutsch"}));
  const LanguageFile f = ReadLanguageFile(folder / "Deutsch.lng");
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_TRUE(f.skippedLines.empty());
  for (const auto text : InterfaceTexts()) EXPECT_TRUE(f.table.contains(std::string(text))) << text;
}

}  // namespace
}  // namespace kv
