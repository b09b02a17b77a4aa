/*
 * Runs the optimizer's graphical interface as a local server with a browser page as its window.
 * AddRoutes ties requests to GuiApp methods; these change the state, start runs through manager_
 * and publish events that tell the pages. A run's worker calls back through the RunObserver
 * methods, and a folder search has a thread of its own. RunGuiCommand sets the order: block the
 * signals, build GuiApp, start the server, start the command-line job, open the page, poll until a
 * signal, a quit request or idleness, then Finish.
 */
#include "ui/gui_app.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/temp_files.h"
#include "core/atomic_file.h"
#include "core/kv_exception.h"
#include "core/text_format.h"
#include "optimize/run/optimize_manager.h"
#include "options/app_folders.h"
#include "options/app_settings.h"
#include "options/builtin_presets.h"
#include "options/settings_store.h"
#include "ui/batch_list.h"
#include "ui/browser_launch.h"
#include "ui/captions_files.h"
#include "ui/command_job.h"
#include "ui/folder_search.h"
#include "ui/gui_server.h"
#include "ui/interface_texts.h"
#include "ui/language_file.h"
#include "ui/movie_collector.h"
#include "ui/movie_opening.h"
#include "ui/movie_shelf.h"
#include "ui/panel_variables.h"
#include "ui/ruffle_check.h"
#include "ui/run_error_texts.h"
#include "ui/settings_area.h"
#include "ui/task_status.h"

namespace kv {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace text = gui_text;

constexpr std::string_view kUsage =
    "usage: kelvara gui [/f MOVIE [/t TARGET]]... [/o PRESET] [/d FOLDER] [--no-browser]\n";
// How long the program stays up with no page connected and no run or search at work; see Idle.
constexpr auto kIdleLimit = std::chrono::seconds(60);
constexpr auto kTemporaryStatus = std::chrono::seconds(5);
// A search tells where it is and what it added at most this often.
constexpr auto kSearchNoteEvery = std::chrono::milliseconds(150);

// Values the GUI keeps in the store's Options section.
constexpr std::string_view kRememberLastSwf = "RememberLastSwf";
// The index is the workspace number the page sends to /api/settings/mode and the place in
// expanded_.
constexpr std::string_view kExpandedNames[] = {"FirstTabExpanded", "SecondTabExpanded"};
// With no number stored, quitting during a run asks the page. A stored 0 refuses to quit, and
// another number quits without asking.
constexpr std::string_view kCloseAnswer = "CloseQuestionAnswer";
// Stored as 1 for yes and 0 for no by /api/answer. While it is absent, AskDropFilters puts the
// question to the page.
constexpr std::string_view kFiltersAnswer = "FiltersQuestionAnswer";

// The buttons of the selector map to these built-in indices; "Custom" is 5.
constexpr int32_t kSelectorOrder[] = {1, 2, 0, 3, 4, 5};

// The captions files by the name the page asks for, in the order WriteCaptions makes them.
constexpr std::string_view kCaptionNames[] = {"batch", "help", "result", "tutorial"};

// What the chooser lists for each kind of request.
struct ChooserFilter {
  std::string_view name;
  std::string_view ending;  // "" for every file
  bool files;
};
// Browse falls back to the first row when the page sends a kind that is not listed, so "swf" has
// to stay first.
constexpr ChooserFilter kChooserFilters[] = {
    {"swf", ".swf", true}, {"exe", ".exe", true}, {"all", "", true}, {"folders", "", false}};

// The single-movie workspace: the movie open, its run and the result.
struct SingleMovie {
  std::optional<OpenedMovie> movie;
  // The shelf id under which the page fetches the open movie. It changes together with movie.
  std::string movieId;
  // The shelf id of the result, empty when there is none. SingleLocked reports a result when both
  // this and task are set.
  std::string resultId;
  // A preview's result, kept for "run_swf" until the next run, movie or exit.
  std::filesystem::path previewFile;
  // Shared with the manager during the run and kept afterwards, because SingleLocked reads the
  // result's statistics from it.
  TaskRef task;
  bool active = false;  // a run of this workspace is on
  // Tells SingleComplete whether the written file is a throwaway previewFile or the user's own
  // output.
  bool preview = false;
  json panel = json::object();  // the result panel's variables as last set
};

// Answers the preset questions with what the page sent along: a request
// without an answer records the question and answers No, so the page can ask.
class PagePrompter : public PresetPrompter {
 public:
  // Call this before a preset change that may ask. Otherwise the answer or the question left from
  // an earlier request would be used for the new one.
  void Prepare(std::optional<bool> answer) {
    answer_ = answer;
    asked_.clear();
  }
  const std::string& Asked() const { return asked_; }
  bool Confirm(PresetQuestion, std::string_view text, std::string_view) override {
    // Kept as the manager words it; PresetChange translates it on the way to the page.
    asked_ = std::string(text);
    return answer_.value_or(false);
  }
  void Notice(std::string_view line) override {
    std::fprintf(stderr, "kelvara gui: %.*s\n", static_cast<int>(line.size()), line.data());
  }

 private:
  std::optional<bool> answer_;
  std::string asked_;
};

// Holds the interface's whole state and is called from request handlers, a run's worker and the
// search thread. Where mutex_ is held together with another mutex of this class, mutex_ is taken
// first, and StartSingle takes questionMutex_ inside singleMutex_. Keep to that order in new code,
// or two threads can end up waiting for each other.
class GuiApp : public RunObserver {
 public:
  // Members are built in the order of their declaration, so store_ and prompter_ exist before
  // manager_ takes their addresses. Keep that order when fields are moved.
  GuiApp(CommandLineJob job, std::filesystem::path program, std::filesystem::path web)
      : job_(std::move(job)),
        folders_(AppFolders::FromEnvironment(program)),
        store_(folders_.SettingsFile()),
        settings_(folders_),
        manager_(&store_, folders_.PresetsFolder(), &prompter_),
        server_({{"/", web}, {"/manual", program / "manual"}, {"/ruffle", RuffleFolder(program)}}) {
    if (std::string warning = store_.Load(); !warning.empty()) AddNotice(warning);
    settings_.Load(store_);
    try {
      manager_.LoadAllPresets();
    } catch (const std::exception& e) {
      // Unreadable presets do not stop the start: the failure becomes a notice and the interface
      // opens with what was loaded.
      AddNotice(std::string("the presets could not all be read: ") + e.what());
    }
    // The language has to be loaded before the captions are written, because WriteCaptions puts
    // translated texts into the files.
    LoadLanguage();
    WriteCaptions();
    auto options = store_.Section(kStoreOptions);
    // Values missing from the store give the defaults: the last movie is remembered, and both
    // settings panels start collapsed.
    remember_ = options.GetNumber(kRememberLastSwf).value_or(1) != 0;
    for (int w = 0; w < 2; ++w) expanded_[w] = options.GetNumber(kExpandedNames[w]).value_or(0) != 0;
    status_ = translator_->Translate(text::kReady);
    ruffle_ = CheckRuffle(program);
    // Needs the captions paths, the current preset and remember_, so it follows all the loading
    // above.
    InitSingle();
    AddRoutes();
  }

  // The search thread works on this object's members, and destroying a std::thread that is still
  // joinable ends the program. After Finish this does nothing more, since the thread is already
  // joined.
  ~GuiApp() override { EndSearch(); }
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // The player check's message; empty when Ruffle is ready.
  std::string PlayerProblem() {
    return RuffleMessage(ruffle_, [this](std::string_view t) { return T(t); });
  }

  bool Start(std::string& error) { return server_.Start(error); }
  GuiServer& Server() { return server_; }
  bool QuitRequested() const { return quit_.load(); }
  // Sets a flag and returns, so the request that asked for it can still be answered. The main loop
  // sees the flag at its next tick and calls Finish.
  void RequestQuit() { quit_.store(true); }

