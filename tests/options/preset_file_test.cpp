/*
 * Checks presets as property-list text: a profile is written out, read back into a blank one and
 * compared by options and name. Other tests feed hand-made documents to the reader, to pin what
 * wrong element kinds, odd numbers and damaged input do to a profile. The rest covers how a preset
 * name becomes a file name and how the number at the start of a text is parsed.
 */
#include "options/preset_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "options/builtin_presets.h"
#include "options/option_table.h"
#include "support/scratch_home.h"

namespace kv {
namespace {

using test::ReadText;
using test::ScratchHome;
using test::WriteText;

// Every option away from its blank value, each Integer different, some negative.
OptimizeProfile Unusual() {
  OptimizeProfile p;
  // n grows by 17 before each use, so the Integers become -23, -6, 11, 28 and so on. No two are
  // alike, so a value stored under the wrong key shows up in the comparison.
  int32_t n = -40;
  for (const OptionDef& o : OptionTable()) {
    if (o.kind == OptionKind::kBoolean) p.SetOption(o.key, OptionValue::Boolean(true), false);
    if (o.kind == OptionKind::kInteger) p.SetOption(o.key, OptionValue::Integer(n += 17), false);
  }
  // Markup characters, both kinds of quote, a letter outside ASCII and the CDATA end mark: a
  // missed escape would break the round trip.
  p.SetName("Mine & <\"yours\"> 'é' ]]>");
  return p;
}

// Wraps a body in a plist holding one dict, without the DOCTYPE that PresetFileText writes; the
// reader has to accept both forms.
std::string Plist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(body) +
         "</dict></plist>";
}

TEST(PresetFile, WrittenAndReadBackRestoresEveryOptionAndTheName) {
  ScratchHome home;
  const OptimizeProfile original = Unusual();
  const auto file = home.Root() / "unusual.plist";
  std::string error;
  ASSERT_TRUE(WritePresetFile(original, file, error)) << error;
  OptimizeProfile back;
  ASSERT_TRUE(ReadPresetFile(back, file));
  EXPECT_EQ(back.Options(), original.Options());
  EXPECT_EQ(back.GetName(), original.GetName());

  for (const OptimizeProfile& preset : MakeBuiltInPresets()) {
    const auto f = home.Root() / PresetFileName(preset.GetName());
    ASSERT_TRUE(WritePresetFile(preset, f, error)) << error;
    OptimizeProfile copy;
    ASSERT_TRUE(ReadPresetFile(copy, f));
    EXPECT_EQ(copy.Options(), preset.Options()) << preset.GetName();
  }
}

TEST(PresetFile, LayoutIsAPropertyListOneTabIndented) {
  OptimizeProfile p;
  p.SetName("a<b");
  const std::string text = PresetFileText(p);
  EXPECT_TRUE(text.starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST "
      "1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n\t<dict>\n\t"
      "<key>AggregateReduceFonts</key>\n\t<integer>0</integer>\n\t<key>AggregateReduceShapes</key>\n\t"));
  EXPECT_NE(text.find("\t<key>AllToSprite</key>\n\t<false/>\n\t"), std::string::npos);
  // The name comes after the options, and nothing follows the closing plist tag, not even a
  // newline.
  EXPECT_TRUE(text.ends_with("\t<key>name</key>\n\t<string>a&lt;b</string>\n\t</dict>\n</plist>"));
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(PresetFile, ReadingAppliesEachKnownKeyByItsOwnKind) {
  OptimizeProfile p;
  // Both start values differ from what the document offers, which tells an ignored element from an
  // applied one: SoundsMono would turn false if its integer 0 were taken.
  p.SetOption("SoundsMono", OptionValue::Boolean(true), false);
  p.SetOption("RatioInFonts", OptionValue::Integer(33), false);
  // The document opens with an unknown key and ends in a key without a value; neither makes the
  // read fail.
  ASSERT_TRUE(ReadPresetText(p, Plist("<key>NoSuchOption</key><integer>5</integer>"
                                      "<key>SoundsMono</key><integer>0</integer>"
                                      "<key>RatioInFonts</key><true/>"
                                      "<key>name</key><integer>3</integer>"
                                      "<key>UseZLib</key><true/>"
                                      "<key>JPEGQuality</key><integer>  42abc</integer>"
                                      "<key>VideosRatio</key><integer>-7</integer>"
                                      "<key>VideosBitrate</key><integer>99999999999</integer>"
                                      "<key>SoundsBitrate</key><integer>abc</integer>"
                                      "<key>RatioInShapes</key><integer/>"
                                      "<key>Zero</key><string>true</string>"
                                      "<key>ZBuffer</key>")));
  EXPECT_EQ(p.GetOption("SoundsMono"), OptionValue::Boolean(true));  // wrong element kind: unchanged
  EXPECT_EQ(p.GetOption("RatioInFonts"), OptionValue::Integer(33));
  EXPECT_EQ(p.GetName(), "");
  EXPECT_EQ(p.GetOption("UseZLib"), OptionValue::Boolean(true));
  EXPECT_EQ(p.GetOption("JPEGQuality"), OptionValue::Integer(42));
  EXPECT_EQ(p.GetOption("VideosRatio"), OptionValue::Integer(-7));
  // 99999999999 does not fit 32 bits and is held at the upper limit instead of wrapping.
  EXPECT_EQ(p.GetOption("VideosBitrate"), OptionValue::Integer(INT_MAX));
  EXPECT_EQ(p.GetOption("SoundsBitrate"), OptionValue::Integer(0));
  EXPECT_EQ(p.GetOption("RatioInShapes"), OptionValue::Integer(0));
  EXPECT_EQ(p.GetOption("Zero"), OptionValue::Boolean(false));
  EXPECT_EQ(p.Options().size(), OptionTable().size());  // nothing added
}

TEST(PresetFile, OnlyBooleanKeysMoveTheLevels) {
  // Integers are read without levels and Booleans with them, in document order.
  OptimizeProfile best;
  // 77 is a marker: it would be lost if reading an Integer key recomputed the level it feeds.
  best.SetLevel("GeneralFonts", 77);
  ASSERT_TRUE(ReadPresetText(best, PresetFileText(MakeBuiltInPresets()[1])));
  EXPECT_EQ(best.GetLevel("GeneralPictures"), 50);  // RemoveMetadata comes after both Integers
  EXPECT_EQ(best.GetLevel("GeneralSounds"), 80);    // the two Booleans come after bit rate and frequency
  EXPECT_EQ(best.GetLevel("GeneralFonts"), 77);     // fed by Integers only: kept
  EXPECT_EQ(best.GetLevel("GeneralShapes"), 0);
  EXPECT_EQ(best.GetLevel("GeneralVideo"), 0);
}

TEST(PresetFile, DocumentsThatAreNotPresetsFailWithNothingChanged) {
  ScratchHome home;
  const std::string deep = std::string(20000, '<') + "a";
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "<d>";
  const std::string cases[] = {
      "",
      "not xml at all",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>UseZLib</key><true/>",  // cut short
      "<?xml version=\"1.0\"?><dict><key>UseZLib</key><true/></dict>",                  // no plist
      "<plist version=\"1.0\"><array/></plist>",                                        // no dict
      deep,
      "<plist><dict>" + nested,
      std::string("<plist><dict><key>UseZLib</key>\0<true/></dict></plist>", 45),
  };
  for (const std::string& text : cases) {
    OptimizeProfile p;
    EXPECT_FALSE(ReadPresetText(p, text)) << text.substr(0, 60);
    // The cut-short case holds a complete UseZLib entry before it breaks off, so an equal profile
    // shows that nothing is applied until the whole document has parsed.
    EXPECT_EQ(p, OptimizeProfile());
    const auto file = home.Root() / "case.plist";
    WriteText(file, text);
    EXPECT_FALSE(ReadPresetFile(p, file));
    EXPECT_EQ(p, OptimizeProfile());
  }
  OptimizeProfile p;
  EXPECT_FALSE(ReadPresetFile(p, home.Root() / "missing.plist"));
  EXPECT_FALSE(ReadPresetFile(p, home.Root()));  // a folder
  const auto big = home.Root() / "big.plist";
  // The spaces alone fill the limit and the wrapper goes past it, so size is the only reason for
  // this otherwise well-formed file to fail.
  WriteText(big, Plist(std::string(kMaxPresetFileSize, ' ')));
  EXPECT_FALSE(ReadPresetFile(p, big));
  EXPECT_EQ(p, OptimizeProfile());
}

TEST(PresetFile, WriteFailsCleanlyWhereNoFileCanBe) {
  ScratchHome home;
  std::string error;
  // The parent folders do not exist and writing does not create them, so the call fails and has to
  // say why in error.
  EXPECT_FALSE(WritePresetFile(OptimizeProfile(), home.Root() / "no" / "such" / "folder.plist", error));
  EXPECT_FALSE(error.empty());
}

// A slash becomes %2F and a dot in first place %2E, so ../../.bashrc turns into
// %2E.%2F..%2F.bashrc, while later dots stay. The percent sign itself becomes %25, which keeps a
// bare % free for the empty name.
TEST(PresetFile, FileNamesStayInsideThePresetsFolder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Best", "Best.plist"},         {"../../.bashrc", "%2E.%2F..%2F.bashrc.plist"},
      {".hidden", "%2Ehidden.plist"}, {"50% off", "50%25 off.plist"},
      {"a\nb", "a%0Ab.plist"},        {"", "%.plist"},
      {"Réglage", "Réglage.plist"},
  };
  for (const auto& [name, file] : cases) {
    EXPECT_EQ(PresetFileName(name), file) << name;
    // A name that still held a slash would move the parent away from /presets.
    const std::filesystem::path p = std::filesystem::path("/presets") / PresetFileName(name);
    EXPECT_EQ(p.parent_path(), "/presets") << name;
  }
}

// Leading white space and one sign are accepted, digits are taken up to the first other character,
// and no digits at all gives 0. Results are held within 32 bits: 2147483648 gives 2147483647.
TEST(PresetFile, LeadingIntegerRules) {
  const std::pair<std::string_view, int32_t> cases[] = {
      {"12", 12},
      {" \t\n+5x", 5},
      {"-0", 0},
      {"", 0},
      {"x12", 0},
      {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseLeadingInteger(text), value) << text;
}

}  // namespace
}  // namespace kv
