// Movies dropped on the page: each file's bytes kept in the temporary folder,
// then opened in the single-movie workspace or added to the task list as
// "Add folder" adds; results go to the output folder or the download folder,
// and can be downloaded.
#include "gui/gui_application.h"
#include "gui/interface_texts.h"
#include "options/app_folders.h"

namespace kv::gui {

namespace {

namespace text = gui_text;

std::string_view RefusalText(DroppedFiles::Refusal r) {
  using R = DroppedFiles::Refusal;
  return r == R::kTooLarge  ? text::kDropTooLarge
         : r == R::kTooMuch ? text::kDropTooMuch
         : r == R::kWrite   ? text::kDropWrite
                            : text::kDropName;
}

// A key the page did not send reads as an empty string, so a drop without `target` goes to the
// task list.
std::string Value(const std::map<std::string, std::string>& query, const std::string& key) {
  const auto it = query.find(key);
  return it == query.end() ? std::string() : it->second;
}

}  // namespace

// The settings' folder wins and the download folder stands in when it is empty. A folder that
// cannot be made is only logged and its path is still returned, so a failure shows up later, when
// a result is written.
std::filesystem::path GuiApp::OutputFolderForDrops() {
  std::filesystem::path folder = settings_.CurrentFolder();
  if (folder.empty()) folder = DownloadFolder();
  std::string error;
  if (!CreateFolders(folder, error)) std::fprintf(stderr, "kelvara gui: %s\n", error.c_str());
  return folder;
}

json GuiApp::Drop(const std::map<std::string, std::string>& query, std::string_view bytes) {
  const std::string name = Value(query, "name");
  const bool single = Value(query, "target") == "single";
  json out = {{"ok", false}, {"name", name}};
  // Each target has its own busy test, made before Store so that a refused drop leaves no file
  // behind.
  if (single ? manager_.IsRunActive() : BatchBusy()) {
    out["message"] = T(text::kDropBusy);
    return out;
  }
  const DroppedFiles::Stored stored = drops_.Store(Value(query, "group"), name, bytes);
  if (stored.refusal != DroppedFiles::Refusal::kNone) {
    out["message"] = T(RefusalText(stored.refusal)) + (stored.error.empty() ? "" : " " + stored.error);
    return out;
  }
  if (single) {
    std::string message;
    // `true` marks the movie as dropped: its results go to OutputFolderForDrops and it is not
    // remembered as the last opened file.
    if (!OpenSingleMovie(stored.file, message, true)) {
      out["message"] = message;
      return out;
    }
    PublishSingle();
    out["ok"] = true;
    out["single"] = Single();
    return out;
  }
  int64_t id = 0;
  const Refusal r = batch_.Add(stored.file, stored.folder, &id);
  if (r != Refusal::kNone) {
    out["message"] = T(r == Refusal::kDuplicate ? text::kAlreadyListed : text::kCorrupted);
    return out;
  }
  const TaskRef task = batch_.Task(id);
  // Only the folder changes, the task keeps its output name. This comes before PublishList so that
  // the pages receive the final target.
  batch_.SetTarget(id, OutputFolderForDrops().string(), task->OutputName());
  PublishList();
  out["ok"] = true;
  out["id"] = id;
  return out;
}

void GuiApp::AddDropRoutes() {
  server_.PostBytes("/api/drop", kMaxDroppedFile, [this](const auto& query, std::string_view bytes) {
    // Drop runs with mutex_ held; OpenSingleMovie and Single take singleMutex_ inside it, so the
    // order is mutex_ first.
    std::lock_guard lock(mutex_);
    return Drop(query, bytes);
  });
}

}  // namespace kv::gui