  // A page that closes during a run or a search does not end the program, because work in progress
  // counts as not idle. With nothing at work, a last contact 59 seconds ago gives false and one 61
  // seconds ago gives true.
  bool Idle() {
    return server_.Events().PageCount() == 0 && !manager_.IsRunActive() && !searching_.load() &&
           Clock::now() - server_.Events().LastSeen() > kIdleLimit;
  }

  // The command-line job: the batch tab, each movie added as the user would,
  // targets, the output folder made current, the preset, then Compress All. An
  // unknown preset selects Basic, says so and starts nothing.
  void StartJob() {
    if (job_.movies.empty()) return;
    std::lock_guard lock(mutex_);
    tab_ = 1;
    std::error_code ec;
    for (const auto& m : job_.movies) {
      int64_t id = 0;
      const Refusal r = batch_.Add(m.movie, {}, &id);
      if (r != Refusal::kNone) {
        // A refused movie becomes a notice and the job goes on with the next one.
        AddNotice(m.movie + ": " + std::string(RefusalText(r)));
        continue;
      }
      // Without a target the row keeps the output it got when it was added.
      if (m.target.empty()) continue;
      const TargetParts p = SplitTarget(m.target);
      // Named folders are made, as the command line makes them.
      if (!p.folder.empty()) std::filesystem::create_directories(p.folder, ec);
      batch_.SetTarget(id, p.folder, p.name);
    }
    if (!job_.outputFolder.empty()) {
      std::filesystem::create_directories(job_.outputFolder, ec);
      settings_.AddOutputFolder(job_.outputFolder);
      SaveSession();
    }
    bool start = true;
    if (!job_.preset.empty()) {
      // No page is there to answer at this point, so a question from the manager counts as
      // answered No.
      prompter_.Prepare(false);
      // The value is first taken as the name of a known preset, and handed to ImportPreset only
      // when no such preset can be selected.
      if (!manager_.SelectPreset(job_.preset) && !manager_.ImportPreset(job_.preset)) {
        manager_.SelectBuiltInPreset(0);
        std::string said = T(text::kPresetNotFound);
        // The translated text may lack the placeholder; it is then shown as it is, without the
        // preset's name.
        if (const size_t at = said.find("%s"); at != std::string::npos) said.replace(at, 2, job_.preset);
        AddNotice(said);
        SetStatus(said, false);
        start = false;
      }
      SavePresets();
    }
    // mutex_ is still held from the top, as CompressAll requires. If each movie was refused, the
    // list is empty and no run starts.
    if (start) CompressAll();
  }

  // At the end: the run stopped at its next step, the presets and settings saved,
  // every page told.
  void Finish() {
    // The search is ended first, so it adds no more rows while the run is being stopped.
    EndSearch();
    if (manager_.IsRunActive()) {
      // A worker blocked in AskDropFilters cannot reach its next step. Waking it lets the wait
      // below come to an end.
      CancelQuestion();
      manager_.Stop();
    }
    // Waits without holding mutex_, because the worker may need it in StoredAnswer; holding it
    // here could block both threads for good.
    manager_.WaitForRun();
    {
      std::lock_guard lock(mutex_);
      SavePresets();
      SaveSession();
    }
    server_.Stop({"ended", json{{"text", translator_->Translate(text::kEnded)}}.dump(), {}});
  }

  // RunObserver, on the worker thread: publish and go on.
  void OnOptimizeProgress(const OptimizationTask& task, const ProgressInfo& info) override {
    // A negative row index marks the single-movie run, which has no row in the list; its progress
    // goes to that workspace's panel.
    if (info.rowIndex < 0) {
      std::lock_guard lock(singleMutex_);
      single_.panel["optimize_progress"] = std::to_string(info.filePercent);
    }
    json e = {{"row", info.rowIndex},
              {"file", info.filePercent},
              {"run", info.runPercent},
              {"name", task.DisplayName()},
              {"fileDone", info.fileDone != 0}};
    if (info.rowIndex >= 0) {
      e["status"] = StatusJson(task);
      e["result"] = NumberedResult(task);
      std::lock_guard lock(batchMutex_);
      // CompressAll fills runRows_ and the task list in one loop, so the run's row index leads to
      // the id and text the page knows.
      const auto row = static_cast<size_t>(info.rowIndex);
      if (row < runRows_.size()) {
        e["id"] = runRows_[row].first;
        e["name"] = runRows_[row].second;
      }
      batchPanel_["total"] = std::to_string(static_cast<int>(info.runPercent));
      batchPanel_["current"] = std::to_string(info.filePercent);
      // The row's text when the row was found above, otherwise the task's display name.
      batchPanel_["file_name"] = e["name"];
    }
    // Each row keeps its last report, so no row's end is lost to the next row's progress.
    server_.Events().Publish({"progress", e.dump(), "progress" + std::to_string(info.rowIndex)});
  }

  // Called for single and batch runs alike: each workspace's active flag decides which of the two
  // completion methods acts and which returns at once. Nothing called from here may take mutex_,
  // because StartSingle and CompressAll hold it while they wait for this worker in WaitForRun.
  void OnOptimizeComplete(const RunSummary& s) override {
    CancelQuestion();
    SingleComplete(s);
    BatchComplete(s);
    server_.Events().Publish({"complete",
                              json{{"written", s.filesWritten},
                                   {"failed", s.filesFailed},
                                   {"cancelled", s.cancelled != 0},
                                   {"averageSaving", s.averageSaving}}
                                  .dump(),
                              {}});
    SetStatus(translator_->Translate(text::kReady), false);
  }

  // Blocks the run's worker until a page answers or the run is stopped. The wait has no time
  // limit, so with no page open it lasts until CancelQuestion.
  bool AskDropFilters(const OptimizationTask&, std::string_view question) override {
    if (const auto stored = StoredAnswer(kFiltersAnswer)) return *stored;
    std::unique_lock lock(questionMutex_);
    // Each question gets a new number, so an answer meant for an earlier one is turned away by
    // /api/answer.
    const int id = ++questionId_;
    // Kept as well as published, so that the snapshot in AddRoutes can give the open question to a
    // page that connects later.
    pendingQuestion_ = json{{"id", id}, {"text", std::string(question)}, {"remember", true}};
    answer_.reset();
    server_.Events().Publish({"question", pendingQuestion_.dump(), {}});
    // The mutex is released while waiting, which lets /api/answer store its value. The condition
    // is checked before sleeping too, so a question asked after a stop returns at once.
    questionReady_.wait(lock, [&] { return answer_.has_value() || questionCancelled_; });
    // A cancelled question has no answer and counts as No.
    const bool yes = answer_.value_or(false);
    pendingQuestion_ = nullptr;
    // Tells the other pages to take the question down, whichever page answered it.
    server_.Events().Publish({"questionClosed", json{{"id", id}}.dump(), {}});
    return yes;
  }

 private:
  // Called while the object is built or with mutex_ held, since State reads notices_ under that
  // mutex. The list is not cleared, so a page opened later still gets the earlier notices.
  void AddNotice(std::string text) {
    std::fprintf(stderr, "kelvara gui: %s\n", text.c_str());
    notices_.push_back(std::move(text));
  }

  // Entry 0 of languages_ stands for English and is stored as an empty name. An empty name
  // therefore leaves language_ at 0 and the default translator in place. This runs once, from the
  // constructor, so a language chosen on the page takes effect at the next start.
  void LoadLanguage() {
    languages_ = BuildLanguageList(settings_.LocalizationsFolder());
    const std::string name = store_.Section(kStoreLocalization).GetText("").value_or("");
    if (name.empty()) return;
    const auto path = settings_.LocalizationsFolder() / (name + ".lng");
    LanguageFile file = ReadLanguageFile(path);
    if (!file.error.empty()) {
      AddNotice(path.string() + ": " + file.error + "; the interface is in English");
      return;
    }
    if (!file.skippedLines.empty())
      AddNotice(path.string() + ": line " + std::to_string(file.skippedLines.front()) + " and " +
                std::to_string(file.skippedLines.size() - 1) +
                " more do not read as \"text\" = \"translation\"; "
                "they are shown in English");
    // Starts at 1 because entry 0, English, has no language file to match.
    for (size_t i = 1; i < languages_.size(); ++i)
      if (languages_[i] == name) language_ = static_cast<int>(i);
    translator_ = std::make_unique<Translator>(std::move(file.table));
  }

