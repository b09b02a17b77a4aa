/*
 * Compares the generated caption and help texts with the expected bytes, then parses every panel's
 * text as XML. The translation is a function passed in, so the tests swap it: Same gives the
 * built-in English, and another one adds markup characters to every text it is given.
 */
#include "gui/captions_files.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace kv {
namespace {

std::string Same(std::string_view s) {
  return std::string(s);
}

TEST(CaptionsFilesTest, TextFilesByteForByte) {
  EXPECT_EQ(PanelCaptions(CaptionsPanel::kBatchRun, Same),
            "<text>\r\n"
            "<progress>OPTIMIZING;Total progress;Current file</progress>\r\n"
            "<complete>OPTIMIZATION COMPLETE</complete>\r\n"
            "<cancel>OPTIMIZATION CANCELLED</cancel>\r\n"
            "<error>OPTIMIZATION ERROR</error>\r\n"
            "<titles>Total files;Average ratio;Total time;Error files;(view log)</titles>\r\n"
            "</text>");
  const std::string result = PanelCaptions(CaptionsPanel::kResult, Same);
  // Captions are told apart by position between semicolons, so the empty one before "No" has to
  // stay.
  EXPECT_TRUE(result.starts_with(
      "<text>\r\n<captions>Shapes;Morphs;Fonts;Actions;Images;Sounds;Video;Other;;No</captions>\r\n"
      "<complete>FILE OPTIMIZED SUCCESSFULLY;Original size;Optimized size;Optimization time;errors;warnings"
      "</complete>\r\n"))
      << result;
  EXPECT_TRUE(result.ends_with("<review>Actual size without ZLib;Size on disk</review>\r\n</text>"));
  const std::string tutorial = PanelCaptions(CaptionsPanel::kTutorial, Same);
  EXPECT_TRUE(tutorial.ends_with(
      "<logo_text>Welcome to Kelvara 2.0</logo_text>\r\n"
      "<logo_text>your best source of numerous options to compress SWF movies</logo_text>\r\n</text>"));
}

TEST(CaptionsFilesTest, HelpFileByteForByteWithChaptersAndEscapes) {
  // The number in front groups the topics: a chapter opens when it changes. Going from 0 to 2
  // gives two chapters, with no empty one for 1. The semicolon in "e;f" passes through unchanged.
  const HelpTopic topics[] = {{0, "A & B", "x < y"}, {0, "C", "it's \"so\""}, {2, "D", "e;f"}};
  EXPECT_EQ(HelpText(topics, Same),
            "<help>\r\n<chapter>\r\n"
            "     <topic title=\"A &amp; B\">x &lt; y</topic>\r\n"
            "     <topic title=\"C\">it&apos;s &quot;so&quot;</topic>\r\n"
            "</chapter>\r\n<chapter>\r\n"
            "     <topic title=\"D\">e;f</topic>\r\n"
            "</chapter>\r\n</help>");
  EXPECT_EQ(HelpText({}, Same), "<help>\r\n");
}

TEST(CaptionsFilesTest, EveryFileIsWellFormedInAnyLanguage) {
  // A translation may bring any of the XML characters.
  const auto odd = [](std::string_view s) { return "<&'\">" + std::string(s); };
  for (const auto panel :
       {CaptionsPanel::kResult, CaptionsPanel::kHelp, CaptionsPanel::kBatchRun, CaptionsPanel::kTutorial})
    for (const TranslateText& t : {TranslateText(Same), TranslateText(odd)}) {
      tinyxml2::XMLDocument doc;
      EXPECT_EQ(doc.Parse(PanelCaptions(panel, t).c_str()), tinyxml2::XML_SUCCESS) << static_cast<int>(panel);
    }
  tinyxml2::XMLDocument help;
  // The parse result is not tested again, as the loop above has covered this same text.
  help.Parse(PanelCaptions(CaptionsPanel::kHelp, Same).c_str());
  int chapters = 0;
  for (auto* c = help.RootElement()->FirstChildElement("chapter"); c; c = c->NextSiblingElement("chapter"))
    ++chapters;
  EXPECT_EQ(chapters, 5);
  // Third chapter, second topic. The parser has already turned the entity back into a plain "&",
  // so the title is compared unescaped.
  EXPECT_STREQ(help.RootElement()
                   ->FirstChildElement("chapter")
                   ->NextSiblingElement()
                   ->NextSiblingElement()
                   ->FirstChildElement("topic")
                   ->NextSiblingElement()
                   ->Attribute("title"),
               "Compress shapes & morphs");
}

}  // namespace
}  // namespace kv
