/*
 * Gathers English texts from several sources into one list, in character order and free of
 * duplicates. The sources are the table below, the gui_text constants, the preset questions, the
 * settings tables, the captions and the run errors. InterfaceTexts appends them to a single
 * vector, then sorts it and drops the repeats, so a text may stand in more than one source without
 * harm. The English text itself is the entry, with no separate key beside it: two wordings that
 * differ by a letter, a space or a line break count as two texts.
 */
#include "gui/interface_texts.h"

#include <algorithm>

#include "gui/captions_files.h"
#include "gui/settings_area.h"
#include "options/option_manager.h"
#include "texts/run_error_texts.h"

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
    "11 kHz",
    "22 kHz",
    "44 kHz",
    // The single-movie workspace.
    "Please, select a Flash movie to compress:",
    "Locate the target folder to save the result:",
    "Optimized movie name:",
    "\"Preview compression\" is different from \"Compress\" option in the \r\n following way: it doesn't "
    "save "
    "the compressed file to your hard\r\n disk. So it's a good way to try various compression settings at "
    "first.",
    "Input file can be either SWF or EXE, pre-compiled Flash Player, \r\nknown as Projector. Executables "
    "that "
    "are not Flash Projectors \r\nare not supported, of course.",
    "Click here to browse",
    "Please, select the destination folder where the \r\nresulting compressed SWF file is saved. By default "
    "\r\nit is the same folder where the original is located. \r\nYou will be able to edit the target file "
    "name "
    "as well.",
    "Click here to choose destination",
    "Target file name of the compressed movie.\r\nSWF extension is definitely required.",
    "compressed file name",
    "Preview compression",
    "Preview compression without saving the resulting file to the hard disk",
    "Compress",
    "Compress movie",
    "Stop optimization process",
    "Hide details, show movie closer",
    "Show movie details (makes player smaller)",
    "Switch to 2 players mode",
    "Switch to 1 player mode",
    "Original Flash movie",
    "Compressed Flash movie",
    "put_Movie error",
    "Browse",
    "Open",
    "Choose",
    "Folder",
    "Flash movies (*.SWF)",
    "Flash players (*.EXE)",
    "All Files (*.*)",
    "Up one level",
    // The player bar.
    "Play",
    "Back",
    "Forward",
    "Zoom",
    "Zoom out",
    "Zoom in",
    "Stop: stops playback and rewinds to the first frame. This will not stop playback, if the movie is set "
    "to "
    "autostart.",
    "Pause: pauses the movie at current frame",
    "Fit to player area",
    "Zoom to original size",
    "This movie has only 1 frame, you can't rewind it",
    "Position",
    "Details",
    "Pause",
    "Two players",
    "Total progress",
    "Current file",
    // The batch workspace.
    "Select movies to compress",
    "Movies to be compressed",
    "File",
    "Status",
    "Add file",
    "Add selected movies for compression",
    "Add folder",
    "Add files and folders recursively",
    "Cancel searching",
    "Remove",
    "Delete selected tasks",
    "Remove All",
    "Remove optimized",
    "Compress All",
    "Compress all tasks",
    "Browse target folder",
    "Please, select the folder where all the compressed movies will be stored.",
    "Results go to:",
    "Beside each movie",
    "Width of the folder tree",
    "Name",
    "Before",
    "After",
    "Saving",
    "%1 movies, %2",
    "%1 compressed: %2 before, %3 after, %4 saved (%5)",
    "%1 of %2",
    "Saved",
    "Stopped",
    "No active tasks.\r\n Please, add SWF or Flash Player EXE\r\nfiles here to start the compression",
    "Once you have all the movies you want to compress in the list, configure compression settings and press "
    "\"Compress All\".",
    "Do you really want to delete selected item from the task list?",
    "Do you really want to clear task list?",
    "Remove the compressed movies from the task list? Their files stay where they are.",
    "Select a SWF file",
    "Searching...",
    "Morphs:",
    "Shapes:",
    "Fonts:",
    "Actions:",
    "Images:",
    "Sounds:",
    "Video:",
    "Other:",
    "Total:",
    "bytes",
    "Ignored",
    "Error",
    "almost the same",
    "more",
    "saved",
    "Difference",
    "Fit",
    "frame %1 / %2",
    "Difference at frame 1:",
    "Show the compressed movie as it plays",
    "Show what changed: the pixels of this frame that differ from the original",
    "%1, %2 of the pixels changed",
    "Identical",
    "Looks the same",
    "Slightly different",
    "Visibly different",
    "Taking the dropped movies: %1 of %2, %3",
    "These files were not taken:",
    "This file was not taken:",
    "not a SWF movie or a Flash Player projector",
    "Download %1",
    "dropped on the page",
    "%1 was dropped on the page: the browser gives no path, so Kelvara keeps a copy of it. Its result goes "
    "to the folder above, and can be downloaded from the result panel.",
    "dropped movies: %1",
    "dropped",
    "Open a movie to see its sizes here.",
    "Kelvara",
    "Menu",
};

}  // namespace