  void WriteCaptions() {
    const auto translate = [this](std::string_view t) { return translator_->Translate(t); };
    for (const auto panel :
         {CaptionsPanel::kBatchRun, CaptionsPanel::kHelp, CaptionsPanel::kResult, CaptionsPanel::kTutorial}) {
      const auto path = temp_.NewTempFilePath();
      const std::string bytes = PanelCaptions(panel, translate);
      std::string error;
      if (path.empty() ||
          !AtomicWriteFile(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, error))
        AddNotice("the captions of the interface panels could not be written" +
                  (error.empty() ? std::string() : ": " + error));
      // The path is added even if writing failed. CaptionsFile pairs names and paths by position,
      // so leaving one out would shift those after it to the wrong name.
      captionFiles_.push_back(path);
    }
  }

  // Takes mutex_ itself, so code that already holds it must not call this: std::mutex cannot be
  // locked twice by one thread. An empty result means the user has not had an answer remembered.
  std::optional<bool> StoredAnswer(std::string_view name) {
    std::lock_guard lock(mutex_);
    const auto v = store_.Section(kStoreOptions).GetNumber(name);
    if (!v) return std::nullopt;
    return *v != 0;
  }

  void CancelQuestion() {
    {
      std::lock_guard lock(questionMutex_);
      // Set under the mutex so that a worker about to sleep cannot miss it. It stays set until
      // StartSingle or CompressAll clears it for the next run, so later questions of the stopped
      // run get No without waiting.
      questionCancelled_ = true;
    }
    questionReady_.notify_all();
  }

  // Temporary texts last 5 seconds; another one meanwhile is dropped.
  void SetStatus(const std::string& text, bool temporary) {
    {
      std::lock_guard lock(statusMutex_);
      const auto now = Clock::now();
      if (temporary) {
        // A temporary text shown at second 10 holds until second 15; another at second 12 returns
        // here and is not published. A lasting text at second 12 is shown and ends the hold.
        if (now < temporaryUntil_) return;
        temporaryUntil_ = now + kTemporaryStatus;
      } else {
        temporaryUntil_ = {};
        // Just lasting texts are kept, so a page that connects later receives the real state and
        // not a passing message.
        status_ = text;
      }
    }
    server_.Events().Publish({"status", json{{"text", text}, {"temporary", temporary}}.dump(), {}});
  }

  // The Options values of the GUI and the application settings, written at
  // once, so a killed server loses nothing. Callers hold mutex_.
  void SaveSession() {
    // Handlers that change store_ directly, such as /api/language, call this afterwards so that
    // their value is written with the rest.
    auto options = store_.Section(kStoreOptions);
    options.SetNumber(kRememberLastSwf, remember_ ? 1 : 0);
    for (int w = 0; w < 2; ++w) options.SetNumber(kExpandedNames[w], expanded_[w] ? 1 : 0);
    std::string error;
    if (!settings_.Save(store_, error))
      std::fprintf(stderr, "kelvara gui: settings not saved: %s\n", error.c_str());
  }

  // A failure is logged and swallowed: the change stays in effect for this session and the request
  // goes on.
  void SavePresets() {
    try {
      manager_.SaveAllPresets();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kelvara gui: presets not saved: %s\n", e.what());
    }
  }

  std::string T(std::string_view english) { return translator_->Translate(english); }

  // ---- the single-movie workspace ---------------------------------------

  std::filesystem::path CaptionsFile(std::string_view name) const {
    // Bounded by both lists, so a call made before the files are written gives an empty path, as
    // an unknown name does.
    for (size_t i = 0; i < std::size(kCaptionNames) && i < captionFiles_.size(); ++i)
      if (kCaptionNames[i] == name) return captionFiles_[i];
    return {};
  }

  // The panel's start values, and the last movie when the user wants it back.
  void InitSingle() {
    single_.panel = {{"screen", "1"},
                     {"view", "info"},
                     {"file_info", FileInfoVariable(CaptionsFile("result").string(), SWFStatistics{})},
                     {"optimizing_items", OptimizingItemsVariable(T(text::kOmitted), manager_.Current())}};
    // A last movie that is gone is only logged: no window shows yet to say so.
    const std::string last = settings_.Entry("LastOpenedFile");
    std::string message;
    // OpenSingleMovie needs the message argument, but its text is dropped here.
    if (remember_ && !last.empty()) OpenSingleMovie(last, message);
  }

  // The run log's path, its folder made first: a fresh home has none yet.
  std::filesystem::path LogFileReady() {
    const auto log = settings_.LogFile();
    std::string error;
    // A failure is reported and the path is returned all the same, so the run can go ahead without
    // its log folder.
    if (!log.empty() && !CreateFolders(log.parent_path(), error))
      std::fprintf(stderr, "kelvara gui: no run log: %s\n", error.c_str());
    return log;
  }

  // Callers hold singleMutex_.
  void DropPreviewFile() {
    // The result leaves the shelf before its file is deleted, so no request is given a path that
    // has just gone. After a normal run previewFile is empty: the shelf entry goes and the user's
    // output stays on disk.
    if (!single_.resultId.empty()) shelf_.Remove(single_.resultId);
    single_.resultId.clear();
    std::error_code ec;
    if (!single_.previewFile.empty()) std::filesystem::remove(single_.previewFile, ec);
    single_.previewFile.clear();
  }

  // Callers hold mutex_. False with the page's message when the file cannot be opened.
  bool OpenSingleMovie(const std::filesystem::path& path, std::string& message) {
    // Opened into a local first, so a movie that fails to open leaves the present movie, its
    // result and its panel untouched.
    OpenedMovie movie;
    std::string why;
    if (path.empty() || !OpenMovieFile(path, temp_, movie, why)) {
      std::fprintf(stderr, "kelvara gui: %s: %s\n", path.c_str(), why.c_str());
      message = T(text::kNotValidMovie);
      return false;
    }
    {
      std::lock_guard lock(singleMutex_);
      DropPreviewFile();
      if (!single_.movieId.empty()) shelf_.Remove(single_.movieId);
      single_.movieId = shelf_.Add(movie.input);
      single_.movie = std::move(movie);
      // Drops the former run's task, so its statistics are not shown beside the new movie.
      single_.task.reset();
      single_.panel = {
          {"screen", "1"},
          {"view", "info"},
          {"file_info", FileInfoVariable(CaptionsFile("result").string(), single_.movie->statistics)}};
    }
    // Reached after a successful open, so a bad file does not replace the movie that is remembered
    // for the next start.
    settings_.SetEntry("LastOpenedFile", path.string());
    SaveSession();
    return true;
  }

  // The frame's order is left, top, right, bottom, and the background is red, green, blue. The
  // batch preview uses the same form, so the page can treat both kinds of movie alike.
  json MovieJson(const std::string& id, const SWFStatistics& st) const {
    const auto& f = st.frameSize;
    return {{"id", id},
            {"frame", {f.xMin, f.yMin, f.xMax, f.yMax}},
            {"frameRate", st.frameRate},
            {"frameCount", st.frameCount},
            {"background", json::array({st.bgRed, st.bgGreen, st.bgBlue})}};
  }

  json Single() {
    std::lock_guard lock(singleMutex_);
    return SingleLocked();
  }

