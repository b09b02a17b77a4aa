// Every English text of the GUI pages and of the server's messages, in one
// place: the page receives their translations, and a language file is
// complete when it translates all of them.
#pragma once

#include <string_view>
#include <vector>

namespace kv {

namespace gui_text {
// Not shown: the language's tag (BCP 47) for the forms of numbers, sizes and
// times, which each language file gives as the translation of "en".
inline constexpr std::string_view kLocaleTag = "en";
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
    "To show the new language, Kelvara loads its page again.\r\nPress Yes to do it now, No to keep this "
    "language "
    "until Kelvara starts again, or Cancel to keep this language.";
inline constexpr std::string_view kLanguageLater =
    "A compression or a search is running: the new language shows when Kelvara starts again.";
inline constexpr std::string_view kPresetSaved = "Preset was saved successfully";
inline constexpr std::string_view kPresetRemoved = "Preset was removed successfully";
inline constexpr std::string_view kEnded = "Kelvara has ended. You can close this window.";
// The page a browser gets without Kelvara's cookie (another browser, or an address used before).
inline constexpr std::string_view kForeignBrowser =
    "This address of Kelvara was opened in another browser, or it was used already: each address opens one "
    "browser window. To open a new window on this Kelvara, run \"kelvara gui\" again in a terminal; with "
    "--no-browser it prints the new address, to open in any browser on this machine.";
// The start-up check of the movie player.
inline constexpr std::string_view kPlayerMissing =
    "Unfortunately, Adobe Flash player ActiveX isn't installed in your system. Kelvara requires this ActiveX "
    "control for proper working.";
inline constexpr std::string_view kPlayerWhere =
    "Please, install the Ruffle player with scripts/setup.sh, or write to the technical support at";
inline constexpr std::string_view kPlayerOlder =
    "Kelvara requires newer Flash Player ActiveX,please, reinstall\r\nKelvara to upgrade the onewhich is "
    "already in your system.";
// The single-movie workspace.
inline constexpr std::string_view kNotValidMovie = "The selected file is not valid SWF file!";
inline constexpr std::string_view kCannotStart =
    "Error: could not start optimization! Please, send the details of what you did to";
inline constexpr std::string_view kReplacesSource =
    "The compressed movie would replace the selected movie itself. Please, choose another name or folder.";
inline constexpr std::string_view kOmitted = "Omitted";
inline constexpr std::string_view kPreviewNoFile =
    "A preview writes no file: press \"Compress\" to keep the compressed movie.";
inline constexpr std::string_view kShownInFolder = "The file manager shows the folder of %s.";
inline constexpr std::string_view kNoFileManager =
    "No file manager could be opened. The compressed movie is %s";
inline constexpr std::string_view kStopped = "Stopped: nothing was written, the movie is as it was.";
inline constexpr std::string_view kNameNotSwf = "The name of the compressed movie must end in \".swf\".";
inline constexpr std::string_view kNoFolder = "This folder cannot be read.";
// The batch workspace.
inline constexpr std::string_view kSearchingIn = "Searching in";
inline constexpr std::string_view kSearchComplete = "Search complete";
inline constexpr std::string_view kFilesAdded = "files were added";
inline constexpr std::string_view kSearchFailed = "Can not run searching files. Error %d";
inline constexpr std::string_view kCorrupted = "Corrupted SWF file";
inline constexpr std::string_view kCannotPreview = "Can not preview";
inline constexpr std::string_view kAlreadyListed = "This movie is already in the task list.";
inline constexpr std::string_view kPresetNotFound = "Preset %s not found";
// Movies dropped on the page.
inline constexpr std::string_view kDropName = "This file's name cannot be used.";
inline constexpr std::string_view kDropTooLarge =
    "This file is larger than 256 MB: too large to drop. Choose it in the tree or the file chooser instead.";
inline constexpr std::string_view kDropTooMuch =
    "More than 4 GB were dropped since Kelvara started: choose the movies in the tree instead.";
inline constexpr std::string_view kDropWrite = "The dropped file could not be kept in the temporary folder:";
inline constexpr std::string_view kDropBusy =
    "Wait until the compression or the search has ended, then drop again.";
inline constexpr std::string_view kNothingToCompress =
    "There is nothing to compress yet: drop movies or folders on the list, or choose them in the tree and "
    "press \"Add file\" or \"Add folder\".";
}  // namespace gui_text

// The texts of the pages and the server, then those of the settings pages and captions.
std::vector<std::string_view> InterfaceTexts();

}  // namespace kv
