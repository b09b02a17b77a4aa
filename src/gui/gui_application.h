// The application behind the GUI's page. It owns the settings, the presets,
// the run and the web server, answers the page's requests and turns what the
// run reports into events for every open page. Its two workspaces are defined
// in gui_single_workspace.cpp and gui_batch_workspace.cpp, the rest in
// gui_application.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/command_job.h"
#include "analysis/temp_files.h"
#include "gui/batch_list.h"
#include "gui/dropped_files.h"
#include "gui/gui_server.h"
#include "gui/movie_opening.h"
#include "gui/movie_shelf.h"
#include "gui/ruffle_check.h"
#include "optimize/run/optimization_task.h"
#include "optimize/run/optimize_manager.h"
#include "options/app_folders.h"
#include "options/app_settings.h"
#include "options/option_manager.h"
#include "options/settings_store.h"
#include "texts/language_file.h"

namespace kv::gui {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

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
  bool dropped = false;         // the movie was dropped on the page: its result goes to the download folder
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
  GuiApp(CommandLineJob job, std::filesystem::path program, std::filesystem::path web);
  ~GuiApp() override { EndSearch(); }
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // The player check's message; empty when Ruffle is ready.
  std::string PlayerProblem();

  bool Start(std::string& error) { return server_.Start(error); }
  GuiServer& Server() { return server_; }
  bool QuitRequested() const { return quit_.load(); }
  void RequestQuit() { quit_.store(true); }

  bool Idle();

  // The command-line job: the batch tab, each movie added as the user would,
  // targets, the output folder made current, the preset, then Compress All. An
  // unknown preset selects Basic, says so and starts nothing.
  void StartJob();

  // At the end: the run stopped at its next step, the presets and settings saved,
  // every page told.
  void Finish();

  // RunObserver, on the worker thread: publish and go on.
  void OnOptimizeProgress(const OptimizationTask& task, const ProgressInfo& info) override;

  void OnOptimizeComplete(const RunSummary& s) override;
  bool AskDropFilters(const OptimizationTask&, std::string_view question) override;

 private:
  void AddNotice(std::string text);
  void LoadLanguage();
  void WriteCaptions();
  std::optional<bool> StoredAnswer(std::string_view name);
  void CancelQuestion();

  // Temporary texts last 5 seconds; another one meanwhile is dropped.
  void SetStatus(const std::string& text, bool temporary);
  // The permanent text shown.
  std::string StatusText();

  // The Options values of the GUI and the application settings, written at
  // once, so a killed server loses nothing. Callers hold mutex_.
  void SaveSession();

  void SavePresets();
  std::string T(std::string_view english) { return translator_.load()->Translate(english); }

  // ---- the single-movie workspace ---------------------------------------

  std::filesystem::path CaptionsFile(std::string_view name) const;

  // The panel's start values, and the last movie when the user wants it back.
  void InitSingle();

  // The run log's path, its folder made first: a fresh home has none yet.
  std::filesystem::path LogFileReady();

  // Callers hold singleMutex_.
  void DropPreviewFile();

  // Callers hold mutex_. False with the page's message when the file cannot be opened.
  // A dropped movie's result goes to the download folder, and its path is not remembered.
  bool OpenSingleMovie(const std::filesystem::path& path, std::string& message, bool dropped = false);

  json MovieJson(const std::string& id, const SWFStatistics& st) const;
  json Single();
  json SingleLocked();
  void PublishSingle() { server_.Events().Publish({"single", Single().dump(), {}}); }

  // Callers hold mutex_, not singleMutex_: the last run's worker may still need
  // that one to report its end before it can be joined.
  json StartSingle(const json& b);

  // On the worker, once the single run has ended: the panel's values and the result to show.
  void SingleComplete(const RunSummary& s);

  // The chooser: a folder's folders and the files of one kind.
  json Browse(const json& b);

  // ---- the batch workspace ----------------------------------------------

  bool BatchBusy() const { return searching_.load() || manager_.IsRunActive(); }

