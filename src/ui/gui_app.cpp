#include "ui/gui_app.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/temp_files.h"
#include "core/atomic_file.h"
#include "core/kv_exception.h"
#include "optimize/run/optimize_manager.h"
#include "options/app_folders.h"
#include "options/app_settings.h"
#include "options/builtin_presets.h"
#include "options/settings_store.h"
#include "ui/browser_launch.h"
#include "ui/captions_files.h"
#include "ui/command_job.h"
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

namespace kv {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace text = gui_text;

constexpr std::string_view kUsage =
    "usage: kelvara gui [/f MOVIE [/t TARGET]]... [/o PRESET] [/d FOLDER] [--no-browser]\n";
constexpr auto kIdleLimit = std::chrono::seconds(60);
constexpr auto kTemporaryStatus = std::chrono::seconds(5);

// Values the GUI keeps in the store's Options section.
constexpr std::string_view kRememberLastSwf = "RememberLastSwf";
constexpr std::string_view kExpandedNames[] = {"FirstTabExpanded", "SecondTabExpanded"};
constexpr std::string_view kCloseAnswer = "CloseQuestionAnswer";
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
constexpr ChooserFilter kChooserFilters[] = {
    {"swf", ".swf", true}, {"exe", ".exe", true}, {"all", "", true}, {"folders", "", false}};

// The single-movie workspace: the movie open, its run and the result.
struct SingleMovie {
  std::optional<OpenedMovie> movie;
  std::string movieId;
  std::string resultId;
  // A preview's result, kept for "run_swf" until the next run, movie or exit.
  std::filesystem::path previewFile;
  TaskRef task;
  bool active = false;  // a run of this workspace is on
  bool preview = false;
  json panel = json::object();  // the result panel's variables as last set
};

// Answers the preset questions with what the page sent along: a request
// without an answer records the question and answers No, so the page can ask.
class PagePrompter : public PresetPrompter {
 public:
  void Prepare(std::optional<bool> answer) {
    answer_ = answer;
    asked_.clear();
  }
  const std::string& Asked() const { return asked_; }
  bool Confirm(PresetQuestion, std::string_view text, std::string_view) override {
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

class GuiApp : public RunObserver {
 public:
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
      AddNotice(std::string("the presets could not all be read: ") + e.what());
    }
    LoadLanguage();
    WriteCaptions();
    auto options = store_.Section(kStoreOptions);
    remember_ = options.GetNumber(kRememberLastSwf).value_or(1) != 0;
    for (int w = 0; w < 2; ++w) expanded_[w] = options.GetNumber(kExpandedNames[w]).value_or(0) != 0;
    status_ = translator_->Translate(text::kReady);
    ruffle_ = CheckRuffle(program);
    InitSingle();
    AddRoutes();
  }

  // The player check's message; empty when Ruffle is ready.
  std::string PlayerProblem() {
    return RuffleMessage(ruffle_, [this](std::string_view t) { return T(t); });
  }

  bool Start(std::string& error) { return server_.Start(error); }
  GuiServer& Server() { return server_; }
  bool QuitRequested() const { return quit_.load(); }
  void RequestQuit() { quit_.store(true); }

  bool Idle() {
    return server_.Events().PageCount() == 0 && !manager_.IsRunActive() &&
           Clock::now() - server_.Events().LastSeen() > kIdleLimit;
  }

