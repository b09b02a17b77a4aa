// The GUI's single-movie workspace: the movie open, its preview or compress
// run, the result panel, the chooser and their routes.
#include <algorithm>
#include <cstdlib>

#include "gui/browser_launch.h"
#include "gui/folder_listing.h"
#include "gui/gui_application.h"
#include "gui/interface_texts.h"
#include "gui/panel_variables.h"
#include "texts/run_error_texts.h"

namespace kv::gui {

namespace {

namespace text = gui_text;

// The captions files by the name the page asks for, in the order WriteCaptions makes them.
constexpr std::string_view kCaptionNames[] = {"batch", "help", "result", "tutorial"};

// What the chooser lists for each kind of request.
struct ChooserFilter {
  std::string_view name;
  std::string_view ending;  // "" for every file
  // False lists folders only, whatever `ending` says.
  bool files;
};
// The first entry is also the fallback: Browse uses it for a kind it does not find here.
constexpr ChooserFilter kChooserFilters[] = {
    {"swf", ".swf", true}, {"exe", ".exe", true}, {"all", "", true}, {"folders", "", false}};

}  // namespace

// Pairs names and files by position, so kCaptionNames and captionFiles_ must keep the same order.
// An unknown name, or a file not made yet, gives an empty path, which GetText answers with 404.
std::filesystem::path GuiApp::CaptionsFile(std::string_view name) const {
  for (size_t i = 0; i < std::size(kCaptionNames) && i < captionFiles_.size(); ++i)
    if (kCaptionNames[i] == name) return captionFiles_[i];
  return {};
}

void GuiApp::InitSingle() {
  // The panel of a workspace without a movie, with empty statistics. It stays as it is when the
  // last movie below does not open.
  single_.panel = {{"screen", "1"},
                   {"view", "info"},
                   {"file_info", FileInfoVariable(CaptionsFile("result").string(), SWFStatistics{})},
                   {"optimizing_items", OptimizingItemsVariable(T(text::kOmitted), manager_.Current())}};
  // A last movie that is gone is only logged: no window shows yet to say so.
  const std::string last = settings_.Entry("LastOpenedFile");
  std::string message;
  if (remember_ && !last.empty()) OpenSingleMovie(last, message);
}

// Makes the log's folder before a run needs it. A failure is only reported and the path returned
// all the same, so a missing log does not stop a run; the path is empty when no log is set.
std::filesystem::path GuiApp::LogFileReady() {
  const auto log = settings_.LogFile();
  std::string error;
  if (!log.empty() && !CreateFolders(log.parent_path(), error))
    std::fprintf(stderr, "kelvara gui: no run log: %s\n", error.c_str());
  return log;
}

// Call it with singleMutex_ held. The id leaves the shelf first, so no new request can find the
// file while it is being deleted. previewFile is set for previews only, so after a compress run
// just the id goes and the written movie stays on disk.
void GuiApp::DropPreviewFile() {
  if (!single_.resultId.empty()) shelf_.Remove(single_.resultId);
  single_.resultId.clear();
  std::error_code ec;
  if (!single_.previewFile.empty()) std::filesystem::remove(single_.previewFile, ec);
  single_.previewFile.clear();
}

bool GuiApp::OpenSingleMovie(const std::filesystem::path& path, std::string& message, bool dropped) {
  OpenedMovie movie;
  std::string why;
  // The file is opened into a local `movie` before the lock is taken, so a slow read does not hold
  // up others, and a failure leaves the movie open until now untouched.
  if (path.empty() || !OpenMovieFile(path, temp_, movie, why)) {
    std::fprintf(stderr, "kelvara gui: %s: %s\n", path.c_str(), why.c_str());
    message = T(text::kNotValidMovie);
    return false;
  }
  {
    std::lock_guard lock(singleMutex_);
    DropPreviewFile();
    if (!single_.movieId.empty()) shelf_.Remove(single_.movieId);
    // Add must read movie.input before the next line moves `movie` away.
    single_.movieId = shelf_.Add(movie.input);
    single_.movie = std::move(movie);
    single_.dropped = dropped;
    if (dropped) single_.movie->output.folder = OutputFolderForDrops();
    // The old task belongs to the movie just replaced; with it and the result id gone,
    // SingleLocked reports no result.
    single_.task.reset();
    single_.panel = {
        {"screen", "1"},
        {"view", "info"},
        {"file_info", FileInfoVariable(CaptionsFile("result").string(), single_.movie->statistics)}};
  }
  // A dropped movie lies in the temporary folder, so its path would be of no use as the last
  // opened file at the next start.
  if (!dropped) {
    settings_.SetEntry("LastOpenedFile", path.string());
    SaveSession();
  }
  return true;
}

json GuiApp::MovieJson(const std::string& id, const SWFStatistics& st) const {
  const auto& f = st.frameSize;
  return {{"id", id},
          {"frame", {f.xMin, f.yMin, f.xMax, f.yMax}},
          {"frameRate", st.frameRate},
          {"frameCount", st.frameCount},
          {"background", json::array({st.bgRed, st.bgGreen, st.bgBlue})}};
}

json GuiApp::Single() {
  std::lock_guard lock(singleMutex_);
  return SingleLocked();
}

// For callers that already hold singleMutex_, as SingleComplete does; others go through Single.
// `movie` and `result` stay null until there is something to show.
json GuiApp::SingleLocked() {
  json out = {{"panel", single_.panel},
              {"folder", settings_.Entry("DestinationFolder")},
              {"name", settings_.Entry("LastSavedFile")},
              {"movie", nullptr},
              {"result", nullptr}};
  if (single_.movie) {
    const auto& m = *single_.movie;
    json movie = MovieJson(single_.movieId, m.statistics);
    movie["path"] = m.source.string();
    movie["outputName"] = m.output.name;
    movie["outputFolder"] = m.output.folder;
    movie["dropped"] = single_.dropped;
    movie["name"] = m.source.filename().string();
    out["movie"] = movie;
  }
  if (!single_.resultId.empty() && single_.task) {
    const auto r = single_.task->GetResult();
    if (r.after) {
      out["result"] = MovieJson(single_.resultId, *r.after);
      out["result"]["file"] = r.writtenPath;
      // A preview is written under a temporary name, so the page gets the movie's output name
      // instead. A compress run shows the name it wrote: "/out/a.swf" gives "a.swf".
      out["result"]["name"] = single_.preview ? single_.movie->output.name
                                              : std::filesystem::path(r.writtenPath).filename().string();
    }
  }
  return out;
}

json GuiApp::StartSingle(const json& b) {
  if (manager_.IsRunActive()) return json{{"ok", false}};
  // Waits for what is left of the previous run before taking singleMutex_. SingleComplete needs
  // that lock, so waiting with it held could block both.
  manager_.WaitForRun();
  std::unique_lock lock(singleMutex_);
  if (!single_.movie) return json{{"ok", false}, {"message", T(text::kNotValidMovie)}};
  const bool preview = b.value("preview", false);
  const std::string folder = b.value("folder", ""), name = b.value("name", "");
  const auto& m = *single_.movie;
  // A preview takes folder and name from the movie's own output, a compress run from the request.
  // The task is only a local until the checks below have passed, so a refusal leaves the panel as
  // it was.
  auto task =
      std::make_shared<OptimizationTask>(m.input.string(), m.source.string(), m.source.string(),
                                         preview ? m.output.folder : folder, preview ? m.output.name : name);
  if (!preview) {
    if (folder.empty() || name.empty()) return json{{"ok", false}};
    if (!HasEnding(name, ".swf")) return json{{"ok", false}, {"message", T(text::kNameNotSwf)}};
    std::error_code ec;
    // weakly_canonical resolves links and ".." and accepts a target that does not exist yet, so
    // "/m/x/../a.swf" is recognised as "/m/a.swf". equivalent adds the case of two names for one
    // file, such as a hard link.
    const auto target = std::filesystem::weakly_canonical(std::filesystem::path(folder) / name, ec);
    const auto source = std::filesystem::weakly_canonical(m.source, ec);
    if (target == source || std::filesystem::equivalent(target, source, ec))
      return json{{"ok", false}, {"message", T(text::kReplacesSource)}};
    settings_.SetEntry("DestinationFolder", folder);
    settings_.SetEntry("LastSavedFile", name);
    SaveSession();
  }
  // From here the earlier result is gone, even if the run then fails to start.
  DropPreviewFile();
  RunSettings run;
  run.logPath = LogFileReady();
  run.tempFiles = &temp_;
  manager_.SetRunSettings(run);
  {
    std::lock_guard question(questionMutex_);
    // Cleared before the run begins, so a cancelled question from an earlier run does not count
    // for this one.
    questionCancelled_ = false;
  }
  // task and active have to be set before StartSingleRun, because SingleComplete ignores a run
  // that finds them unset.
  single_.task = task;
  single_.active = true;
  single_.preview = preview;
  single_.panel = {{"screen", "2"},
                   {"view", "progress"},
                   {"file_info", FileInfoVariable(CaptionsFile("result").string(), m.statistics)},
                   {"optimizing_items", OptimizingItemsVariable(T(text::kOmitted), manager_.Current())},
                   {"optimize_progress", "0"}};
  // SingleComplete takes this lock and may come before StartSingleRun returns, so it must be free
  // by then.
  lock.unlock();
  // The pages hear of the start before the run can end: a short run's end must have the last word.
  const std::string status = StatusText();
  SetStatus(T(text::kOptimizing), false);
  PublishSingle();
  if (!manager_.StartSingleRun(task, preview, this)) {
    // Undoes the start: the task and the active mark are cleared, the panel returns to the movie's
    // information, and the pages are told again, since they have already heard of a run.
    lock.lock();
    single_.task.reset();
    single_.active = false;
    single_.panel["screen"] = "1";
    single_.panel["view"] = "info";
    lock.unlock();
    SetStatus(status, false);
    PublishSingle();
    return json{{"ok", false}, {"message", T(text::kCannotStart) + " " + std::string(kSupportAddress)}};
  }
  SettingsChanged();
  return json{{"ok", true}};
}

void GuiApp::SingleComplete(const RunSummary& s) {
  std::unique_lock lock(singleMutex_);
  // Lets through only the end of a run begun by StartSingle; clearing `active` makes a second call
  // for the same run do nothing.
  if (!single_.active || !single_.task) return;
  single_.active = false;
  const auto& task = *single_.task;
  const auto r = task.GetResult();
  json& panel = single_.panel;
  panel["log_url"] = "/log";
  // The order decides mixed outcomes: a failure is shown even if the run was also cancelled, and a
  // cancelled run shows no result even if a file was written.
  if (task.failed.load()) {
    panel["fatal_error"] = RunErrorText(r.failureCode, [this](std::string_view t) { return T(t); });
    panel["view"] = "error";
  } else if (task.cancelled.load() || s.cancelled != 0 ||
             (task.filtersAsked.load() && !task.filtersAccepted.load())) {
    panel["screen"] = "1";
    panel["view"] = "info";
    // A filter question that was not accepted also returns to the information view, but without
    // the notice that the run was stopped.
    if (task.cancelled.load() || s.cancelled != 0) panel["notice"] = T(text::kStopped);
  } else if (r.after && !r.writtenPath.empty()) {
    const std::string info = PreviewInfoVariable(task.originalSize.load(), task.optimizedSize.load(),
                                                 DurationText(s.durationMicroseconds), 0, 0);
    panel["optimize_result"] = StatisticsNumbers(*r.after);
    panel["preview_info"] = info;
    // A preview writes the same key twice; a compress run fills both preview_info and
    // optimized_info.
    panel[single_.preview ? "preview_info" : "optimized_info"] = info;
    panel["preview"] = single_.preview;
    panel["microseconds"] = s.durationMicroseconds;
    panel["view"] = "result";
    // Only a preview's file is recorded for deletion. A compress run's file belongs to the user
    // and is merely put on the shelf.
    if (single_.preview) single_.previewFile = r.writtenPath;
    single_.resultId = shelf_.Add(r.writtenPath);
  } else {
    panel["screen"] = "1";
    panel["view"] = "info";
  }
  // The state is put into text form under the lock and published after it is released, so the
  // pages get one consistent picture and publishing does not hold up other requests.
  const json now = SingleLocked();
  lock.unlock();
  server_.Events().Publish({"single", now.dump(), {}});
  SettingsChanged();
}

json GuiApp::Browse(const json& b) {
  const std::string kind = b.value("kind", "swf");
  const ChooserFilter* filter = &kChooserFilters[0];
  for (const auto& f : kChooserFilters)
    if (f.name == kind) filter = &f;
  std::filesystem::path folder = b.value("folder", "");
  // A relative path would depend on the program's working directory, so it is treated like an
  // empty one: the home folder, or "/" when HOME is unset or empty.
  if (folder.empty() || !folder.is_absolute()) {
    const char* home = std::getenv("HOME");
    folder = home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::path("/");
  }
  // Works on the text alone: "/a/b/../c" becomes "/a/c" without asking the disk, and links are not
  // followed.
  folder = folder.lexically_normal();
  const FolderListing list = ListFolder(folder, [filter](const std::filesystem::path& f) {
    return filter->files && (filter->ending.empty() || HasEnding(f, filter->ending));
  });
  if (!list.ok) return json{{"ok", false}, {"folder", folder.string()}, {"message", T(text::kNoFolder)}};
  // Each file's size and time of change (seconds since 1970), for the chooser's columns; -1 when unknown.
  json sizes = json::array();
  // Both arrays run parallel to list.files, so each name must add exactly one entry to each. A
  // file that vanished since the listing gets -1 in both instead of ending the request.
  json times = json::array();
  for (const auto& name : list.files) {
    std::error_code ec;
    const auto file = folder / name;
    const auto size = std::filesystem::file_size(file, ec);
    sizes.push_back(ec ? json(-1) : json(size));
    const auto time = std::filesystem::last_write_time(file, ec);
    times.push_back(ec ? json(-1)
                       : json(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::file_clock::to_sys(time).time_since_epoch())
                                  .count()));
  }
  return json{{"ok", true},
              {"folder", folder.string()},
              {"parent", folder.has_relative_path() ? folder.parent_path().string() : std::string()},
              {"dirs", list.folders},
              {"files", list.files},
              {"sizes", std::move(sizes)},
              {"times", std::move(times)}};
}

