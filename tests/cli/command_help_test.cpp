// The command line explains itself: every command's help names every option its
// parser accepts (walked from the parser's own table, so an option added without
// help fails here), the man page and the bash completion know them too, and
// --version names the libraries the program runs with.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/scratch_dir.h"
#include "cli/command_syntax.h"
#include "support/command_run.h"

namespace kv {
namespace {

// The man page writes every hyphen of an option as "\-".
std::string ManPageText() {
  const std::string raw = test::ReadText(std::filesystem::path(KELVARA_SOURCE_DIR) / "docs" / "kelvara.1");
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only the backslash is dropped; the hyphen is copied on the next pass, so "\-\-json" becomes
    // "--json". The bound check keeps a backslash at the very end from reading past the text.
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '-') continue;
    text += raw[i];
  }
  return text;
}

// A substring test. An empty word is found in any text, which is why help texts are checked for
// being empty and empty aliases are passed over before they get here.
bool Names(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

TEST(CommandHelp, EveryCommandExplainsEveryOptionItsParserAccepts) {
  const std::string manPage = ManPageText();
  const std::string completion =
      test::ReadText(std::filesystem::path(KELVARA_SOURCE_DIR) / "scripts" / "completion" / "kelvara");
  // Stops at an empty text instead of failing once for each command and option.
  ASSERT_FALSE(manPage.empty());
  ASSERT_FALSE(completion.empty());
  test::ScratchDir home;
  for (const CommandSyntax& command : CommandSyntaxes()) {
    const std::string name(command.name);
    SCOPED_TRACE(name);
    EXPECT_FALSE(command.summary.empty());
    EXPECT_FALSE(command.example.empty());
    EXPECT_TRUE(Names(manPage, name));
    EXPECT_TRUE(Names(completion, name));
    // Three ways to ask for the same help; each has to pass all the checks below.
    const std::vector<std::vector<std::string>> asks = {{"help", name}, {name, "--help"}, {name, "-h"}};
    for (const auto& args : asks) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      const test::Result r = test::Kelvara(home.Path(), args);
      EXPECT_EQ(r.status, 0) << r.err;
      // rfind with position 0 can only match at the start, so this tests for a prefix.
      EXPECT_EQ(r.out.rfind("usage: kelvara " + name, 0), 0u) << r.out;
      EXPECT_TRUE(Names(r.out, "example:\n  kelvara " + name)) << r.out;
      for (const OptionSyntax& option : command.options) {
        SCOPED_TRACE(std::string(option.name));
        EXPECT_FALSE(option.help.empty());
        EXPECT_TRUE(Names(r.out, option.name)) << r.out;
        if (!option.alias.empty()) {
          EXPECT_TRUE(Names(r.out, option.alias)) << r.out;
        }
        // Only the first line of the help text is compared. Without a newline find returns npos,
        // and substr then takes the whole text.
        EXPECT_TRUE(Names(r.out, option.help.substr(0, option.help.find('\n')))) << r.out;
      }
    }
    for (const OptionSyntax& option : command.options) {
      SCOPED_TRACE(std::string(option.name));
      // The man page and the completion do not depend on how help was asked for, so they are
      // checked once per command, outside the loop over asks.
      EXPECT_TRUE(Names(manPage, option.name));
      EXPECT_TRUE(Names(completion, option.name));
      if (!option.alias.empty()) {
        EXPECT_TRUE(Names(completion, option.alias));
      }
    }
  }
}