  json StatusJson(const OptimizationTask& task);
  // A row of the task list: its name, folder, sizes before and after, saving,
  // status, and the result's name when it is not the one the movie gives.
  json RowJson(const BatchRow& row);

  json BatchRows(size_t from);
  json OutputFolders() const;
  json ListState();

  // Callers hold mutex_.
  json Batch();

  void PublishList() { server_.Events().Publish({"batch", ListState().dump(), "batch"}); }

  // The folders, movies and projectors of a folder, for the tree.
  json Tree(const json& b);

  // The movie for the small player with its category sizes, or the message the preview area shows.
  json PreviewMovie(const std::filesystem::path& path);

  // Callers hold mutex_.
  json TreeSelect(const json& b);

  // A movie the user adds: previewed first; the reason when it is refused.
  json BatchAdd(const json& b);

  // "Add folder", or "Cancel" while a search runs.
  json BatchSearch(const json& b);

  void SearchThread(const std::filesystem::path& folder);

  // Cancel, then join: the search stops at its next entry.
  void EndSearch();

  json BatchRemove(const json& b, std::string_view which);

  // Callers hold mutex_.
  json BatchOutput(const json& b);

  void StopRun();

  // Compress All, or Stop during a run. Callers hold mutex_, not batchMutex_:
  // the last run's worker may still need that one to report its end.
  json CompressAll();

  // On the worker, once a batch run has ended: the panel's end state.
  void BatchComplete(const RunSummary& s);

  // ---- movies dropped on the page ---------------------------------------

  // A dropped file's bytes kept, then opened (single) or added (batch).
  json Drop(const std::map<std::string, std::string>& query, std::string_view bytes);
  // Where results of dropped movies go: the current output folder, else the download folder (made here).
  std::filesystem::path OutputFolderForDrops();
  void AddDropRoutes();

  // ---- the settings and the page's state -------------------------------

  json Texts();
  int32_t SelectorButton() const;
  json Selector();
  json Settings();
  json State();
  // Every change numbers the settings anew, so a page shows only the newest it got.
  void SettingsChanged() {
    ++settingsVersion_;
    server_.Events().Publish({"settings", "{}", {}});
  }

  template <typename F>
  GuiServer::PostHandler Locked(F f) {
    return [this, f](const json& body) {
      std::lock_guard lock(mutex_);
      return f(body);
    };
  }

  void AddRoutes();
  void AddSingleRoutes();
  void AddBatchRoutes();

  // Save or delete; a question goes back to the page, which sends its answer along next time.
  json PresetChange(const json& b, bool save);

  CommandLineJob job_;
  AppFolders folders_;
  SettingsStore store_;
  AppSettings settings_;
  TempFiles temp_;
  PagePrompter prompter_;
  // Replaced whole when the language changes while threads translate.
  std::atomic<std::shared_ptr<Translator>> translator_{std::make_shared<Translator>()};
  optimize_manager manager_;
  GuiServer server_;
  std::vector<std::filesystem::path> captionFiles_;
  RuffleState ruffle_ = RuffleState::kMissing;
  MovieShelf shelf_;
  DroppedFiles drops_{temp_.Folder().empty() ? std::filesystem::path() : temp_.Folder() / "drops"};
  std::mutex singleMutex_;  // single_: the page's requests and the run's worker
  SingleMovie single_;
  BatchList batch_{&temp_};
  std::mutex batchMutex_;          // the batch run's rows, its panel, the last search, the preview
  std::vector<BatchRow> runRows_;  // the rows of the run, in its order
  bool batchActive_ = false;
  json batchPanel_ = json::object();
  std::string searchComplete_;
  std::deque<std::string> batchPreviewIds_;  // the small player's movies, the newest last
  std::atomic<bool> searching_{false};
  std::atomic<bool> searchCancel_{false};
  std::thread search_;
  std::vector<std::string> notices_;
  std::vector<std::string> languages_;
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> settingsVersion_{1};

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

}  // namespace kv::gui