  // The caller holds singleMutex_. It is separate from Single because SingleComplete builds the
  // same answer while it has the mutex locked.
  json SingleLocked() {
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
      out["movie"] = movie;
    }
    if (!single_.resultId.empty() && single_.task) {
      // The run may have ended without statistics of a result; the page then gets null.
      if (const auto after = single_.task->GetResult().after)
        out["result"] = MovieJson(single_.resultId, *after);
    }
    return out;
  }

  void PublishSingle() { server_.Events().Publish({"single", Single().dump(), {}}); }

  // Callers hold mutex_, not singleMutex_: the last run's worker may still need
  // that one to report its end before it can be joined.
  json StartSingle(const json& b) {
    // Checks the request, stores the new run's state and then starts the worker. A refusal before
    // DropPreviewFile leaves the present result as it was.
    if (manager_.IsRunActive()) return json{{"ok", false}};
    manager_.WaitForRun();
    std::unique_lock lock(singleMutex_);
    if (!single_.movie) return json{{"ok", false}, {"message", T(text::kNotValidMovie)}};
    const bool preview = b.value("preview", false);
    const std::string folder = b.value("folder", ""), name = b.value("name", "");
    const auto& m = *single_.movie;
    // A preview takes its output folder and name from the opened movie, so the page needs to send
    // them just for a real run.
    auto task = std::make_shared<OptimizationTask>(m.input.string(), m.source.string(), m.source.string(),
                                                   preview ? m.output.folder : folder,
                                                   preview ? m.output.name : name);
    if (!preview) {
      if (folder.empty() || name.empty()) return json{{"ok", false}};
      std::error_code ec;
      // weakly_canonical resolves links in the part of the path that exists, so a target not yet
      // created can be compared too. The equivalent call also catches two names for one file, such
      // as hard links, which differ as text.
      const auto target = std::filesystem::weakly_canonical(std::filesystem::path(folder) / name, ec);
      const auto source = std::filesystem::weakly_canonical(m.source, ec);
      if (target == source || std::filesystem::equivalent(target, source, ec))
        return json{{"ok", false}, {"message", T(text::kReplacesSource)}};
      // Remembered for real runs; a preview does not touch the folder and name the user last saved
      // to.
      settings_.SetEntry("DestinationFolder", folder);
      settings_.SetEntry("LastSavedFile", name);
      SaveSession();
    }
    DropPreviewFile();
    RunSettings run;
    run.logPath = LogFileReady();
    run.tempFiles = &temp_;
    manager_.SetRunSettings(run);
    {
      std::lock_guard question(questionMutex_);
      // Clears the cancel left by the last run's end. Without this, the new run's filters question
      // would be answered No before a page could show it.
      questionCancelled_ = false;
    }
    // The state is set before the run starts because the worker may report at once, and
    // SingleComplete ignores a run while active is false.
    single_.task = task;
    single_.active = true;
    single_.preview = preview;
    single_.panel = {{"screen", "2"},
                     {"view", "progress"},
                     {"file_info", FileInfoVariable(CaptionsFile("result").string(), m.statistics)},
                     {"optimizing_items", OptimizingItemsVariable(T(text::kOmitted), manager_.Current())},
                     {"optimize_progress", "0"}};
    // From here the worker may call OnOptimizeProgress, which locks singleMutex_, so the mutex
    // must be free before the run starts.
    lock.unlock();
    if (!manager_.StartSingleRun(task, preview, this)) {
      lock.lock();
      // Undoes the state set above, so a later completion is not taken for this run and the page
      // returns to the movie's information.
      single_.task.reset();
      single_.active = false;
      single_.panel["screen"] = "1";
      single_.panel["view"] = "info";
      return json{{"ok", false}, {"message", T(text::kCannotStart) + " " + std::string(kSupportAddress)}};
    }
    SetStatus(T(text::kOptimizing), false);
    SettingsChanged();
    PublishSingle();
    return json{{"ok", true}};
  }

  // On the worker, once the single run has ended: the panel's values and the result to show.
  void SingleComplete(const RunSummary& s) {
    std::unique_lock lock(singleMutex_);
    // A batch run ends here too; with no single run active there is nothing to do.
    if (!single_.active || !single_.task) return;
    single_.active = false;
    const auto& task = *single_.task;
    const auto r = task.GetResult();
    json& panel = single_.panel;
    panel["log_url"] = "/log";
    // The order of the cases matters. A failure is shown even if the run was also stopped, and a
    // stop or a refused filters question goes back to the movie's information before a result is
    // looked for.
    if (task.failed.load()) {
      panel["fatal_error"] = RunErrorText(r.failureCode, [this](std::string_view t) { return T(t); });
      panel["view"] = "error";
    } else if (task.cancelled.load() || s.cancelled != 0 ||
               (task.filtersAsked.load() && !task.filtersAccepted.load())) {
      panel["screen"] = "1";
      panel["view"] = "info";
    } else if (r.after && !r.writtenPath.empty()) {
      const std::string info = PreviewInfoVariable(task.originalSize.load(), task.optimizedSize.load(),
                                                   DurationText(s.durationMicroseconds), 0, 0);
      panel["optimize_result"] = StatisticsNumbers(*r.after);
      // A preview fills preview_info alone, and a real run fills both preview_info and
      // optimized_info with the same text.
      panel["preview_info"] = info;
      panel[single_.preview ? "preview_info" : "optimized_info"] = info;
      panel["preview"] = single_.preview;
      panel["view"] = "result";
      // Recorded for previews alone, because DropPreviewFile deletes whatever file this names.
      if (single_.preview) single_.previewFile = r.writtenPath;
      single_.resultId = shelf_.Add(r.writtenPath);
    } else {
      panel["screen"] = "1";
      panel["view"] = "info";
    }
    // The answer is built while the state is locked and published after the release, so sending it
    // does not hold up other threads that need the state.
    const json now = SingleLocked();
    lock.unlock();
    server_.Events().Publish({"single", now.dump(), {}});
    SettingsChanged();
  }

  // ---- the batch workspace ----------------------------------------------

  bool BatchBusy() const { return searching_.load() || manager_.IsRunActive(); }

  json StatusJson(const OptimizationTask& task) {
    // Indexed by the value of st.kind, so the order here must follow that enumeration.
    static constexpr const char* kKinds[] = {"", "bar", "text"};
    const TaskStatus st = StatusOf(StateOf(task), [this](std::string_view t) { return T(t); });
    return {{"kind", kKinds[static_cast<int>(st.kind)]},
            {"percent", st.percent},
            {"text", st.text},
            {"red", st.red}};
  }

  // The name a result went to when the run had to number it; empty otherwise.
  static std::string NumberedResult(const OptimizationTask& task) {
    const auto r = task.GetResult();
    if (r.writtenPath.empty()) return {};
    const std::string name = std::filesystem::path(r.writtenPath).filename().string();
    // A task meant for a.swf that was written as a.swf gives an empty text; written under another
    // name, it gives that name. The comparison leaves out the folder.
    return name == task.OutputName() ? std::string() : name;
  }

  json BatchRows(size_t from) {
    json rows = json::array();
    for (const auto& r : batch_.Rows(from))
      rows.push_back({{"id", r.id},
                      {"text", r.text},
                      {"status", StatusJson(*r.task)},
                      {"result", NumberedResult(*r.task)}});
    return {{"generation", batch_.Generation()}, {"from", from}, {"rows", std::move(rows)}};
  }

  json OutputFolders() const {
    return {{"recent", settings_.RecentFolders()}, {"current", settings_.CurrentFolderIndex()}};
  }

  // Leaves out the rows themselves, which /api/batch/rows serves, so it stays small however long
  // the list is.
  json ListState() {
    return {{"generation", batch_.Generation()},
            {"count", batch_.Size()},
            {"searching", searching_.load()},
            {"anyFinished", batch_.AnyFinished()}};
  }

  // Callers hold mutex_.
  json Batch() {
    json out = BatchRows(0);
    out.update(ListState());
    out["folders"] = OutputFolders();
    out["treeItem"] = settings_.Entry("LastTreeItem");
    std::lock_guard lock(batchMutex_);
    out["panel"] = batchPanel_;
    out["searchComplete"] = searchComplete_;
    return out;
  }

