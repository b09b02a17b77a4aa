// Scripts anywhere in a movie: action tags and ABC code on the main timeline or
// inside sprites; frames, shapes and placements alone are no scripts.
#include "analysis/movie_scripts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/control_tags.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"

namespace kv {
namespace {

// Returns the sprite's own tag list, so whatever the caller appends lands one level below the main
// timeline. The fixed ID suffices because each case adds at most one sprite.
CTagsItem& AddSprite(CTagsItem& tags) {
  auto* sprite = As<CDefineSpriteTag>(tags.TagAt(tags.AppendNew(kTagDefineSprite)));
  EXPECT_NE(sprite, nullptr);
  sprite->spriteId = 5;
  return sprite->Tags();
}

TEST(MovieScripts, FindsActionsAndCodeAtAnyLevel) {
  struct Case {
    std::string name;
    std::function<void(CTagsItem&)> build;
    bool scripted;
  };
  // Each action or code tag is the only one in its movie, so every row proves that its tag is
  // recognised by itself. The last row passes only if the search enters sprites, and the second
  // shows that a sprite alone does not count.
  const Case cases[] = {
      {"frames and placements only",
       [](CTagsItem& t) {
         t.AppendNew(kTagPlaceObject2);
         t.AppendNew(kTagShowFrame);
       },
       false},
      {"a sprite without actions", [](CTagsItem& t) { AddSprite(t).AppendNew(kTagShowFrame); }, false},
      {"DoAction on the main timeline", [](CTagsItem& t) { t.AppendNew(kTagDoAction); }, true},
      {"DoInitAction", [](CTagsItem& t) { t.AppendNew(kTagDoInitAction); }, true},
      {"DoABC", [](CTagsItem& t) { t.AppendNew(kTagDoABC); }, true},
      {"DoABC with flags", [](CTagsItem& t) { t.AppendNew(kTagDoABC2); }, true},
      {"DoAction inside a sprite", [](CTagsItem& t) { AddSprite(t).AppendNew(kTagDoAction); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new movie for each case; a shared one would keep the script tags of earlier rows.
    CSWF movie;
    c.build(movie.Tags());
    EXPECT_EQ(MovieHasScripts(movie.Tags()), c.scripted);
  }
}

}  // namespace
}  // namespace kv