  void StartJob() {
    if (job_.movies.empty()) return;
    std::lock_guard lock(mutex_);
    tab_ = 1;
    MovieCollector collector(&temp_);
    std::vector<std::pair<size_t, std::string>> targets;
    for (const auto& m : job_.movies) {
      const size_t before = collector.Movies().size();
      if (collector.AddFile(m.movie) == Refusal::kNone && !m.target.empty())
        targets.emplace_back(before, m.target);
    }
    // Named folders are made, as the command line makes them.
    std::error_code ec;
    if (!job_.outputFolder.empty()) {
      std::filesystem::create_directories(job_.outputFolder, ec);
      settings_.AddOutputFolder(job_.outputFolder);
    }
    if (!job_.preset.empty()) {
      prompter_.Prepare(false);
      if (!manager_.SelectPreset(job_.preset) && !manager_.ImportPreset(job_.preset))
        manager_.SelectBuiltInPreset(0);
    }
    for (const auto& m : collector.Movies())
      jobTasks_.push_back(
          std::make_shared<OptimizationTask>(m.input, m.source, m.displayName, m.outputFolder, m.outputName));
    for (const auto& [i, target] : targets) {
      const TargetParts p = SplitTarget(target);
      if (!p.folder.empty()) std::filesystem::create_directories(p.folder, ec);
      jobTasks_[i]->SetOutput(p.folder, p.name);
    }
    if (jobTasks_.empty()) return;
    RunSettings run;
    run.outputFolder = settings_.CurrentFolder();
    run.logPath = LogFileReady();
    run.tempFiles = &temp_;
    manager_.SetRunSettings(run);
    {
      std::lock_guard question(questionMutex_);
      questionCancelled_ = false;
    }
    if (manager_.StartBatchRun(jobTasks_, this)) SetStatus(translator_->Translate(text::kOptimizing), false);
  }

  // At the end: the run stopped at its next step, the presets and settings saved,
  // every page told.
  void Finish() {
    if (manager_.IsRunActive()) {
      CancelQuestion();
      manager_.Stop();
    }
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
    if (info.rowIndex < 0) {
      std::lock_guard lock(singleMutex_);
      single_.panel["optimize_progress"] = std::to_string(info.filePercent);
    }
    server_.Events().Publish({"progress",
                              json{{"row", info.rowIndex},
                                   {"file", info.filePercent},
                                   {"run", info.runPercent},
                                   {"name", task.DisplayName()},
                                   {"fileDone", info.fileDone != 0}}
                                  .dump(),
                              "progress"});
  }

  void OnOptimizeComplete(const RunSummary& s) override {
    CancelQuestion();
    SingleComplete(s);
    server_.Events().Publish({"complete",
                              json{{"written", s.filesWritten},
                                   {"failed", s.filesFailed},
                                   {"cancelled", s.cancelled != 0},
                                   {"averageSaving", s.averageSaving}}
                                  .dump(),
                              {}});
    SetStatus(translator_->Translate(text::kReady), false);
  }

  bool AskDropFilters(const OptimizationTask&, std::string_view question) override {
    if (const auto stored = StoredAnswer(kFiltersAnswer)) return *stored;
    std::unique_lock lock(questionMutex_);
    const int id = ++questionId_;
    pendingQuestion_ = json{{"id", id}, {"text", std::string(question)}, {"remember", true}};
    answer_.reset();
    server_.Events().Publish({"question", pendingQuestion_.dump(), {}});
    questionReady_.wait(lock, [&] { return answer_.has_value() || questionCancelled_; });
    const bool yes = answer_.value_or(false);
    pendingQuestion_ = nullptr;
    server_.Events().Publish({"questionClosed", json{{"id", id}}.dump(), {}});
    return yes;
  }

