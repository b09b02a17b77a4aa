// Every English text of the GUI pages and of the server's messages, in one
// place: the page receives their translations, and a language file is
// complete when it translates all of them.
#pragma once

#include <string_view>
#include <vector>

namespace kv {

namespace gui_text {
inline constexpr std::string_view kReady = "Ready";
inline constexpr std::string_view kOptimizing = "Optimizing...";
inline constexpr std::string_view kCancelling =
    "Cancelling optimization. Please, wait, it may take a bit long.";
inline constexpr std::string_view kTabRefused =
    "You can't switch to another tab while compression process is running.";
inline constexpr std::string_view kCloseQuestion =
    "Do you really want to close Kelvara?\r\nSome optimization tasks are active at the moment.\r\nCurrent "
    "progress "
    "will be lost.";
inline constexpr std::string_view kRestartQuestion =
    "To apply localization, you need to restart Kelvara. \r\nPress Yes to close Kelvara now, and restart it "
    "manually;\r\nor No to do it later. If you press Cancel, localization changes\r\n will not be applied.";
inline constexpr std::string_view kPresetSaved = "Preset was saved successfully";
inline constexpr std::string_view kPresetRemoved = "Preset was removed successfully";
inline constexpr std::string_view kEnded = "Kelvara has ended. You can close this window.";
}  // namespace gui_text

// The texts of the pages and the server, then those of the settings pages and captions.
std::vector<std::string_view> InterfaceTexts();

}  // namespace kv
