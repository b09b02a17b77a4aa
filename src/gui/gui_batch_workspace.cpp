// The GUI's batch workspace: the folder tree, the task list and its search,
// the output folders, Compress All and its panel, and their routes.
#include <algorithm>
#include <system_error>

#include "analysis/folder_search.h"
#include "analysis/movie_collector.h"
#include "core/text_format.h"
#include "gui/folder_listing.h"
#include "gui/gui_application.h"
#include "gui/interface_texts.h"
#include "gui/panel_variables.h"
#include "gui/task_status.h"
#include "texts/run_error_texts.h"

namespace kv::gui {

namespace {

namespace text = gui_text;

// A search tells where it is and what it added at most this often.
constexpr auto kSearchNoteEvery = std::chrono::milliseconds(150);
// A page may still fetch this many of its latest previews. The fifth movie shown takes the first
// one off the shelf.
constexpr size_t kPreviewsKept = 4;

}  // namespace

// Called for each row sent to the page, also while the run's worker changes the task, so the flags
// are read once into state and the answer is built from that copy.
json GuiApp::StatusJson(const OptimizationTask& task) {
  static constexpr const char* kKinds[] = {"", "bar", "text"};
  const TaskState state = StateOf(task);
  const TaskStatus st = StatusOf(state, [this](std::string_view t) { return T(t); });
  json out = {{"kind", kKinds[static_cast<int>(st.kind)]},
              {"percent", st.percent},
              {"text", st.text},
              {"red", st.red},
              {"reason", ""}};
  // The reason stays an empty string for a cancelled task, even one marked failed, so the page
  // shows a cause only for real failures.
  if (state.failed && !state.cancelled) out["reason"] = task.GetResult().failureReason;
  // The page writes a saving in the language's own number forms.
  if (st.kind == TaskStatus::Kind::kText && state.percent >= 100 && !state.failed && !state.cancelled &&
      !(state.filtersAsked && !state.filtersAccepted))
    out["saving"] = state.saving;
  return out;
}

// Joins what the list knows (id, text, size) with what the task reports. Sizes after, saving and
// download are null until there is a written result, so the page can tell "not yet" from zero.
json GuiApp::RowJson(const BatchRow& row) {
  const OptimizationTask& task = *row.task;
  const auto r = task.GetResult();
  // A result counts only when the task is done, did not fail and names a file. BatchComplete uses
  // the same three conditions, so the rows and the panel's totals agree; change both together.
  const bool written = task.done.load() && !task.failed.load() && !r.writtenPath.empty();
  const std::string name = written ? std::filesystem::path(r.writtenPath).filename().string() : std::string();
  const bool dropped = drops_.Contains(task.SourcePath());
  json download = nullptr;
  // Only dropped movies get a download id, and only once their result exists. Other rows keep null
  // here.
  if (dropped && written) download = shelf_.IdFor(r.writtenPath);
  return {{"id", row.id},
          {"dropped", dropped},
          {"download", download},
          {"written", written ? r.writtenPath : std::string()},
          {"text", row.text},
          {"folder", std::filesystem::path(task.SourcePath()).parent_path().string()},
          {"size", row.size},
          {"after", written ? json(task.optimizedSize.load()) : json(nullptr)},
          {"saving", written ? json(task.saving.load()) : json(nullptr)},
          {"status", StatusJson(task)},
          {"result", name == row.defaultName ? std::string() : name}};
}

// Starting at an index lets a page fetch just the rows it lacks: with 40 rows known it asks from
// 40. The index is sent back so the page knows where the rows belong.
json GuiApp::BatchRows(size_t from) {
  json rows = json::array();
  for (const auto& r : batch_.Rows(from)) rows.push_back(RowJson(r));
  return {{"generation", batch_.Generation()}, {"from", from}, {"rows", std::move(rows)}};
}

json GuiApp::OutputFolders() const {
  return {{"recent", settings_.RecentFolders()}, {"current", settings_.CurrentFolderIndex()}};
}

// The list's state without its rows, small enough to publish on every change. It runs on the
// search thread and the run's worker too, so it must not read anything guarded by mutex_.
json GuiApp::ListState() {
  return {{"generation", batch_.Generation()},
          {"count", batch_.Size()},
          {"searching", searching_.load()},
          {"anyFinished", batch_.AnyFinished()}};
}

json GuiApp::Batch() {
  json out = BatchRows(0);
  out.update(ListState());
  out["folders"] = OutputFolders();
  out["downloadFolder"] = DownloadFolder().string();
  out["treeItem"] = settings_.Entry("LastTreeItem");
  // Taken after mutex_, which the caller holds. Code that holds batchMutex_ must therefore never
  // wait for mutex_.
  std::lock_guard lock(batchMutex_);
  out["panel"] = batchPanel_;
  out["searchComplete"] = searchComplete_;
  return out;
}

json GuiApp::Tree(const json& b) {
  std::filesystem::path folder = b.value("folder", "/");
  if (folder.empty() || !folder.is_absolute()) folder = "/";
  // Resolves dots in the text alone, without asking the disk: "/a/../b" becomes "/b".
  folder = folder.lexically_normal();
  const FolderListing list = ListFolder(folder, [](const std::filesystem::path& f) {
    // The ending is tested first, so only .exe files are examined for being a projector.
    return HasEnding(f, ".swf") || (HasEnding(f, ".exe") && IsProjectorFile(f));
  });
  if (!list.ok) return json{{"ok", false}, {"folder", folder.string()}};
  return json{{"ok", true}, {"folder", folder.string()}, {"dirs", list.folders}, {"files", list.files}};
}

json GuiApp::PreviewMovie(const std::filesystem::path& path) {
  OpenedMovie movie;
  std::string why;
  // The file is opened before batchMutex_ is taken, so a slow movie does not hold up the run's
  // worker, which needs that lock to report its end.
  if (path.empty() || !OpenMovieFile(path, temp_, movie, why))
    return {{"ok", false}, {"message", T(text::kCorrupted)}};
  std::lock_guard lock(batchMutex_);
  // The last few stay fetchable: a page that clicks through rows may still be loading an earlier one.
  batchPreviewIds_.push_back(shelf_.Add(movie.input));
  if (batchPreviewIds_.size() > kPreviewsKept) {
    shelf_.Remove(batchPreviewIds_.front());
    batchPreviewIds_.pop_front();
  }
  // The id just added is still the last one, since dropping takes from the front.
  json m = MovieJson(batchPreviewIds_.back(), movie.statistics);
  m["bytes"] = movie.statistics.bytes;
  return {{"ok", true}, {"movie", std::move(m)}};
}

json GuiApp::TreeSelect(const json& b) {
  const std::string path = b.value("path", "");
  // Stored before the path is checked, so an empty path clears the remembered item and a folder is
  // remembered like a movie.
  settings_.SetEntry("LastTreeItem", path);
  SaveSession();
  std::error_code ec;
  if (path.empty()) return {{"ok", false}};
  // With the error code nothing is thrown for a missing path; it counts as no folder and goes on
  // to PreviewMovie, which answers with the message.
  if (std::filesystem::is_directory(path, ec)) return {{"ok", true}, {"folder", true}};
  return PreviewMovie(path);
}

json GuiApp::BatchAdd(const json& b) {
  if (BatchBusy()) return {{"ok", false}};
  const std::filesystem::path path = b.value("path", "");
  if (!HasEnding(path, ".swf") && !HasEnding(path, ".exe"))
    return {{"ok", false}, {"message", T(text::kCorrupted)}};
  // Opening the movie comes before adding it, so a file that cannot be opened never becomes a row.
  // A duplicate is still answered with its preview.
  json preview = PreviewMovie(path);
  if (!preview.value("ok", false)) return preview;
  int64_t id = 0;
  const Refusal r = batch_.Add(path, {}, &id);
  if (r != Refusal::kNone)
    return {{"ok", false},
            {"message", T(r == Refusal::kDuplicate ? text::kAlreadyListed : text::kCorrupted)},
            {"movie", preview["movie"]}};
  PublishList();
  return {{"ok", true}, {"id", id}, {"movie", preview["movie"]}};
}

json GuiApp::BatchSearch(const json& b) {
  if (searching_.load()) {
    searchCancel_ = true;
    return {{"ok", true}, {"cancelled", true}};
  }
  const std::filesystem::path folder = b.value("folder", "");
  if (manager_.IsRunActive() || folder.empty()) return {{"ok", false}};
  // The last search has cleared searching_, but its thread object still needs joining: assigning a
  // new thread to a joinable one ends the program. The caller holds mutex_ here, so SearchThread
  // must never wait for it.
  if (search_.joinable()) search_.join();
  // A cancel left from the last search would stop this one at once. Both flags are set before the
  // thread starts, because the thread reads the one and clears the other.
  searchCancel_ = false;
  searching_ = true;
  {
    std::lock_guard lock(batchMutex_);
    searchComplete_.clear();
  }
  try {
    // The folder is captured by copy, as the thread outlives this call and SearchThread only takes
    // a reference.
    search_ = std::thread([this, folder] { SearchThread(folder); });
  } catch (const std::system_error& e) {
    // Without this the list would stay busy for good, since no thread exists to clear the flag.
    searching_ = false;
    std::string said = T(text::kSearchFailed);
    if (const size_t at = said.find("%d"); at != std::string::npos)
      said.replace(at, 2, std::to_string(e.code().value()));
    return {{"ok", false}, {"message", said}};
  }
  server_.Events().Publish({"search", json{{"searching", true}}.dump(), {}});
  return {{"ok", true}};
}

void GuiApp::SearchThread(const std::filesystem::path& folder) {
  const std::string where = T(text::kSearchingIn) + " ";
  Clock::time_point lastNote{}, lastRows{};
  const int taken = SearchFolder(folder, temp_.Folder(), &searchCancel_,
                                 {[&](const std::filesystem::path& f) {
                                    // The time is kept only when a note goes out: with files at 0,
                                    // 100 and 160 ms after a note, the one at 100 is passed over
                                    // and the one at 160 shown.
                                    if (Clock::now() - lastNote < kSearchNoteEvery) return;
                                    lastNote = Clock::now();
                                    SetStatus(where + f.string(), false);
                                  },
                                  [&](const std::filesystem::path& f) {
                                    // The folder searched goes along with the file, unlike in
                                    // BatchAdd, which passes none. False tells the search that the
                                    // file was refused, for example as a duplicate.
                                    if (batch_.Add(f, folder) != Refusal::kNone) return false;
                                    if (Clock::now() - lastRows >= kSearchNoteEvery) {
                                      lastRows = Clock::now();
                                      PublishList();
                                    }
                                    return true;
                                  }});
  SetStatus(T(text::kReady), false);
  // Label and count are joined by a semicolon, so 12 files give the label, then ";12 " and the
  // words for files added.
  const std::string complete =
      T(text::kSearchComplete) + ";" + std::to_string(taken) + " " + T(text::kFilesAdded);
  {
    std::lock_guard lock(batchMutex_);
    searchComplete_ = complete;
  }
  // Cleared only after the closing text is stored, so a page that sees the search ended also finds
  // its text. The list published next includes rows added since the last timed note.
  searching_ = false;
  PublishList();
  server_.Events().Publish({"search", json{{"searching", false}, {"complete", complete}}.dump(), {}});
}

// The destructor calls this while the members the search uses still exist. It does nothing harmful
// when no search ever ran, as there is then nothing to join.
void GuiApp::EndSearch() {
  searchCancel_ = true;
  if (search_.joinable()) search_.join();
}

json GuiApp::BatchRemove(const json& b, std::string_view which) {
  if (BatchBusy()) return {{"ok", false}};
  size_t n = 0;
  if (which == "selected") {
    std::vector<int64_t> ids;
    // Entries that are not whole numbers are skipped: 3, "x", 5 removes rows 3 and 5.
    for (const auto& id : b.value("ids", json::array()))
      if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    n = batch_.Remove(ids);
  } else if (which == "all") {
    n = batch_.RemoveAll();
  } else {
    n = batch_.RemoveFinished();
  }
  PublishList();
  return {{"ok", true}, {"removed", n}};
}

json GuiApp::BatchOutput(const json& b) {
  // The refusal carries the folders as they stand, so the page can put its selection back.
  if (manager_.IsRunActive()) return {{"ok", false}, {"folders", OutputFolders()}};
  // One change per request, the first that applies: a new folder, then results beside their
  // sources, then an entry of the recent list.
  if (const std::string folder = b.value("folder", ""); !folder.empty())
    settings_.AddOutputFolder(folder);
  else if (b.value("beside", false))
    settings_.UseSourceFolders();
  else if (b.contains("index"))
    settings_.ChooseOutputFolder(b.value("index", -1));
  SaveSession();
  return {{"ok", true}, {"folders", OutputFolders()}};
}

void GuiApp::StopRun() {
  // A second Stop while the first is pending does nothing.
  if (manager_.IsRunActive() && !manager_.IsCancelRequested()) {
    // The text first: the run's end may follow at once and must have the last word.
    SetStatus(T(text::kCancelling), false);
    manager_.Stop();
    CancelQuestion();
  }
}

json GuiApp::CompressAll() {
  if (manager_.IsRunActive()) {
    StopRun();
    return {{"ok", true}, {"stopping", true}};
  }
  if (searching_.load()) return {{"ok", false}};
  const auto rows = batch_.Rows();
  if (rows.empty()) return {{"ok", false}, {"message", T(text::kNothingToCompress)}};
  // The last worker must be gone before the settings and runRows_ are replaced, because its
  // BatchComplete reads those rows.
  manager_.WaitForRun();
  RunSettings run;
  run.outputFolder = settings_.CurrentFolder();
  run.logPath = LogFileReady();
  run.tempFiles = &temp_;
  run.numberClashes = true;
  manager_.SetRunSettings(run);
  {
    std::lock_guard question(questionMutex_);
    // Stopping a run cancels its open question; the mark must not carry over into this run.
    questionCancelled_ = false;
  }
  std::vector<TaskRef> tasks;
  {
    std::lock_guard lock(batchMutex_);
    runRows_ = rows;
    for (const auto& r : rows) tasks.push_back(r.task);
    // Set before the run starts, as BatchComplete returns at once when it is unset and a short run
    // would leave the panel unfinished.
    batchActive_ = true;
    batchPanel_ = {{"xml_url", "/captions/batch.xml"}, {"current_state", "0"}};
  }
  // The pages hear of the start before the run can end: a short run's end must have the last word.
  const std::string status = StatusText();
  SetStatus(T(text::kOptimizing), false);
  server_.Events().Publish(
      {"batchRun",
       json{{"active", true}, {"panel", {{"xml_url", "/captions/batch.xml"}, {"current_state", "0"}}}}.dump(),
       {}});
  // When the start is refused, everything announced above is taken back: the active mark, the
  // panel, the status text and the pages' view.
  if (!manager_.StartBatchRun(tasks, this)) {
    {
      std::lock_guard lock(batchMutex_);
      batchActive_ = false;
      batchPanel_ = json::object();
    }
    SetStatus(status, false);
    server_.Events().Publish({"batchRun", json{{"active", false}, {"panel", json::object()}}.dump(), {}});
    return {{"ok", false}, {"message", T(text::kCannotStart) + " " + std::string(kSupportAddress)}};
  }
  SettingsChanged();
  return {{"ok", true}};
}

void GuiApp::BatchComplete(const RunSummary& s) {
  std::unique_lock lock(batchMutex_);
  if (!batchActive_) return;
  batchActive_ = false;
  // Failures outrank a cancel: one failed file in a cancelled run gives 2, a cancel without
  // failures 3, and anything else 1.
  const int state = s.filesFailed > 0 ? 2 : s.cancelled != 0 ? 3 : 1;
  // State, rows, average saving, duration and failures: 10 rows with one failed and an average of
  // 12.5 start "2;10;12.50;" and end in ";1". The rows count all of the run, also those never
  // reached.
  batchPanel_["current_state"] =
      Format("%d;%d;%2.2f;%s;%d", state, static_cast<int>(runRows_.size()), s.averageSaving,
             DurationText(s.durationMicroseconds).c_str(), s.filesFailed);
  batchPanel_["log_url"] = "/log";
  // The same figures as numbers, for the page to write in the language's forms.
  uint64_t before = 0, after = 0;
  int written = 0;
  for (const auto& r : runRows_) {
    const OptimizationTask& t = *r.task;
    // Both totals skip the same rows, so they stay comparable: 1000 to 800 bytes beside a failed
    // movie of 500 gives 1000 and 800.
    if (!t.done.load() || t.failed.load() || t.GetResult().writtenPath.empty()) continue;
    ++written;
    before += t.originalSize.load();
    after += t.optimizedSize.load();
  }
  batchPanel_["run"] = {{"state", state},
                        {"files", runRows_.size()},
                        {"written", written},
                        {"failed", s.filesFailed},
                        {"averageSaving", s.averageSaving},
                        {"microseconds", s.durationMicroseconds},
                        {"before", before},
                        {"after", after}};
  // Copied under the lock, so publishing can happen after it is released.
  const json panel = batchPanel_;
  lock.unlock();
  server_.Events().Publish({"batchRun", json{{"active", false}, {"panel", panel}}.dump(), {}});
  PublishList();
}

void GuiApp::AddBatchRoutes() {
  // The tree, rows and preview routes go without mutex_, so they still answer while a locked
  // request such as CompressAll waits for the last worker.
  server_.Post("/api/tree", [this](const json& b) { return Tree(b); });
  server_.Post("/api/batch/rows", [this](const json& b) {
    const int64_t from = b.value("from", int64_t{0});
    // A negative start counts as 0; cast directly it would become a huge index.
    return BatchRows(from > 0 ? static_cast<size_t>(from) : 0);
  });
  server_.Post("/api/batch/tree-select", Locked([this](const json& b) { return TreeSelect(b); }));
  server_.Post("/api/batch/preview", [this](const json& b) {
    const TaskRef task = batch_.Task(b.value("id", int64_t{0}));
    // An id no longer in the list yields no task and gets the same message as a movie that cannot
    // be opened.
    return task ? PreviewMovie(task->InputPath()) : json{{"ok", false}, {"message", T(text::kCorrupted)}};
  });
  server_.Post("/api/batch/add", Locked([this](const json& b) { return BatchAdd(b); }));
  server_.Post("/api/batch/search", Locked([this](const json& b) { return BatchSearch(b); }));
  server_.Post("/api/batch/remove", Locked([this](const json& b) { return BatchRemove(b, "selected"); }));
  server_.Post("/api/batch/remove-all", Locked([this](const json& b) { return BatchRemove(b, "all"); }));
  server_.Post("/api/batch/remove-optimized",
               Locked([this](const json& b) { return BatchRemove(b, "optimized"); }));
  server_.Post("/api/batch/output", Locked([this](const json& b) { return BatchOutput(b); }));
  server_.Post("/api/batch/compress", Locked([this](const json&) { return CompressAll(); }));
}

}  // namespace kv::gui
