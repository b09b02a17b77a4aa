// What is not a movie file is refused with the file's name and the reason by
// optimize, info and rewrite alike, without waiting on a FIFO or reading a
// device, and nothing is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/scratch_dir.h"
#include "core/input_file.h"
#include "support/command_run.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct Refused {
  std::string kind;
  void (*make)(const fs::path& path);
  std::string reason;          // after "NAME: " from info and rewrite
  std::string optimizeReason;  // what optimize says instead, when it differs
};

void MakeFifo(const fs::path& p) {
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
}
void MakeDevice(const fs::path& p) {
  fs::create_symlink("/dev/zero", p);
}
void MakeFolder(const fs::path& p) {
  fs::create_directory(p);
}
void MakeEmpty(const fs::path& p) {
  std::ofstream{p};
}
// A movie header and then a hole past the size bound: nothing is stored.
void MakeTooLarge(const fs::path& p) {
  std::ofstream(p, std::ios::binary) << "FWS\x0a";
  fs::resize_file(p, kLargestInputFile + 16);
}

TEST(InputRefusals, EveryCommandRefusesWhatIsNotAMovieFile) {
  const Refused cases[] = {
      {"FIFO", &MakeFifo, "a FIFO, not a regular file", ""},
      {"device", &MakeDevice, "a device, not a regular file", ""},
      // optimize searches a folder for movies, whatever its name.
      {"folder", &MakeFolder, "a folder, not a movie file", "no movies to optimize"},
      {"empty", &MakeEmpty, "the file is empty", ""},
      {"too large", &MakeTooLarge, "the file is too large", ""},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.kind);
    test::ScratchDir home;
    const fs::path movie = home.Path() / "movie.swf";
    c.make(movie);
    const std::vector<std::vector<std::string>> commands = {
        {"info", "movie.swf"},
        {"rewrite", "movie.swf", "out.swf"},
        {"optimize", "movie.swf", "-o", "out.swf"},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0]);
      const test::Result r = test::Kelvara(home.Path(), args);
      const bool optimize = args[0] == "optimize";
      const std::string expected =
          optimize && !c.optimizeReason.empty() ? c.optimizeReason : "movie.swf: " + c.reason;
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(home.Path() / "out.swf"));
    }
  }
}

}  // namespace
}  // namespace kv