void GuiApp::AddSingleRoutes() {
  server_.Get("/api/single", [this] {
    // mutex_ is taken before Single takes singleMutex_, the same order as in a drop.
    std::lock_guard lock(mutex_);
    return Single();
  });
  server_.Post("/api/browse", Locked([this](const json& b) { return Browse(b); }));
  server_.Post("/api/movie/open", Locked([this](const json& b) {
                 // Opening a movie would delete the preview and reset the task that a run is still
                 // using.
                 if (manager_.IsRunActive()) return json{{"ok", false}};
                 std::string message;
                 if (!OpenSingleMovie(std::filesystem::path(b.value("path", "")), message))
                   return json{{"ok", false}, {"message", message}};
                 PublishSingle();
                 return json{{"ok", true}, {"single", Single()}};
               }));
  server_.Post("/api/single/run", Locked([this](const json& b) { return StartSingle(b); }));
  // "Show me the file": the result's folder in the file manager, or where it is when none opens.
  server_.Post("/api/single/show-file", [this](const json&) {
    std::string written;
    bool preview = true;
    {
      // The path is copied under the lock, which is released before the file manager is started,
      // so a slow start does not hold up the workspace.
      std::lock_guard lock(singleMutex_);
      if (single_.task && !single_.resultId.empty()) {
        written = single_.task->GetResult().writtenPath;
        preview = single_.preview;
      }
    }
    // `preview` starts as true and `written` empty, so having no result gives the same answer as a
    // preview.
    if (written.empty() || preview) return json{{"opened", false}, {"message", T(text::kPreviewNoFile)}};
    const bool opened = OpenInFileManager(std::filesystem::path(written).parent_path().string());
    std::string said = T(opened ? text::kShownInFolder : text::kNoFileManager);
    // Only a text that contains %s gets the path; one without it is shown unchanged.
    if (const size_t at = said.find("%s"); at != std::string::npos) said.replace(at, 2, written);
    return json{{"opened", opened}, {"message", said}};
  });
  // Only what is on the shelf can be fetched, so opening another movie or dropping a result also
  // ends access by the old id.
  server_.ServeMovies([this](const std::string& id) { return shelf_.Find(id); });
  // The pattern repeats the names in kCaptionNames; a new captions file has to be added in both
  // places.
  server_.GetText("/captions/(batch|help|result|tutorial)\\.xml", "text/xml; charset=utf-8",
                  [this](const std::string& name) { return CaptionsFile(name); });
  // The group is there because GetText passes the first group to its lookup, which ignores it
  // here. The path is read on each request, and an empty one gives 404.
  server_.GetText("/(log)", "text/html; charset=utf-8",
                  [this](const std::string&) { return settings_.LogFile(); });
}

}  // namespace kv::gui
