// The start-up check of the movie player. The preview areas run Ruffle in the
// browser from files we install beside our own data (resources/ruffle, from the
// version pinned by its package-lock.json) and serve ourselves; without them,
// or with files older than the version we were built for, no movie would play,
// so the GUI does not start.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "gui/captions_files.h"

namespace kv {

// The Ruffle release the page's player is written against.
inline constexpr std::string_view kRuffleVersion = "0.6.0";

enum class RuffleState { kReady, kMissing, kOlder };

// The folder the binary serves as /ruffle/: the npm package inside `dataFolder`.
std::filesystem::path RuffleFolder(const std::filesystem::path& dataFolder);

// kMissing when the package, its script or a .wasm file is absent or its
// package.json does not read; kOlder when its version is below kRuffleVersion.
// `version` receives the installed version when it could be read.
RuffleState CheckRuffle(const std::filesystem::path& dataFolder, std::string* version = nullptr);

// Compares "major.minor.patch[-pre]" versions: negative, zero or positive. A
// prerelease ("0.6.0-nightly.2026.5.1") is older than its release; a text that
// does not read as a version is older than any that does.
int CompareVersions(std::string_view a, std::string_view b);

// The two texts of the check, translated; the first gets the sentence that says
// where to get the player.
std::string RuffleMessage(RuffleState state, const TranslateText& translate);

}  // namespace kv
