/*
 * Checks whether a player folder holds the files it needs and what the user is told if it does
 * not. The folder test builds a scratch home for each case and compares the state that CheckRuffle
 * returns; the order of version texts is tested apart from it. Another test reads the lockfile in
 * the source tree, so that the pinned package and kRuffleVersion cannot drift apart unnoticed.
 */
#include "gui/ruffle_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/scratch_home.h"

namespace kv {
namespace {

void Write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(RuffleCheckTest, VersionOrder) {
  const struct {
    std::string_view a, b;
    int sign;
  } cases[] = {
      {"0.6.0", "0.6.0", 0},           {"0.6.1", "0.6.0", 1},    {"0.5.9", "0.6.0", -1},
      {"1.0.0", "0.6.0", 1},           {"0.10.0", "0.6.0", 1},   {"0.6.0-nightly.2026.5.1", "0.6.0", -1},
      {"0.7.0-nightly.1", "0.6.0", 1}, {"", "0.6.0", -1},        {"0.6", "0.6.0", -1},
      {"x.y.z", "0.0.0", -1},          {"0.6.0.1", "0.6.0", -1},
  };
  for (const auto& c : cases) {
    const int got = CompareVersions(c.a, c.b);
    // Reduced to -1, 0 or 1, since just the sign of the result matters.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(RuffleCheckTest, FilesPresentAndNotOlderThanOurs) {
  const struct {
    std::string_view what;
    bool script, wasm;
    std::string_view package;
    RuffleState expected;
  } cases[] = {
      {"complete", true, true, R"({"version":"0.6.0"})", RuffleState::kReady},
      {"newer", true, true, R"({"version":"0.7.2"})", RuffleState::kReady},
      {"older", true, true, R"({"version":"0.5.0"})", RuffleState::kOlder},
      {"a nightly before ours", true, true, R"({"version":"0.6.0-nightly.2026.5.1"})", RuffleState::kOlder},
      {"no script", false, true, R"({"version":"0.6.0"})", RuffleState::kMissing},
      {"no wasm", true, false, R"({"version":"0.6.0"})", RuffleState::kMissing},
      {"damaged package.json", true, true, R"({"version":)", RuffleState::kMissing},
      {"no package.json", true, true, "", RuffleState::kMissing},
  };
  for (const auto& c : cases) {
    test::ScratchHome home;
    const auto folder = RuffleFolder(home.Root());
    std::filesystem::create_directories(folder);
    if (c.script) Write(folder / "ruffle.js", "//");
    if (c.wasm) Write(folder / "0123.wasm", "\0asm");
    // An empty text here means that package.json is not written, a different case from a damaged
    // one.
    if (!c.package.empty()) Write(folder / "package.json", c.package);
    EXPECT_EQ(CheckRuffle(home.Root()), c.expected) << c.what;
  }
  test::ScratchHome empty;
  EXPECT_EQ(CheckRuffle(empty.Root()), RuffleState::kMissing);
}

TEST(RuffleCheckTest, OurLockfilePinsTheVersionWeCheckFor) {
  std::ifstream in(std::filesystem::path(KELVARA_SOURCE_DIR) / "resources/ruffle/package-lock.json");
  // With false as the last argument a parse error gives a discarded value instead of an exception,
  // so the next line also catches a lockfile that could not be opened.
  const auto lock = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(lock.is_discarded());
  EXPECT_EQ(lock["packages"]["node_modules/@ruffle-rs/ruffle"]["version"], kRuffleVersion);
  // The dependency entry must be the bare version; a range such as ^0.6.0 would fail here.
  EXPECT_EQ(lock["packages"][""]["dependencies"]["@ruffle-rs/ruffle"], kRuffleVersion);
}

TEST(RuffleCheckTest, MessagesKeepTheirTextsAndSayWhereToGetThePlayer) {
  // Returns texts untranslated, so the English wording is compared.
  const auto same = [](std::string_view s) { return std::string(s); };
  const std::string missing = RuffleMessage(RuffleState::kMissing, same);
  EXPECT_TRUE(
      missing.starts_with("Unfortunately, Adobe Flash player ActiveX isn't installed in your system. "
                          "Kelvara requires this ActiveX control for proper working. "))
      << missing;
  EXPECT_NE(missing.find("scripts/setup.sh"), std::string::npos) << missing;
  EXPECT_NE(missing.find("support@"), std::string::npos) << missing;
  EXPECT_EQ(RuffleMessage(RuffleState::kOlder, same),
            "Kelvara requires newer Flash Player ActiveX,please, reinstall\r\nKelvara to upgrade the "
            "onewhich is already in your system.");
  EXPECT_EQ(RuffleMessage(RuffleState::kReady, same), "");
}

}  // namespace
}  // namespace kv