  // The key in the third field is the same for each list event, as with the row key in
  // OnOptimizeProgress. Since each event carries the full state, the latest one is enough.
  void PublishList() { server_.Events().Publish({"batch", ListState().dump(), "batch"}); }

  // The folders, movies and projectors of a folder, for the tree.
  json Tree(const json& b) {
    std::filesystem::path folder = b.value("folder", "/");
    // An empty or relative folder becomes the root, so the listing does not depend on the
    // directory the program was started in.
    if (folder.empty() || !folder.is_absolute()) folder = "/";
    // Works on the text alone, without touching the disk: /a/b/../c becomes /a/c.
    folder = folder.lexically_normal();
    json dirs = json::array(), files = json::array();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                           ec);
    if (ec) return json{{"ok", false}, {"folder", folder.string()}};
    for (const auto& e : it) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) continue;
      // The error code keeps an entry that cannot be examined, such as a broken link, from
      // throwing; it is left out of both lists.
      if (e.is_directory(ec)) {
        dirs.push_back(name);
      } else if (e.is_regular_file(ec) && (HasEnding(e.path(), ".swf") ||
                                           (HasEnding(e.path(), ".exe") && IsProjectorFile(e.path())))) {
        files.push_back(name);
      }
    }
    // A directory is read in no particular order, so the names are sorted for the page.
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    return json{{"ok", true}, {"folder", folder.string()}, {"dirs", dirs}, {"files", files}};
  }

  // The movie for the small player with its category sizes, or the message the preview area shows.
  json PreviewMovie(const std::filesystem::path& path) {
    // Takes batchMutex_ itself, so callers must not hold it. The movie is opened before the lock,
    // because the worker's progress reports need the same mutex and would wait for a slow file.
    OpenedMovie movie;
    std::string why;
    if (path.empty() || !OpenMovieFile(path, temp_, movie, why))
      return {{"ok", false}, {"message", T(text::kCorrupted)}};
    std::lock_guard lock(batchMutex_);
    // One preview is on the shelf at a time; the former one is taken off when the next has opened,
    // and kept if it fails to open.
    if (!batchPreviewId_.empty()) shelf_.Remove(batchPreviewId_);
    batchPreviewId_ = shelf_.Add(movie.input);
    json m = MovieJson(batchPreviewId_, movie.statistics);
    m["bytes"] = movie.statistics.bytes;
    return {{"ok", true}, {"movie", std::move(m)}};
  }

  // Callers hold mutex_.
  json TreeSelect(const json& b) {
    const std::string path = b.value("path", "");
    // The item is remembered before it is examined, so an empty selection is stored as well.
    settings_.SetEntry("LastTreeItem", path);
    SaveSession();
    std::error_code ec;
    if (path.empty()) return {{"ok", false}};
    if (std::filesystem::is_directory(path, ec)) return {{"ok", true}, {"folder", true}};
    return PreviewMovie(path);
  }

  // A movie the user adds: previewed first; the reason when it is refused.
  json BatchAdd(const json& b) {
    if (BatchBusy()) return {{"ok", false}};
    const std::filesystem::path path = b.value("path", "");
    if (!HasEnding(path, ".swf") && !HasEnding(path, ".exe"))
      return {{"ok", false}, {"message", T(text::kCorrupted)}};
    // The preview comes before the list is asked, so a refused duplicate is still shown in the
    // player along with its message.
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

  // "Add folder", or "Cancel" while a search runs.
  json BatchSearch(const json& b) {
    if (searching_.load()) {
      searchCancel_ = true;
      return {{"ok", true}, {"cancelled", true}};
    }
    const std::filesystem::path folder = b.value("folder", "");
    if (manager_.IsRunActive() || folder.empty()) return {{"ok", false}};
    // A search that has ended leaves its thread joinable, and assigning a new thread over it would
    // end the program. SearchThread does not take mutex_, so joining with it held cannot block.
    if (search_.joinable()) search_.join();
    // Both flags are set before the thread starts. Setting them later could undo the thread's own
    // change to searching_ if a small folder was done at once.
    searchCancel_ = false;
    searching_ = true;
    {
      std::lock_guard lock(batchMutex_);
      searchComplete_.clear();
    }
    try {
      search_ = std::thread([this, folder] { SearchThread(folder); });
    } catch (const std::system_error& e) {
      // No thread was started to clear the flag, so it is cleared here; otherwise the list would
      // stay busy for good.
      searching_ = false;
      std::string said = T(text::kSearchFailed);
      if (const size_t at = said.find("%d"); at != std::string::npos)
        said.replace(at, 2, std::to_string(e.code().value()));
      return {{"ok", false}, {"message", said}};
    }
    server_.Events().Publish({"search", json{{"searching", true}}.dump(), {}});
    return {{"ok", true}};
  }

  // Runs on search_. It reads translator_ without a lock, which works because the translator is
  // replaced only while the object is being built.
  void SearchThread(const std::filesystem::path& folder) {
    const std::string where = T(text::kSearchingIn) + " ";
    Clock::time_point lastNote{}, lastRows{};
    const int taken = SearchFolder(folder, temp_.Folder(), &searchCancel_,
                                   {[&](const std::filesystem::path& f) {
                                      // Limits the status events: folders entered 50 and 100
                                      // milliseconds after a note are skipped, and one entered
                                      // after 150 is shown.
                                      if (Clock::now() - lastNote < kSearchNoteEvery) return;
                                      lastNote = Clock::now();
                                      SetStatus(where + f.string(), false);
                                    },
                                    [&](const std::filesystem::path& f) {
                                      // Returning false tells SearchFolder that the list refused
                                      // the movie, for instance as a duplicate.
                                      if (batch_.Add(f, folder) != Refusal::kNone) return false;
                                      if (Clock::now() - lastRows >= kSearchNoteEvery) {
                                        lastRows = Clock::now();
                                        PublishList();
                                      }
                                      return true;
                                    }});
    SetStatus(T(text::kReady), false);
    // A semicolon separates the two halves: with 12 files taken the second one starts with "12 ".
    const std::string complete =
        T(text::kSearchComplete) + ";" + std::to_string(taken) + " " + T(text::kFilesAdded);
    {
      std::lock_guard lock(batchMutex_);
      searchComplete_ = complete;
    }
    // Cleared after the closing text is stored and before the list is published, because ListState
    // reads this flag. That publication also covers rows added since the last one the time limit
    // let through.
    searching_ = false;
    PublishList();
    server_.Events().Publish({"search", json{{"searching", false}, {"complete", complete}}.dump(), {}});
  }

  // Cancel, then join: the search stops at its next entry.
  void EndSearch() {
    // The joinable test makes a second call harmless: Finish and the destructor both come here.
    searchCancel_ = true;
    if (search_.joinable()) search_.join();
  }

  json BatchRemove(const json& b, std::string_view which) {
    if (BatchBusy()) return {{"ok", false}};
    size_t n = 0;
    if (which == "selected") {
      std::vector<int64_t> ids;
      // Entries that are not whole numbers are passed over, and a missing list removes nothing.
      for (const auto& id : b.value("ids", json::array()))
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
      n = batch_.Remove(ids);
    } else if (which == "all") {
      n = batch_.RemoveAll();
    } else {
      // Reached for "optimized", the remaining value AddRoutes passes.
      n = batch_.RemoveFinished();
    }
    PublishList();
    return {{"ok", true}, {"removed", n}};
  }

  // Callers hold mutex_.
  json BatchOutput(const json& b) {
    if (manager_.IsRunActive()) return {{"ok", false}, {"folders", OutputFolders()}};
    // A folder sent by the page wins over an index into the recent folders. With neither, the
    // choice stays and the present list is returned.
    if (const std::string folder = b.value("folder", ""); !folder.empty())
      settings_.AddOutputFolder(folder);
    else if (b.contains("index"))
      settings_.ChooseOutputFolder(b.value("index", -1));
    SaveSession();
    return {{"ok", true}, {"folders", OutputFolders()}};
  }

  // Takes no mutex_ itself, so it can serve both /api/stop, which does not lock, and CompressAll,
  // whose caller holds it. A second stop during the same run does nothing.
  void StopRun() {
    if (manager_.IsRunActive() && !manager_.IsCancelRequested()) {
      // The text first: the run's end may follow at once and must have the last word.
      SetStatus(T(text::kCancelling), false);
      manager_.Stop();
      // Wakes a worker that is waiting for an answer about filters; otherwise it would not get to
      // the step where it stops.
      CancelQuestion();
    }
  }

  // Compress All, or Stop during a run. Callers hold mutex_, not batchMutex_:
  // the last run's worker may still need that one to report its end.
  json CompressAll() {
    if (manager_.IsRunActive()) {
      StopRun();
      return {{"ok", true}, {"stopping", true}};
    }
    if (searching_.load()) return {{"ok", false}};
    // The run works on this copy of the rows, and the row indexes in its reports refer to their
    // order here.
    const auto rows = batch_.Rows();
    if (rows.empty()) return {{"ok", false}};
    manager_.WaitForRun();
    RunSettings run;
    run.outputFolder = settings_.CurrentFolder();
    run.logPath = LogFileReady();
    run.tempFiles = &temp_;
    // Outputs whose names clash get a number instead of replacing each other; NumberedResult shows
    // the page the name that was used.
    run.numberClashes = true;
    manager_.SetRunSettings(run);
    {
      std::lock_guard question(questionMutex_);
      // A stop during the last run, or its end, left this set; the new run must be able to ask its
      // question.
      questionCancelled_ = false;
    }
    std::vector<TaskRef> tasks;
    {
      std::lock_guard lock(batchMutex_);
      // The rows and the tasks are filled side by side, because OnOptimizeProgress uses the task's
      // index to find its row.
      runRows_.clear();
      for (const auto& r : rows) {
        runRows_.emplace_back(r.id, r.text);
        tasks.push_back(r.task);
      }
      // Set before the start, since the worker may finish at once and BatchComplete ignores a run
      // while this is false.
      batchActive_ = true;
      batchPanel_ = {{"xml_url", "/captions/batch.xml"}, {"current_state", "0"}};
    }
    if (!manager_.StartBatchRun(tasks, this)) {
      std::lock_guard lock(batchMutex_);
      // No completion will follow a run that did not start, so the state is put back here.
      batchActive_ = false;
      batchPanel_ = json::object();
      return {{"ok", false}, {"message", T(text::kCannotStart) + " " + std::string(kSupportAddress)}};
    }
    SetStatus(T(text::kOptimizing), false);
    SettingsChanged();
    json panel;
    {
      std::lock_guard lock(batchMutex_);
      // Copied under the mutex, because the worker is already running and may be changing the
      // panel.
      panel = batchPanel_;
    }
    server_.Events().Publish({"batchRun", json{{"active", true}, {"panel", panel}}.dump(), {}});
    return {{"ok", true}};
  }

  // On the worker, once a batch run has ended: the panel's end state.
  void BatchComplete(const RunSummary& s) {
    std::unique_lock lock(batchMutex_);
    if (!batchActive_) return;
    batchActive_ = false;
    // 1 is a finished run, 2 one with failed files and 3 a cancelled one. Failures come first: a
    // cancelled run with one failed file gives 2.
    const int state = s.filesFailed > 0 ? 2 : s.cancelled != 0 ? 3 : 1;
    // Five fields separated by semicolons. A finished run of 12 rows with an average saving of
    // 34.5 and no failures gives "1;12;34.50;", then the duration, then ";0". The count is the
    // rows the run was given, even if it was cancelled before reaching them.
    batchPanel_["current_state"] =
        Format("%d;%d;%2.2f;%s;%d", state, static_cast<int>(runRows_.size()), s.averageSaving,
               DurationText(s.durationMicroseconds).c_str(), s.filesFailed);
    batchPanel_["log_url"] = "/log";
    const json panel = batchPanel_;
    lock.unlock();
    server_.Events().Publish({"batchRun", json{{"active", false}, {"panel", panel}}.dump(), {}});
    PublishList();
  }

  json Browse(const json& b) {
    const std::string kind = b.value("kind", "swf");
    const ChooserFilter* filter = &kChooserFilters[0];
    for (const auto& f : kChooserFilters)
      if (f.name == kind) filter = &f;
    std::filesystem::path folder = b.value("folder", "");
    std::error_code ec;
    if (folder.empty() || !folder.is_absolute()) {
      // Without a usable folder from the page the chooser opens in the home folder, or at the root
      // if HOME is unset or empty.
      const char* home = std::getenv("HOME");
      folder = home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::path("/");
    }
    folder = folder.lexically_normal();
    json dirs = json::array(), files = json::array();
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                           ec);
    if (ec) return json{{"ok", false}, {"folder", folder.string()}, {"message", T(text::kNoFolder)}};
    for (const auto& e : it) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) continue;
      if (e.is_directory(ec)) {
        dirs.push_back(name);
      } else if (filter->files && e.is_regular_file(ec) &&
                 (filter->ending.empty() || HasEnding(e.path(), filter->ending))) {
        files.push_back(name);
      }
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    // The parent is empty at the root, where there is nothing above to go to; for /a/b it is /a.
    return json{{"ok", true},
                {"folder", folder.string()},
                {"parent", folder.has_relative_path() ? folder.parent_path().string() : std::string()},
                {"dirs", dirs},
                {"files", files}};
  }

  // Maps each English text to its translation, so the page can look texts up by their English
  // wording. The language names are included.
  json Texts() {
    json out = json::object();
    for (const auto t : InterfaceTexts()) out[std::string(t)] = T(t);
    for (const auto& l : languages_) out[l] = T(l);
    return out;
  }

  // The reverse of kSelectorOrder: built-in index 1 is button 0, and index 0 is button 2. An index
  // that is not in the table gives 5, the Custom button.
  int32_t SelectorButton() const {
    for (int32_t i = 0; i < 6; ++i)
      if (kSelectorOrder[i] == manager_.BuiltInIndex()) return i;
    return 5;
  }

  json Selector() {
    json names = json::array();
    for (const auto& p : manager_.UserPresets()) names.push_back(p.GetName());
    json j = {{"button", SelectorButton()}, {"names", names}, {"pristine", manager_.IsPristine()}};
    j["current"] = manager_.Current().GetName();
    return j;
  }

  // Reads the presets and expanded_, so callers hold mutex_.
  json Settings() {
    return {{"pages", SettingsState(manager_, [this](std::string_view t) { return T(t); })},
            {"selector", Selector()},
            {"expanded", {expanded_[0], expanded_[1]}},
            {"disabled", manager_.IsRunActive()}};
  }

  // What a page needs to draw itself from nothing. The caller holds mutex_; the status, single and
  // batch mutexes are taken one after another inside, no two of them together.
  json State() {
    std::string status;
    {
      std::lock_guard lock(statusMutex_);
      status = status_;
    }
    return {{"tab", tab_},
            {"single", Single()},
            {"remember", remember_},
            {"languages", languages_},
            {"language", language_},
            {"runActive", manager_.IsRunActive()},
            {"status", status},
            {"texts", Texts()},
            {"notices", notices_},
            {"about", {{"name", "Kelvara"}, {"version", T("Version 2.0")}, {"build", KELVARA_BUILD}}},
            {"settings", Settings()},
            {"batch", Batch()}};
  }

  // Carries no values; the current ones come from /api/settings. The start of a run sends it too,
  // because Settings also tells whether the controls are disabled.
  void SettingsChanged() { server_.Events().Publish({"settings", "{}", {}}); }

  // Wraps a handler so that it holds mutex_ for its whole length, which makes such requests run
  // one at a time. The wrapped code must not lock mutex_ again, for instance through StoredAnswer.
  template <typename F>
  GuiServer::PostHandler Locked(F f) {
    return [this, f](const json& body) {
      std::lock_guard lock(mutex_);
      return f(body);
    };
  }

  void AddRoutes() {
    // Gives a page the present status, run state and open question, so one that connects in the
    // middle of a run can still answer. It does not take mutex_, so a long request does not delay
    // it.
    server_.SetSnapshot([this] {
      std::vector<PageEvent> events;
      {
        std::lock_guard lock(statusMutex_);
        events.push_back({"status", json{{"text", status_}, {"temporary", false}}.dump(), {}});
      }
      events.push_back({"run", json{{"active", manager_.IsRunActive()}}.dump(), {}});
      std::lock_guard lock(questionMutex_);
      if (!pendingQuestion_.is_null()) events.push_back({"question", pendingQuestion_.dump(), {}});
      return events;
    });
    server_.Get("/api/state", [this] {
      std::lock_guard lock(mutex_);
      return State();
    });
    server_.Get("/api/options", [this] {
      std::lock_guard lock(mutex_);
      json out = json::object();
      // Booleans and integers keep their JSON type and other kinds go out as text. The levels are
      // added to the same object under their own keys.
      for (const auto& [key, value] : manager_.Current().Options())
        out[key] = value.Kind() == OptionKind::kBoolean   ? json(value.AsBool())
                   : value.Kind() == OptionKind::kInteger ? json(value.AsInt())
                                                          : json(value.AsText());
      for (const auto& [key, level] : manager_.Current().Levels()) out[key] = level;
      return out;
    });
    server_.Get("/api/settings", [this] {
      std::lock_guard lock(mutex_);
      return Settings();
    });
    server_.Post("/api/tab", Locked([this](const json& b) {
                   const int tab = b.value("tab", 0) == 1 ? 1 : 0;
                   // Changing tabs is refused during a run; asking for the tab already shown is
                   // accepted.
                   if (tab != tab_ && manager_.IsRunActive()) {
                     SetStatus(T(text::kTabRefused), true);
                     return json{{"ok", false}, {"tab", tab_}};
                   }
                   tab_ = tab;
                   server_.Events().Publish({"tab", json{{"tab", tab_}}.dump(), {}});
                   return json{{"ok", true}, {"tab", tab_}, {"settings", Settings()}};
                 }));
    server_.Post("/api/remember", Locked([this](const json& b) {
                   remember_ = b.value("on", true);
                   SaveSession();
                   return json{{"remember", remember_}};
                 }));
    server_.Post(
        "/api/language", Locked([this](const json& b) {
          const int index = b.value("index", -1);
          if (index < 0 || index >= static_cast<int>(languages_.size()) || index == language_)
            return json{{"ok", false}};
          // The choice is stored but language_ and the translator stay as they are: the new
          // language is read at the next start.
          store_.Section(kStoreLocalization).SetText("", index == 0 ? std::string() : languages_[index]);
          SaveSession();
          return json{{"ok", true}};
        }));
    server_.Post("/api/quit", Locked([this](const json& b) {
                   // During a run an unconfirmed request is settled by the stored answer, or by a
                   // question if there is none. With no run, or with the page's confirmation, the
                   // program quits directly.
                   if (manager_.IsRunActive() && !b.value("confirmed", false)) {
                     const auto stored = store_.Section(kStoreOptions).GetNumber(kCloseAnswer);
                     if (!stored) return json{{"question", T(text::kCloseQuestion)}};
                     if (*stored == 0) return json{{"quit", false}};
                   }
                   if (b.value("confirmed", false) && b.value("remember", false)) {
                     // Reached for a confirmed quit, so the value remembered is yes.
                     store_.Section(kStoreOptions).SetNumber(kCloseAnswer, 1);
                     SaveSession();
                   }
                   RequestQuit();
                   return json{{"quit", true}};
                 }));
    // Not wrapped in Locked, so a stop gets through while another request holds mutex_.
    server_.Post("/api/stop", [this](const json&) {
      StopRun();
      return json{{"ok", true}};
    });
    server_.Post("/api/answer", [this](const json& b) {
      const bool yes = b.value("yes", false);
      if (b.value("remember", false)) {
        // This lock ends with its block, before questionMutex_ is taken below.
        std::lock_guard lock(mutex_);
        store_.Section(kStoreOptions).SetNumber(kFiltersAnswer, yes ? 1 : 0);
        SaveSession();
      }
      {
        std::lock_guard lock(questionMutex_);
        // Question numbers start at 1, so the default of -1 for a request without an id does not
        // match. An answer that arrives after the question was closed is refused here.
        if (pendingQuestion_.is_null() || pendingQuestion_.value("id", 0) != b.value("id", -1))
          return json{{"ok", false}};
        answer_ = yes;
      }
      questionReady_.notify_all();
      return json{{"ok", true}};
    });
    server_.Post("/api/settings/click", Locked([this](const json& b) {
                   // An unknown page or control gives a null pointer, which is answered as no
                   // change.
                   const ControlDef* c = FindControl(b.value("page", ""), b.value("control", ""));
                   const bool changed = c != nullptr && ClickControl(manager_, *c);
                   if (changed) SettingsChanged();
                   return json{{"changed", changed}, {"settings", Settings()}};
                 }));
    server_.Post("/api/settings/slide", Locked([this](const json& b) {
                   const ControlDef* c = FindControl(b.value("page", ""), b.value("control", ""));
                   const bool changed = c != nullptr && ReleaseSlider(manager_, *c, b.value("value", 0));
                   if (changed) SettingsChanged();
                   return json{{"changed", changed}, {"settings", Settings()}};
                 }));
    server_.Post("/api/settings/mode", Locked([this](const json& b) {
                   const int w = b.value("workspace", 0) == 1 ? 1 : 0;
                   expanded_[w] = b.value("expanded", false);
                   SaveSession();
                   return json{{"expanded", {expanded_[0], expanded_[1]}}};
                 }));
    server_.Post("/api/preset/builtin", Locked([this](const json& b) {
                   const int button = b.value("button", -1);
                   if (button < 0 || button > 5) return json{{"ok", false}};
                   // Button 0 selects built-in preset 1 and button 2 selects preset 0, by
                   // kSelectorOrder. Button 5, Custom, is accepted but selects and saves nothing.
                   const bool ok = button == 5 || manager_.SelectBuiltInPreset(kSelectorOrder[button]);
                   if (ok && button != 5) {
                     SavePresets();
                     SettingsChanged();
                   }
                   return json{{"ok", ok}, {"settings", Settings()}};
                 }));
    server_.Post("/api/preset/user", Locked([this](const json& b) {
                   const bool ok = manager_.SelectUserPreset(b.value("name", ""));
                   if (ok) {
                     SavePresets();
                     SettingsChanged();
                   }
                   return json{{"ok", ok}, {"settings", Settings()}};
                 }));
    server_.Get("/api/single", [this] {
      std::lock_guard lock(mutex_);
      return Single();
    });
    server_.Post("/api/browse", Locked([this](const json& b) { return Browse(b); }));
    server_.Post("/api/movie/open", Locked([this](const json& b) {
                   // Opening a movie drops the task and result of this workspace, so it has to
                   // wait until the run is over.
                   if (manager_.IsRunActive()) return json{{"ok", false}};
                   std::string message;
                   if (!OpenSingleMovie(std::filesystem::path(b.value("path", "")), message))
                     return json{{"ok", false}, {"message", message}};
                   PublishSingle();
                   return json{{"ok", true}, {"single", Single()}};
                 }));
    server_.Post("/api/single/run", Locked([this](const json& b) { return StartSingle(b); }));
    // The page asks for movies by shelf id; an id that was removed from the shelf is not found
    // again.
    server_.ServeMovies([this](const std::string& id) { return shelf_.Find(id); });
    // The names in the pattern must match kCaptionNames, since the matched one is looked up there.
    server_.GetText("/captions/(batch|help|result|tutorial)\\.xml", "text/xml; charset=utf-8",
                    [this](const std::string& name) { return CaptionsFile(name); });
    // The path is asked for at each request, so it follows the settings.
    server_.GetText("/(log)", "text/html; charset=utf-8",
                    [this](const std::string&) { return settings_.LogFile(); });
    // Needs no lock, because Tree works from the request and the disk alone.
    server_.Post("/api/tree", [this](const json& b) { return Tree(b); });
    server_.Post("/api/batch/rows", [this](const json& b) {
      // A negative start is taken as 0; converted straight to size_t it would become a huge
      // number.
      const int64_t from = b.value("from", int64_t{0});
      return BatchRows(from > 0 ? static_cast<size_t>(from) : 0);
    });
    server_.Post("/api/batch/tree-select", Locked([this](const json& b) { return TreeSelect(b); }));
    // Left outside mutex_, so opening a large movie does not hold up the other requests.
    server_.Post("/api/batch/preview", [this](const json& b) {
      const TaskRef task = batch_.Task(b.value("id", int64_t{0}));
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
    server_.Post("/api/preset/save", Locked([this](const json& b) { return PresetChange(b, true); }));
    server_.Post("/api/preset/delete", Locked([this](const json& b) { return PresetChange(b, false); }));
  }

  // Save or delete; a question goes back to the page, which sends its answer along next time.
  json PresetChange(const json& b, bool save) {
    std::string name = b.value("name", "");
    // Trims spaces, tabs and line ends at both ends: "  My preset " becomes "My preset". A name of
    // nothing but such characters is refused as empty.
    const auto notSpace = name.find_first_not_of(" \t\r\n");
    name = notSpace == std::string::npos
               ? std::string()
               : name.substr(notSpace, name.find_last_not_of(" \t\r\n") - notSpace + 1);
    if (name.empty()) return json{{"ok", false}, {"settings", Settings()}};
    // With no answer in the request the prompter says No and records the question. With one, the
    // manager gets that answer and the change is carried out or dropped.
    prompter_.Prepare(b.contains("answer") ? std::optional<bool>(b.value("answer", false)) : std::nullopt);
    const bool ok = save ? manager_.SavePresetAs(name) : manager_.DeleteUserPreset(name);
    json out = {{"ok", ok}};
    // The question is returned just when the request had no answer, so a No from the user does not
    // bring up the same question again.
    if (!ok && !b.contains("answer") && !prompter_.Asked().empty()) out["question"] = T(prompter_.Asked());
    if (ok) {
      SavePresets();
      SetStatus(T(save ? text::kPresetSaved : text::kPresetRemoved), true);
      SettingsChanged();
    }
    out["settings"] = Settings();
    return out;
  }

  CommandLineJob job_;
  AppFolders folders_;
  SettingsStore store_;
  AppSettings settings_;
  TempFiles temp_;
  PagePrompter prompter_;
  // Never null: a default translator is there from the start, so T works before a language is
  // loaded and after a language file fails to read.
  std::unique_ptr<Translator> translator_ = std::make_unique<Translator>();
  optimize_manager manager_;
  GuiServer server_;
  // In the order of kCaptionNames, with an entry for a file that could not be written too.
  std::vector<std::filesystem::path> captionFiles_;
  RuffleState ruffle_ = RuffleState::kMissing;
  MovieShelf shelf_;
  std::mutex singleMutex_;  // single_: the page's requests and the run's worker
  SingleMovie single_;
  BatchList batch_{&temp_};
  std::mutex batchMutex_;  // the batch run's rows, its panel, the last search, the preview
  std::vector<std::pair<int64_t, std::string>> runRows_;  // id and text of each row of the run
  // True from CompressAll until BatchComplete; it marks the run's end as belonging to the batch.
  bool batchActive_ = false;
  json batchPanel_ = json::object();
  std::string searchComplete_;
  // The shelf id of the movie in the small player, empty until the first preview.
  std::string batchPreviewId_;
  std::atomic<bool> searching_{false};
  std::atomic<bool> searchCancel_{false};
  // Started by BatchSearch and joined there before the next search, or by EndSearch.
  std::thread search_;
  std::vector<std::string> notices_;
  std::vector<std::string> languages_;
  std::atomic<bool> quit_{false};

  std::mutex mutex_;  // the page's requests: options, presets, store, main-frame state
  int tab_ = 0;
  bool remember_ = true;
  bool expanded_[2] = {false, false};
  // The place in languages_ of the language loaded at the start.
  int language_ = 0;

  std::mutex statusMutex_;
  std::string status_;
  // The end of the temporary text's hold; the default value means nothing is being held.
  Clock::time_point temporaryUntil_{};

  std::mutex questionMutex_;
  std::condition_variable questionReady_;
  // Null while no question is open, which is what the snapshot and /api/answer test for.
  json pendingQuestion_;
  std::optional<bool> answer_;
  bool questionCancelled_ = false;
  int questionId_ = 0;
};

}  // namespace

