/*
 * Feeds short texts to EscapeMarkup for both markups and compares the whole result, so a missing
 * and a doubled escape both fail.
 */
#include "core/markup_escape.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MarkupEscape, FiveCharactersAsEntitiesTheApostropheByTheMarkup) {
  struct Case {
    std::string_view text;
    Markup markup;
    std::string_view escaped;
  };
  // Input never counts as already escaped: the ampersand that starts an entity is escaped again.
  constexpr Case kCases[] = {
      {"a<b>&\"c\"", Markup::kXml, "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"it's", Markup::kXml, "it&apos;s"},
      {"it's", Markup::kHtml, "it&#39;s"},
      {"&amp;", Markup::kHtml, "&amp;amp;"},
      {"Größe\t\n", Markup::kXml, "Größe\t\n"},
      {"", Markup::kHtml, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(EscapeMarkup(c.text, c.markup), c.escaped) << c.text;
}

}  // namespace
}  // namespace kv
