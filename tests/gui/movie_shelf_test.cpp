/*
 * Checks that a shelf hands out a new id of 32 lowercase hex digits for each Add, even for the
 * same path, and that a lookup works until that id is removed.
 */
#include "gui/movie_shelf.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MovieShelfTest, OnlyIdsItGaveOutFindAFile) {
  MovieShelf shelf;
  const std::string a = shelf.Add("/m/intro.swf");
  const std::string b = shelf.Add("/m/intro.swf");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(shelf.Find(a), std::filesystem::path("/m/intro.swf"));
  // The last three come close to the right form: one digit short, one digit long, and 32 zeros.
  for (const std::string& foreign : {std::string(), std::string("/m/intro.swf"), std::string("../intro.swf"),
                                     a.substr(0, 31), a + "0", std::string(32, '0')})
    EXPECT_FALSE(shelf.Find(foreign)) << foreign;
  shelf.Remove(a);
  EXPECT_FALSE(shelf.Find(a));
  EXPECT_TRUE(shelf.Find(b));
  EXPECT_FALSE(MovieShelf().Find(b)) << "another instance's id";
}

}  // namespace
}  // namespace kv