// Returns 0 after a normal end or for help, 1 when the player check or the server's start fails,
// and 2 for an argument it does not know.
int RunGuiCommand(std::span<const std::string> args) {
  std::vector<std::string> rest;
  CommandLineJob job = ParseCommandLineJob(args, JobSwitches::kAll, &rest);
  bool openBrowser = true;
  for (const auto& a : rest) {
    if (a == "--no-browser") {
      openBrowser = false;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    } else {
      std::fprintf(stderr, "kelvara gui: unknown argument %s\n%s", a.c_str(), kUsage.data());
      return 2;
    }
  }

  // The signals that end the GUI are taken by the main thread only; every thread
  // started from here on inherits the block.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endSignals, s);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  const std::filesystem::path data = ProgramDataFolder();
  GuiApp app(std::move(job), data, ProgramWebFolder(data));
  // Checked before the server starts, so a missing player ends the program with a message instead
  // of opening a page that cannot show movies.
  if (const std::string problem = app.PlayerProblem(); !problem.empty()) {
    std::fprintf(stderr, "kelvara gui: %s\n", problem.c_str());
    return 1;
  }
  std::string error;
  if (!app.Start(error)) {
    std::fprintf(stderr, "kelvara gui: %s\n", error.c_str());
    return 1;
  }
  // The job before the page opens, so the first page already shows its rows, run or notice.
  app.StartJob();
  const std::string url = app.Server().StartUrl();
  pid_t browser = -1;
  if (openBrowser) {
    browser = OpenBrowser(url);
    if (browser < 0) std::fprintf(stderr, "kelvara gui: no browser could be started; open %s\n", url.c_str());
  } else {
    std::printf("%s\n", url.c_str());
    // Output to a pipe is buffered, so without the flush a program waiting for the address would
    // not receive it while the interface runs.
    std::fflush(stdout);
  }

  // 200 milliseconds, the longest a quit request or idleness goes unnoticed between checks.
  const timespec tick{0, 200'000'000};
  while (!app.QuitRequested() && !app.Idle()) {
    // Returns the signal's number when one of the blocked signals is pending, and -1 when the tick
    // runs out. The wait doubles as the loop's pause.
    if (sigtimedwait(&endSignals, nullptr, &tick) > 0) break;
    // Collects the browser process once it has ended, so it does not linger as a zombie. Its end
    // does not end the interface: a launcher may exit while the page stays open.
    if (browser > 0 && waitpid(browser, nullptr, WNOHANG) == browser) browser = -1;
  }
  app.Finish();
  // Does not wait for a browser that is still running; it is left open after the program ends.
  if (browser > 0) waitpid(browser, nullptr, WNOHANG);
  return 0;
}

}  // namespace kv
