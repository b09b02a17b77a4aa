// The top of the command line: its help, version and unknown commands, through
// the binary as a user types them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/scratch_dir.h"
#include "support/command_run.h"

namespace kv {
namespace {

TEST(CommandLine, HelpVersionAndUnknownCommands) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected in standard output
    std::string err;  // expected in standard error
  };
  const Case cases[] = {
      {{"--version"}, 0, "kelvara 2.0.0\n", ""},
      {{"--help"}, 0, "usage: kelvara COMMAND", ""},
      {{"optimize", "--help"}, 0, "usage: kelvara optimize FILE|FOLDER", ""},
      // Help wins wherever it stands, and nothing is optimized.
      {{"optimize", "missing.swf", "-h"}, 0, "usage: kelvara optimize", ""},
      {{"report", "--help"}, 0, "usage: kelvara report MANIFEST", ""},
      {{"gui", "--help"}, 0, "usage: kelvara gui", ""},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{}, 2, "", "usage: kelvara COMMAND"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    test::ScratchDir home;
    const test::Result r = test::Kelvara(home.Path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kv