// The result holds views, not copies, so the characters behind a view have to outlive the vector.
// The entries of kPageTexts and gui_text are string literals, which last as long as the program. A
// new source needs storage that lasts as well, not a string built during the call. Nothing is
// cached: a further call walks the sources and sorts again.
std::vector<std::string_view> InterfaceTexts() {
  std::vector<std::string_view> out(std::begin(kPageTexts), std::end(kPageTexts));
  // This list is kept by hand: a constant added to gui_text reaches the result once it is named
  // here too, and the compiler does not report one left out. The loop deduces its type from the
  // braces, so the entries must all have the same type, here std::string_view.
  for (const auto t : {gui_text::kLocaleTag,         gui_text::kReady,         gui_text::kOptimizing,
                       gui_text::kCancelling,        gui_text::kTabRefused,    gui_text::kCloseQuestion,
                       gui_text::kRestartQuestion,   gui_text::kLanguageLater, gui_text::kPresetSaved,
                       gui_text::kPresetRemoved,     gui_text::kEnded,         gui_text::kForeignBrowser,
                       gui_text::kPlayerMissing,     gui_text::kPlayerWhere,   gui_text::kPlayerOlder,
                       gui_text::kNotValidMovie,     gui_text::kCannotStart,   gui_text::kReplacesSource,
                       gui_text::kOmitted,           gui_text::kStopped,       gui_text::kPreviewNoFile,
                       gui_text::kShownInFolder,     gui_text::kNoFileManager, gui_text::kNameNotSwf,
                       gui_text::kNoFolder,          gui_text::kSearchingIn,   gui_text::kSearchComplete,
                       gui_text::kFilesAdded,        gui_text::kSearchFailed,  gui_text::kCorrupted,
                       gui_text::kCannotPreview,     gui_text::kAlreadyListed, gui_text::kPresetNotFound,
                       gui_text::kNothingToCompress, gui_text::kDropName,      gui_text::kDropTooLarge,
                       gui_text::kDropTooMuch,       gui_text::kDropWrite,     gui_text::kDropBusy})
    out.push_back(t);
  // The questions are asked for by enum value, one line each; a further PresetQuestion value would
  // need its own line.
  out.push_back(PresetQuestionText(PresetQuestion::kOverwrite));
  out.push_back(PresetQuestionText(PresetQuestion::kDelete));
  for (const auto& p : SettingsPages()) {
    out.push_back(p.caption);
    // The heading may be empty and is then skipped, so that it puts no empty text into the list.
    // The caption above is taken without such a test.
    if (!p.heading.empty()) out.push_back(p.heading);
  }
  // Controls without a caption add nothing, for the same reason as pages without a heading.
  for (const auto& c : SettingsControls())
    if (!c.caption.empty()) out.push_back(c.caption);
  // The loop variable here and in the next loop is a copy of the element. That works for elements
  // that are themselves views or pointers to literals; an owning string would die at the end of
  // its turn and leave a dangling view in the list.
  for (const auto t : CaptionsEnglishTexts()) out.push_back(t);
  for (const auto t : RunErrorEnglishTexts()) out.push_back(t);
  // The sort must come before the next step, because unique compares neighbours only: "Stop",
  // "Play", "Stop" becomes "Play", "Stop", "Stop" and then "Play", "Stop". Capitals sort before
  // small letters, and the order in which the sources were gathered is lost.
  std::sort(out.begin(), out.end());
  // Equality is exact, so "Saved" and "saved" both stay. unique returns the end of the kept
  // entries, and erase cuts off what is left behind it.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kv
