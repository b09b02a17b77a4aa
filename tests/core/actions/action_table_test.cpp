// The action catalogue: one row per code, the class-name rule and its
// exceptions, and the factory making each class with its code's form.
#include "core/actions/action_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/actions/actions.h"
#include "core/class_factory.h"
#include "core/class_ids.h"

namespace kv {
namespace {

TEST(ActionTable, ClassNamesFollowTheRuleExceptTheOlderSpellings) {
  // Classes whose names can't be built as "C" + row name + "Action". A code missing from this map
  // is held to the rule, so a new odd spelling needs an entry here.
  const std::map<uint8_t, std::string> exceptions = {
      {0x25, "CReMoveSpriteAction"},   {0x32, "CCharToASCIIAction"},   {0x33, "CASCIIToCharAction"},
      {0x36, "CMBCharToASCIIAction"},  {0x37, "CMBASCIIToCharAction"}, {0x81, "CGoToFrameAction"},
      {0x87, "CStoreRegister2Action"}, {0x9F, "CGoToFrame2Action"},
  };
  EXPECT_EQ(ActionCatalogue().size(), 100u);
  for (const auto& e : ActionCatalogue()) {
    SCOPED_TRACE(std::string(e.name));
    const auto it = exceptions.find(e.code);
    const std::string expected = it != exceptions.end() ? it->second : "C" + std::string(e.name) + "Action";
    EXPECT_EQ(ClassName(e.classId), expected);
    // Both directions are checked, so a class shared by two codes would fail for at least one of
    // them.
    EXPECT_EQ(ActionClassForCode(e.code), e.classId);
    EXPECT_EQ(ActionCodeForClass(e.classId), e.code);
  }
}

TEST(ActionTable, CodesWithoutAClassAreUnknownActions) {
  int known = 0;
  // The counter is an int because a uint8_t wraps from 255 to 0 and would never end the loop.
  for (int code = 0; code < 256; ++code) {
    const int cls = ActionClassForCode(static_cast<uint8_t>(code));
    if (FindActionEntry(static_cast<uint8_t>(code)) == nullptr) {
      EXPECT_EQ(cls, kClassUnknownAction) << code;
    } else {
      ++known;
    }
  }
  // Counts distinct codes, whereas the catalogue size counts rows. Both being 100 rules out a code
  // listed twice, and leaves 156 codes to the unknown class.
  EXPECT_EQ(known, 100);
  EXPECT_EQ(ClassName(kClassUnknownAction), "CUnknownAction");
}

TEST(ActionTable, FactoryMakesEveryActionClassWithItsForm) {
  for (const auto& e : ActionCatalogue()) {
    SCOPED_TRACE(std::string(e.name));
    auto obj = CreateObject(255, nullptr, e.classId);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetClassId(), e.classId);
    EXPECT_TRUE(IsModelled(e.classId));
    // Records with a length field keep the bytes after their fields.
    EXPECT_EQ(AsBodyAction(obj.get()) != nullptr, e.code >= kFirstActionWithLength);
  }
  // The temporary object lives until the end of the full expression, so the raw pointer is still
  // valid when it is compared.
  EXPECT_NE(AsBodyAction(CreateObject(255, nullptr, kClassUnknownAction).get()), nullptr);
}

}  // namespace
}  // namespace kv
