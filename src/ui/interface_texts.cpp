/*
 * Merges English interface strings from several sources into one sorted list without duplicates:
 * the literals below, shared constants, preset questions, settings captions and headings, and the
 * captions texts. The list holds views, not copies, so the strings behind them must outlive it.
 */
#include "ui/interface_texts.h"

#include <algorithm>

#include "options/option_manager.h"
#include "ui/captions_files.h"
#include "ui/settings_area.h"

namespace kv {

namespace {

// Texts that only the page shows.
constexpr std::string_view kPageTexts[] = {
    "Compress one file",
    "Compress many files",
    "Remember My Last SWF",
    "Localization",
    "English (Default)",
    "User Manual",
    "Third Part About",
    "About",
    "Quit",
    "About third-party libraries",
    "Close",
    "Version 2.0",
    "Build",
    "Kelvara uses these libraries, each under its own licence:",
    "Compression settings",
    "Best",
    "Good",
    "Basic",
    "Medium",
    "Sprite",
    "Custom",
    "Save preset",
    "Delete preset",
    "Advanced mode",
    "Simple mode",
    "Yes",
    "No",
    "Cancel",
    "OK",
    "Do not ask me again",
    "Stop",
    "kbps",
    "11 khz",
    "22 khz",
    "44 khz",
    "The single-file workspace comes in a later version.",
    "The batch workspace comes in a later version.",
    "Total progress",
    "Current file",
    "Kelvara",
    "Menu",
};

}  // namespace

std::vector<std::string_view> InterfaceTexts() {
  std::vector<std::string_view> out(std::begin(kPageTexts), std::end(kPageTexts));
  // Picked by hand: a constant added to gui_text stays out of the list until it is named here too.
  for (const auto t : {gui_text::kReady, gui_text::kOptimizing, gui_text::kCancelling, gui_text::kTabRefused,
                       gui_text::kCloseQuestion, gui_text::kRestartQuestion, gui_text::kPresetSaved,
                       gui_text::kPresetRemoved, gui_text::kEnded})
    out.push_back(t);
  out.push_back(PresetQuestionText(PresetQuestion::kOverwrite));
  out.push_back(PresetQuestionText(PresetQuestion::kDelete));
  for (const auto& p : SettingsPages()) {
    out.push_back(p.caption);
    // A page may have no heading; skipping it keeps an empty string from becoming an entry to
    // translate.
    if (!p.heading.empty()) out.push_back(p.heading);
  }
  for (const auto& c : SettingsControls())
    if (!c.caption.empty()) out.push_back(c.caption);
  for (const auto t : CaptionsEnglishTexts()) out.push_back(t);
  // Sorting must come first, since std::unique drops only adjacent equals: "Quit", "About", "Quit"
  // becomes "About", "Quit", "Quit", then "About", "Quit". The order of the pushes above is
  // therefore lost.
  std::sort(out.begin(), out.end());
  // The match is exact, so texts differing only in case or spacing stay separate.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kv
