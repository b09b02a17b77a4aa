/*
 * Decides whether the installed player can be used, by looking at its files first and its version
 * second. CheckRuffle returns at the first thing it finds absent, and RuffleMessage turns the
 * resulting state into the text for the user.
 */
#include "gui/ruffle_check.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "gui/interface_texts.h"
#include "texts/run_error_texts.h"

namespace kv {

namespace {

struct Version {
  int parts[3] = {0, 0, 0};
  bool release = true;  // no "-prerelease" suffix
};

bool ParseVersion(std::string_view text, Version& out) {
  const size_t dash = text.find('-');
  out.release = dash == std::string_view::npos;
  // Without a dash this takes the whole text. "0.6.0-nightly" leaves "0.6.0", and since the dash
  // is cut off, from_chars meets no minus sign.
  std::string_view numbers = text.substr(0, dash);
  for (int i = 0; i < 3; ++i) {
    const char* end = numbers.data() + numbers.size();
    const auto [next, ec] = std::from_chars(numbers.data(), end, out.parts[i]);
    if (ec != std::errc() || next == numbers.data()) return false;
    numbers.remove_prefix(static_cast<size_t>(next - numbers.data()));
    if (i < 2) {
      if (numbers.empty() || numbers.front() != '.') return false;
      numbers.remove_prefix(1);
    }
  }
  return numbers.empty();
}

}  // namespace

std::filesystem::path RuffleFolder(const std::filesystem::path& dataFolder) {
  return dataFolder / "ruffle" / "node_modules" / "@ruffle-rs" / "ruffle";
}

int CompareVersions(std::string_view a, std::string_view b) {
  Version va, vb;
  const bool okA = ParseVersion(a, va), okB = ParseVersion(b, vb);
  // Two unreadable texts compare equal; one readable text beats an unreadable one.
  if (!okA || !okB) return static_cast<int>(okA) - static_cast<int>(okB);
  for (int i = 0; i < 3; ++i)
    if (va.parts[i] != vb.parts[i]) return va.parts[i] < vb.parts[i] ? -1 : 1;
  // Reached with equal numbers: a release beats a prerelease, and two prereleases compare equal
  // whatever their suffixes.
  return static_cast<int>(va.release) - static_cast<int>(vb.release);
}

RuffleState CheckRuffle(const std::filesystem::path& dataFolder, std::string* version) {
  const auto folder = RuffleFolder(dataFolder);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / "ruffle.js", ec)) return RuffleState::kMissing;
  bool wasm = false;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    wasm = wasm || (e.path().extension() == ".wasm" && e.is_regular_file(ec));
  if (!wasm) return RuffleState::kMissing;
  std::ifstream in(folder / "package.json", std::ios::binary);
  // With exceptions off, a file that is absent or malformed gives a discarded value, which the
  // next test catches. That test must check contains first, as operator[] on a const object
  // requires the key to exist.
  const auto package = nlohmann::json::parse(in, nullptr, false);
  if (package.is_discarded() || !package.is_object() || !package.contains("version") ||
      !package["version"].is_string())
    return RuffleState::kMissing;
  const std::string installed = package["version"].get<std::string>();
  if (version) *version = installed;
  // A version string that does not parse ranks below kRuffleVersion and so gives kOlder, not
  // kMissing.
  return CompareVersions(installed, kRuffleVersion) < 0 ? RuffleState::kOlder : RuffleState::kReady;
}

std::string RuffleMessage(RuffleState state, const TranslateText& translate) {
  switch (state) {
    case RuffleState::kReady:
      return {};
    case RuffleState::kMissing:
      return translate(gui_text::kPlayerMissing) + " " + translate(gui_text::kPlayerWhere) + " " +
             std::string(kSupportAddress) + ".";
    case RuffleState::kOlder:
      return translate(gui_text::kPlayerOlder);
  }
  return {};
}

}  // namespace kv