 private:
  void AddNotice(std::string text) {
    std::fprintf(stderr, "kelvara gui: %s\n", text.c_str());
    notices_.push_back(std::move(text));
  }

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
      captionFiles_.push_back(path);
    }
  }

  std::optional<bool> StoredAnswer(std::string_view name) {
    std::lock_guard lock(mutex_);
    const auto v = store_.Section(kStoreOptions).GetNumber(name);
    if (!v) return std::nullopt;
    return *v != 0;
  }

  void CancelQuestion() {
    {
      std::lock_guard lock(questionMutex_);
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
        if (now < temporaryUntil_) return;
        temporaryUntil_ = now + kTemporaryStatus;
      } else {
        temporaryUntil_ = {};
        status_ = text;
      }
    }
    server_.Events().Publish({"status", json{{"text", text}, {"temporary", temporary}}.dump(), {}});
  }

  // The Options values of the GUI and the application settings, written at
  // once, so a killed server loses nothing. Callers hold mutex_.
  void SaveSession() {
    auto options = store_.Section(kStoreOptions);
    options.SetNumber(kRememberLastSwf, remember_ ? 1 : 0);
    for (int w = 0; w < 2; ++w) options.SetNumber(kExpandedNames[w], expanded_[w] ? 1 : 0);
    std::string error;
    if (!settings_.Save(store_, error))
      std::fprintf(stderr, "kelvara gui: settings not saved: %s\n", error.c_str());
  }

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
    if (remember_ && !last.empty()) OpenSingleMovie(last, message);
  }

  // The run log's path, its folder made first: a fresh home has none yet.
  std::filesystem::path LogFileReady() {
    const auto log = settings_.LogFile();
    std::string error;
    if (!log.empty() && !CreateFolders(log.parent_path(), error))
      std::fprintf(stderr, "kelvara gui: no run log: %s\n", error.c_str());
    return log;
  }

  // Callers hold singleMutex_.
  void DropPreviewFile() {
    if (!single_.resultId.empty()) shelf_.Remove(single_.resultId);
    single_.resultId.clear();
    std::error_code ec;
    if (!single_.previewFile.empty()) std::filesystem::remove(single_.previewFile, ec);
    single_.previewFile.clear();
  }

  // Callers hold mutex_. False with the page's message when the file cannot be opened.
  bool OpenSingleMovie(const std::filesystem::path& path, std::string& message) {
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
      single_.task.reset();
      single_.panel = {
          {"screen", "1"},
          {"view", "info"},
          {"file_info", FileInfoVariable(CaptionsFile("result").string(), single_.movie->statistics)}};
    }
    settings_.SetEntry("LastOpenedFile", path.string());
    SaveSession();
    return true;
  }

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
      if (const auto after = single_.task->GetResult().after)
        out["result"] = MovieJson(single_.resultId, *after);
    }
    return out;
  }

  void PublishSingle() { server_.Events().Publish({"single", Single().dump(), {}}); }

  // Callers hold mutex_, not singleMutex_: the last run's worker may still need
  // that one to report its end before it can be joined.
  json StartSingle(const json& b) {
    if (manager_.IsRunActive()) return json{{"ok", false}};
    manager_.WaitForRun();
    std::unique_lock lock(singleMutex_);
    if (!single_.movie) return json{{"ok", false}, {"message", T(text::kNotValidMovie)}};
    const bool preview = b.value("preview", false);
    const std::string folder = b.value("folder", ""), name = b.value("name", "");
    const auto& m = *single_.movie;
    auto task = std::make_shared<OptimizationTask>(m.input.string(), m.source.string(), m.source.string(),
                                                   preview ? m.output.folder : folder,
                                                   preview ? m.output.name : name);
    if (!preview) {
      if (folder.empty() || name.empty()) return json{{"ok", false}};
      std::error_code ec;
      const auto target = std::filesystem::weakly_canonical(std::filesystem::path(folder) / name, ec);
      const auto source = std::filesystem::weakly_canonical(m.source, ec);
      if (target == source || std::filesystem::equivalent(target, source, ec))
        return json{{"ok", false}, {"message", T(text::kReplacesSource)}};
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
      questionCancelled_ = false;
    }
    single_.task = task;
    single_.active = true;
    single_.preview = preview;
    single_.panel = {{"screen", "2"},
                     {"view", "progress"},
                     {"file_info", FileInfoVariable(CaptionsFile("result").string(), m.statistics)},
                     {"optimizing_items", OptimizingItemsVariable(T(text::kOmitted), manager_.Current())},
                     {"optimize_progress", "0"}};
    lock.unlock();
    if (!manager_.StartSingleRun(task, preview, this)) {
      lock.lock();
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
    if (!single_.active || !single_.task) return;
    single_.active = false;
    const auto& task = *single_.task;
    const auto r = task.GetResult();
    json& panel = single_.panel;
    panel["log_url"] = "/log";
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
      panel["preview_info"] = info;
      panel[single_.preview ? "preview_info" : "optimized_info"] = info;
      panel["preview"] = single_.preview;
      panel["view"] = "result";
      if (single_.preview) single_.previewFile = r.writtenPath;
      single_.resultId = shelf_.Add(r.writtenPath);
    } else {
      panel["screen"] = "1";
      panel["view"] = "info";
    }
    const json now = SingleLocked();
    lock.unlock();
    server_.Events().Publish({"single", now.dump(), {}});
    SettingsChanged();
  }

  json Browse(const json& b) {
    const std::string kind = b.value("kind", "swf");
    const ChooserFilter* filter = &kChooserFilters[0];
    for (const auto& f : kChooserFilters)
      if (f.name == kind) filter = &f;
    std::filesystem::path folder = b.value("folder", "");
    std::error_code ec;
    if (folder.empty() || !folder.is_absolute()) {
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
    return json{{"ok", true},
                {"folder", folder.string()},
                {"parent", folder.has_relative_path() ? folder.parent_path().string() : std::string()},
                {"dirs", dirs},
                {"files", files}};
  }

  json Texts() {
    json out = json::object();
    for (const auto t : InterfaceTexts()) out[std::string(t)] = T(t);
    for (const auto& l : languages_) out[l] = T(l);
    return out;
  }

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

  json Settings() {
    return {{"pages", SettingsState(manager_, [this](std::string_view t) { return T(t); })},
            {"selector", Selector()},
            {"expanded", {expanded_[0], expanded_[1]}},
            {"disabled", manager_.IsRunActive()}};
  }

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
            {"settings", Settings()}};
  }

  void SettingsChanged() { server_.Events().Publish({"settings", "{}", {}}); }

  template <typename F>
  GuiServer::PostHandler Locked(F f) {
    return [this, f](const json& body) {
      std::lock_guard lock(mutex_);
      return f(body);
    };
  }

  void AddRoutes() {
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
          store_.Section(kStoreLocalization).SetText("", index == 0 ? std::string() : languages_[index]);
          SaveSession();
          return json{{"ok", true}};
        }));
    server_.Post("/api/quit", Locked([this](const json& b) {
                   if (manager_.IsRunActive() && !b.value("confirmed", false)) {
                     const auto stored = store_.Section(kStoreOptions).GetNumber(kCloseAnswer);
                     if (!stored) return json{{"question", T(text::kCloseQuestion)}};
                     if (*stored == 0) return json{{"quit", false}};
                   }
                   if (b.value("confirmed", false) && b.value("remember", false)) {
                     store_.Section(kStoreOptions).SetNumber(kCloseAnswer, 1);
                     SaveSession();
                   }
                   RequestQuit();
                   return json{{"quit", true}};
                 }));
    server_.Post("/api/stop", [this](const json&) {
      if (manager_.IsRunActive() && !manager_.IsCancelRequested()) {
        // The text first: the run's end may follow at once and must have the last word.
        SetStatus(T(text::kCancelling), false);
        manager_.Stop();
        CancelQuestion();
      }
      return json{{"ok", true}};
    });
    server_.Post("/api/answer", [this](const json& b) {
      const bool yes = b.value("yes", false);
      if (b.value("remember", false)) {
        std::lock_guard lock(mutex_);
        store_.Section(kStoreOptions).SetNumber(kFiltersAnswer, yes ? 1 : 0);
        SaveSession();
      }
      {
        std::lock_guard lock(questionMutex_);
        if (pendingQuestion_.is_null() || pendingQuestion_.value("id", 0) != b.value("id", -1))
          return json{{"ok", false}};
        answer_ = yes;
      }
      questionReady_.notify_all();
      return json{{"ok", true}};
    });
    server_.Post("/api/settings/click", Locked([this](const json& b) {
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
                   if (manager_.IsRunActive()) return json{{"ok", false}};
                   std::string message;
                   if (!OpenSingleMovie(std::filesystem::path(b.value("path", "")), message))
                     return json{{"ok", false}, {"message", message}};
                   PublishSingle();
                   return json{{"ok", true}, {"single", Single()}};
                 }));
    server_.Post("/api/single/run", Locked([this](const json& b) { return StartSingle(b); }));
    server_.ServeMovies([this](const std::string& id) { return shelf_.Find(id); });
    server_.GetText("/captions/(batch|help|result|tutorial)\\.xml", "text/xml; charset=utf-8",
                    [this](const std::string& name) { return CaptionsFile(name); });
    server_.GetText("/(log)", "text/html; charset=utf-8",
                    [this](const std::string&) { return settings_.LogFile(); });
    server_.Post("/api/preset/save", Locked([this](const json& b) { return PresetChange(b, true); }));
    server_.Post("/api/preset/delete", Locked([this](const json& b) { return PresetChange(b, false); }));
  }

  // Save or delete; a question goes back to the page, which sends its answer along next time.
  json PresetChange(const json& b, bool save) {
    std::string name = b.value("name", "");
    const auto notSpace = name.find_first_not_of(" \t\r\n");
    name = notSpace == std::string::npos
               ? std::string()
               : name.substr(notSpace, name.find_last_not_of(" \t\r\n") - notSpace + 1);
    if (name.empty()) return json{{"ok", false}, {"settings", Settings()}};
    prompter_.Prepare(b.contains("answer") ? std::optional<bool>(b.value("answer", false)) : std::nullopt);
    const bool ok = save ? manager_.SavePresetAs(name) : manager_.DeleteUserPreset(name);
    json out = {{"ok", ok}};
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
  std::unique_ptr<Translator> translator_ = std::make_unique<Translator>();
  optimize_manager manager_;
  GuiServer server_;
  std::vector<std::filesystem::path> captionFiles_;
  RuffleState ruffle_ = RuffleState::kMissing;
  MovieShelf shelf_;
  std::mutex singleMutex_;  // single_: the page's requests and the run's worker
  SingleMovie single_;
  std::vector<TaskRef> jobTasks_;
  std::vector<std::string> notices_;
  std::vector<std::string> languages_;
  std::atomic<bool> quit_{false};

  std::mutex mutex_;  // the page's requests: options, presets, store, main-frame state
  int tab_ = 0;
  bool remember_ = true;
  bool expanded_[2] = {false, false};
  int language_ = 0;

  std::mutex statusMutex_;
  std::string status_;
  Clock::time_point temporaryUntil_{};

  std::mutex questionMutex_;
  std::condition_variable questionReady_;
  json pendingQuestion_;
  std::optional<bool> answer_;
  bool questionCancelled_ = false;
  int questionId_ = 0;
};

}  // namespace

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
  if (const std::string problem = app.PlayerProblem(); !problem.empty()) {
    std::fprintf(stderr, "kelvara gui: %s\n", problem.c_str());
    return 1;
  }
  std::string error;
  if (!app.Start(error)) {
    std::fprintf(stderr, "kelvara gui: %s\n", error.c_str());
    return 1;
  }
  const std::string url = app.Server().StartUrl();
  pid_t browser = -1;
  if (openBrowser) {
    browser = OpenBrowser(url);
    if (browser < 0) std::fprintf(stderr, "kelvara gui: no browser could be started; open %s\n", url.c_str());
  } else {
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
  }
  app.StartJob();

  const timespec tick{0, 200'000'000};
  while (!app.QuitRequested() && !app.Idle()) {
    if (sigtimedwait(&endSignals, nullptr, &tick) > 0) break;
    if (browser > 0 && waitpid(browser, nullptr, WNOHANG) == browser) browser = -1;
  }
  app.Finish();
  if (browser > 0) waitpid(browser, nullptr, WNOHANG);
  return 0;
}

}  // namespace kv