TEST(CommandHelp, ProgramHelpListsEveryCommand) {
  test::ScratchDir home;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"help"}, {"--help"}, {"-h"}}) {
    const test::Result r = test::Kelvara(home.Path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The two spaces before and the one after the name ask for an entry of its own in the list,
    // not a mention inside a longer word.
    for (const CommandSyntax& command : CommandSyntaxes())
      EXPECT_TRUE(Names(r.out, "  " + std::string(command.name) + " ")) << r.out;
  }
  // An unknown command is a usage error: status 2, with the message on standard error.
  const test::Result unknown = test::Kelvara(home.Path(), {"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(Names(unknown.err, "no command 'frobnicate'")) << unknown.err;
}

TEST(CommandHelp, VersionNamesTheBuildTheDataFolderAndEachLibrary) {
  test::ScratchDir home;
  const test::Result r = test::Kelvara(home.Path(), {"--version"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The version is spelled out here, so raising the program's version means changing this line as
  // well.
  EXPECT_EQ(r.out.rfind("kelvara 2.0.0\nbuild 2.0.0-", 0), 0u) << r.out;
  // Run from the build tree, the data is the source tree's.
  EXPECT_TRUE(
      Names(r.out, "data folder " + (std::filesystem::path(KELVARA_SOURCE_DIR) / "resources").string()))
      << r.out;
  for (const char* library : {"zlib", "libdeflate", "libjpeg-turbo", "libpng", "giflib", "libavcodec",
                              "libavutil", "libswscale", "LAME", "libimagequant", "liblzma", "OpenSSL"}) {
    SCOPED_TRACE(library);
    // The newline, two spaces and trailing space match a whole line entry, so a name that is part
    // of another one is not taken for it.
    const size_t at = r.out.find("\n  " + std::string(library) + " ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Skips the newline, the two spaces and the name, then any padding. For "zlib" the search
    // starts at at + 7, the space after the name. The character found has to be a digit, the start
    // of a version.
    const size_t version = r.out.find_first_not_of(' ', at + 3 + std::string(library).size());
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    EXPECT_TRUE(version != std::string::npos && std::isdigit(static_cast<unsigned char>(r.out[version])))
        << r.out;
  }
}

TEST(CommandHelp, ArgumentsSplitByTheTable) {
  // Dereferenced without a check, so "optimize" has to stay in the table.
  const CommandSyntax& optimize = *FindCommandSyntax("optimize");
  struct Case {
    std::vector<std::string> args;
    std::string error;                 // empty: parsed
    std::vector<std::string> options;  // "name=value" or "name"
    std::vector<std::string> operands;
  };
  // Short forms come back under the long name: -o as --output, -j as --jobs. A value is split off
  // at the first "=", so --set keeps "Key=1" whole. --zopfli may stand with or without a value,
  // and repeated options are all kept in order. A lone "-" is an operand; "--" is dropped and
  // turns what follows into operands, even "--json".
  const Case cases[] = {
      {{"a.swf", "-o", "b.swf", "--json"}, "", {"--output=b.swf", "--json"}, {"a.swf"}},
      {{"--out-dir=out", "--set", "Key=1", "a.swf"}, "", {"--out-dir=out", "--set=Key=1"}, {"a.swf"}},
      {{"--zopfli", "--zopfli=3"}, "", {"--zopfli", "--zopfli=3"}, {}},
      {{"-j", "2", "-", "--", "--json"}, "", {"--jobs=2"}, {"-", "--json"}},
      {{"--frobnicate"}, "unknown option --frobnicate", {}, {}},
      {{"-x"}, "unknown option -x", {}, {}},
      {{"a.swf", "--log"}, "--log needs a value", {}, {}},
      {{"--json=yes"}, "--json takes no value", {}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    std::string error;
    const auto parsed = ParseCommandArguments(optimize, c.args, error);
    // The whole message is compared, and a successful parse has to leave error empty.
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) {
      EXPECT_FALSE(parsed);
      continue;
    }
    ASSERT_TRUE(parsed);
    std::vector<std::string> options;
    // Written back as text so that one comparison covers names, values and order. An option
    // without a value shows no "=".
    for (const auto& o : parsed->options)
      options.push_back(std::string(o.syntax->name) + (o.value ? "=" + *o.value : std::string()));
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(parsed->operands, c.operands);
  }
}

}  // namespace
}  // namespace kv
