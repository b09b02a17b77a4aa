/*
 * Checks the text of raised exceptions: unit, source line, message and error number joined by
 * colons and ended by CR LF, with the number taken from errno or passed in.
 */
#include "core/kv_exception.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kv::ExceptionHelper {
namespace {

TEST(KvException, DescriptionNamesUnitLineTextAndErrorNumber) {
  EXPECT_EQ(FormatDescription("optimize_manager", 42, "", 0), "optimize_manager : 42 :  : error 0\r\n");
  errno = ENOENT;
  // ThrowKv reports the line it is called on, so it must stay exactly two lines below this one.
  const int line = __LINE__ + 2;  // the line of the raise, not of the thrower
  try {
    ThrowKv(kErrCreateOutput, "swf_manager", "/tmp/x.swf");
  } catch (const CKvException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_TRUE(e.GetDescription().starts_with("swf_manager : " + std::to_string(line) + " : "))
        << e.GetDescription();
    EXPECT_TRUE(e.GetDescription().ends_with(" : /tmp/x.swf : error " + std::to_string(ENOENT) + "\r\n"))
        << e.GetDescription();
  }
  try {
    ThrowRunTime("OptimizeProfile", "Presets", EACCES);
  } catch (const CWinRunTimeExcept& e) {
    EXPECT_TRUE(e.GetDescription().ends_with(" : Presets : error " + std::to_string(EACCES) + "\r\n"));
  }
}

}  // namespace
}  // namespace kv::ExceptionHelper
