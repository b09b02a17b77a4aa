// The GUI application: start-up, the command-line job, the end, the run's
// reports, languages, the status bar, settings and presets, and the page's routes.
#include "gui/gui_application.h"

#include <exception>

#include "core/atomic_file.h"
#include "gui/captions_files.h"
#include "gui/interface_texts.h"
#include "gui/panel_variables.h"
#include "gui/settings_area.h"
#include "gui/task_status.h"
#include "options/builtin_presets.h"
#include "texts/program_version.h"

namespace kv::gui {

namespace {

namespace text = gui_text;

// Longer than the short gap in which a page reloads, so that a reload does not end the program.
constexpr auto kIdleLimit = std::chrono::seconds(60);
constexpr auto kTemporaryStatus = std::chrono::seconds(5);

// Values the GUI keeps in the store's Options section.
constexpr std::string_view kRememberLastSwf = "RememberLastSwf";
// Indexed by workspace, like `expanded_`.
constexpr std::string_view kExpandedNames[] = {"FirstTabExpanded", "SecondTabExpanded"};
// For both answers a missing value means "ask", 0 means no and another number yes.
constexpr std::string_view kCloseAnswer = "CloseQuestionAnswer";
constexpr std::string_view kFiltersAnswer = "FiltersQuestionAnswer";

// The buttons of the selector map to these built-in indices; "Custom" is 5.
constexpr int32_t kSelectorOrder[] = {1, 2, 0, 3, 4, 5};

}  // namespace

// Brings the application to the point where Start can be called. The settings store is read first,
// because settings, presets and language come from it. Problems found on the way become notices
// instead of ending the start.
GuiApp::GuiApp(CommandLineJob job, std::filesystem::path program, std::filesystem::path web)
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
  // Must come before the captions and the status text, which are both translated.
  LoadLanguage();
  WriteCaptions();
  auto options = store_.Section(kStoreOptions);
  // Without a stored value, remembering is on and both workspaces start collapsed.
  remember_ = options.GetNumber(kRememberLastSwf).value_or(1) != 0;
  for (int w = 0; w < 2; ++w) expanded_[w] = options.GetNumber(kExpandedNames[w]).value_or(0) != 0;
  status_ = T(text::kReady);
  ruffle_ = CheckRuffle(program);
  InitSingle();
  AddRoutes();
  // Given as a function, so the text is translated when it is asked for and not fixed to the start
  // language.
  server_.SetForbiddenText([this] { return T(text::kForeignBrowser); });
}

std::string GuiApp::PlayerProblem() {
  return RuffleMessage(ruffle_, [this](std::string_view t) { return T(t); });
}

// Idle needs all of these: no page, no run, no search, and more than the limit since the last page
// left. A long run therefore goes on after its window was closed.
bool GuiApp::Idle() {
  return server_.Events().PageCount() == 0 && !manager_.IsRunActive() && !searching_.load() &&
         Clock::now() - server_.Events().LastSeen() > kIdleLimit;
}

// Puts the command line's movies into the batch list, applies its folder and preset, and starts
// the run. It holds `mutex_` throughout, so a page's request for the state sees the job either not
// begun or set up whole.
void GuiApp::StartJob() {
  if (job_.movies.empty()) return;
  std::lock_guard lock(mutex_);
  tab_ = 1;
  std::error_code ec;
  for (const auto& m : job_.movies) {
    int64_t id = 0;
    const Refusal r = batch_.Add(m.movie, {}, &id);
    // A refused movie becomes a notice and the others are still added.
    if (r != Refusal::kNone) {
      AddNotice(m.movie + ": " + std::string(RefusalText(r)));
      continue;
    }
    // Without a target the row keeps what Add gave it.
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
    // The answer "no" is laid ready, because the browser is opened only after the job has started
    // and nobody could reply.
    prompter_.Prepare(false);
    // The text is tried as a preset's name first, and only if that fails as something to import.
    if (!manager_.SelectPreset(job_.preset) && !manager_.ImportPreset(job_.preset)) {
      // Falls back to a built-in preset but does not start the run, so the movies are not
      // compressed with settings the user did not ask for.
      manager_.SelectBuiltInPreset(0);
      std::string said = T(text::kPresetNotFound);
      // A translation without "%s" is shown as it is, without the preset's name.
      if (const size_t at = said.find("%s"); at != std::string::npos) said.replace(at, 2, job_.preset);
      AddNotice(said);
      SetStatus(said, false);
      start = false;
    }
    SavePresets();
  }
  if (start) CompressAll();
}

// Ends the work in a fixed order: search, question, run, saving, server. The server comes last so
// that pages still get the run's final events.
void GuiApp::Finish() {
  EndSearch();
  if (manager_.IsRunActive()) {
    // The run may be waiting in AskDropFilters for an answer; without this, WaitForRun could block
    // for good.
    CancelQuestion();
    manager_.Stop();
  }
  // Waits without `mutex_`, because the run itself takes that lock in StoredAnswer.
  manager_.WaitForRun();
  {
    std::lock_guard lock(mutex_);
    SavePresets();
    SaveSession();
  }
  server_.Stop({"ended", json{{"text", T(text::kEnded)}}.dump(), {}});
}

// Called with the run's reports. A negative row index stands for the single movie, others index
// `runRows_`. The panel values are stored as well as published, each under its own lock.
void GuiApp::OnOptimizeProgress(const OptimizationTask& task, const ProgressInfo& info) {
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
    std::lock_guard lock(batchMutex_);
    const auto row = static_cast<size_t>(info.rowIndex);
    // A row outside the list still gives an event, with the task's display name and no entry.
    if (row < runRows_.size()) {
      e["entry"] = RowJson(runRows_[row]);
      e["id"] = runRows_[row].id;
      e["name"] = runRows_[row].text;
    }
    // The fraction is cut off, not rounded: 99.7 shows as 99, so 100 appears only at the end.
    batchPanel_["total"] = std::to_string(static_cast<int>(info.runPercent));
    batchPanel_["current"] = std::to_string(info.filePercent);
    batchPanel_["file_name"] = e["name"];
  }
  // Each row keeps its last report, so no row's end is lost to the next row's progress.
  server_.Events().Publish({"progress", e.dump(), "progress" + std::to_string(info.rowIndex)});
}

void GuiApp::OnOptimizeComplete(const RunSummary& s) {
  // Releases a question that is still open before the results are reported.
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
  SetStatus(T(text::kReady), false);
}

// Blocks the calling thread until a page answers or the question is cancelled. The lock on
// `mutex_` inside StoredAnswer is released before `questionMutex_` is taken, so the two are not
// held together here.
bool GuiApp::AskDropFilters(const OptimizationTask&, std::string_view question) {
  if (const auto stored = StoredAnswer(kFiltersAnswer)) return *stored;
  std::unique_lock lock(questionMutex_);
  // Each question gets a new number, so a late answer to an earlier one is not taken for this one.
  const int id = ++questionId_;
  // Kept while the question is open, so that a page connecting meanwhile gets it from the
  // snapshot.
  pendingQuestion_ = json{{"id", id}, {"text", std::string(question)}, {"remember", true}};
  answer_.reset();
  server_.Events().Publish({"question", pendingQuestion_.dump(), {}});
  questionReady_.wait(lock, [&] { return answer_.has_value() || questionCancelled_; });
  // A cancelled question without an answer counts as no.
  const bool yes = answer_.value_or(false);
  pendingQuestion_ = nullptr;
  // Tells the other pages to take the question away too, whichever page answered.
  server_.Events().Publish({"questionClosed", json{{"id", id}}.dump(), {}});
  return yes;
}

// Notices go to the terminal at once and stay in the list, which State hands to each page that
// loads.
void GuiApp::AddNotice(std::string text) {
  std::fprintf(stderr, "kelvara gui: %s\n", text.c_str());
  notices_.push_back(std::move(text));
}

void GuiApp::LoadLanguage() {
  languages_ = BuildLanguageList(settings_.LocalizationsFolder());
  const std::string name = store_.Section(kStoreLocalization).GetText("").value_or("");
  // Index 0 is English, so it stays selected if the file cannot be read.
  language_ = 0;
  if (name.empty()) {
    translator_.store(std::make_shared<Translator>());
    return;
  }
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
  // Starts at 1, as entry 0 has no language file.
  for (size_t i = 1; i < languages_.size(); ++i)
    if (languages_[i] == name) language_ = static_cast<int>(i);
  // The table is replaced as a whole, not changed in place.
  translator_.store(std::make_shared<Translator>(std::move(file.table)));
}

// Writes one temporary file per panel. It must run again after each language change, since the
// files hold translated text.
void GuiApp::WriteCaptions() {
  const auto translate = [this](std::string_view t) { return T(t); };
  // A language change writes the same files anew: the page's addresses stay.
  const bool again = !captionFiles_.empty();
  size_t i = 0;
  for (const auto panel :
       {CaptionsPanel::kBatchRun, CaptionsPanel::kHelp, CaptionsPanel::kResult, CaptionsPanel::kTutorial}) {
    // On later calls the paths are reused by position, so the order of the panels in this loop
    // must stay the same as on the first call.
    const auto path = again ? captionFiles_[i++] : temp_.NewTempFilePath();
    const std::string bytes = PanelCaptions(panel, translate);
    std::string error;
    if (path.empty() ||
        !AtomicWriteFile(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, error))
      AddNotice("the captions of the interface panels could not be written" +
                (error.empty() ? std::string() : ": " + error));
    // Added even when writing failed, so each panel keeps its position.
    if (!again) captionFiles_.push_back(path);
  }
}

// Takes `mutex_` itself, so the caller must not hold it already.
std::optional<bool> GuiApp::StoredAnswer(std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto v = store_.Section(kStoreOptions).GetNumber(name);
  if (!v) return std::nullopt;
  return *v != 0;
}

void GuiApp::CancelQuestion() {
  {
    std::lock_guard lock(questionMutex_);
    // Set under the lock, so a waiter that has just checked the condition cannot miss the wake-up.
    questionCancelled_ = true;
  }
  questionReady_.notify_all();
}

// A lasting text is stored for pages that open later; a temporary one is only published.
void GuiApp::SetStatus(const std::string& text, bool temporary) {
  {
    std::lock_guard lock(statusMutex_);
    const auto now = Clock::now();
    if (temporary) {
      // Temporary texts do not replace each other: after one at second 0, another at second 3 is
      // dropped, and one at second 5 is shown. A lasting text ends this time at once.
      if (now < temporaryUntil_) return;
      temporaryUntil_ = now + kTemporaryStatus;
    } else {
      temporaryUntil_ = {};
      status_ = text;
    }
  }
  // Published after the lock is released, so `statusMutex_` is not held while the hub and its
  // queues are locked.
  server_.Events().Publish({"status", json{{"text", text}, {"temporary", temporary}}.dump(), {}});
}

std::string GuiApp::StatusText() {
  std::lock_guard lock(statusMutex_);
  return status_;
}

// Takes no lock itself; StartJob and Finish call it with `mutex_` held. A failed save is reported
// on the terminal and the program goes on.
void GuiApp::SaveSession() {
  auto options = store_.Section(kStoreOptions);
  options.SetNumber(kRememberLastSwf, remember_ ? 1 : 0);
  for (int w = 0; w < 2; ++w) options.SetNumber(kExpandedNames[w], expanded_[w] ? 1 : 0);
  std::string error;
  if (!settings_.Save(store_, error))
    std::fprintf(stderr, "kelvara gui: settings not saved: %s\n", error.c_str());
}

void GuiApp::SavePresets() {
  // The exception stops here, so a full disk does not end the program or a request.
  try {
    manager_.SaveAllPresets();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvara gui: presets not saved: %s\n", e.what());
  }
}

// Maps each English text to its translation, so the page looks texts up by their English form.
// Language names are included because the page lists them.
json GuiApp::Texts() {
  json out = json::object();
  for (const auto t : InterfaceTexts()) out[std::string(t)] = T(t);
  for (const auto& l : languages_) out[l] = T(l);
  return out;
}

// Searches the order table backwards from preset to button: built-in preset 0 is at position 2, so
// button 2 is marked. No match gives 5, "Custom".
int32_t GuiApp::SelectorButton() const {
  for (int32_t i = 0; i < 6; ++i)
    if (kSelectorOrder[i] == manager_.BuiltInIndex()) return i;
  return 5;
}

json GuiApp::Selector() {
  json names = json::array();
  for (const auto& p : manager_.UserPresets()) names.push_back(p.GetName());
  json j = {{"button", SelectorButton()}, {"names", names}, {"pristine", manager_.IsPristine()}};
  j["current"] = manager_.Current().GetName();
  return j;
}

// Reads the presets and `expanded_` without locking, so the caller holds `mutex_`.
json GuiApp::Settings() {
  return {{"pages", SettingsState(manager_, [this](std::string_view t) { return T(t); })},
          {"selector", Selector()},
          {"expanded", {expanded_[0], expanded_[1]}},
          {"disabled", manager_.IsRunActive()},
          {"version", settingsVersion_.load()}};
}

json GuiApp::State() {
  std::string status;
  {
    // Copied under its own lock, since SetStatus can change the text without holding `mutex_`.
    std::lock_guard lock(statusMutex_);
    status = status_;
  }
  return {
      {"tab", tab_},
      {"single", Single()},
      {"remember", remember_},
      {"languages", languages_},
      {"language", language_},
      {"runActive", manager_.IsRunActive()},
      {"status", status},
      {"texts", Texts()},
      {"locale", T(text::kLocaleTag)},
      {"notices", notices_},
      {"about", {{"name", "Kelvara"}, {"version", T("Version 2.0")}, {"build", std::string(ProgramBuild())}}},
      {"settings", Settings()},
      {"batch", Batch()}};
}

// Connects the page's addresses to their handlers. Called from the constructor, so the routes
// exist before the server is started.
void GuiApp::AddRoutes() {
  // What a new page needs at once: the lasting status, whether a run is active, and an open
  // question. It does not take `mutex_`, and the status lock is released before the question lock
  // is taken.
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
    // Keeps JSON types, so the page gets true, 5 or "text" instead of strings throughout. Levels
    // go into the same object after the options.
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
                 // Changing the workspace is refused during a run; asking for the one already
                 // shown is not.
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
        // A missing index becomes -1 and is refused, as is the language already in use.
        const int index = b.value("index", -1);
        if (index < 0 || index >= static_cast<int>(languages_.size()) || index == language_)
          return json{{"ok", false}};
        // English is stored as an empty name, which LoadLanguage takes to mean no language file.
        store_.Section(kStoreLocalization).SetText("", index == 0 ? std::string() : languages_[index]);
        SaveSession();
        // Now, when nothing runs: every page loads again in the new language.
        if (!b.value("now", false)) return json{{"ok", true}, {"now", false}};
        // The choice is already saved at this point, so it is used at the next start even if it
        // cannot take effect now.
        if (BatchBusy()) return json{{"ok", true}, {"now", false}, {"message", T(text::kLanguageLater)}};
        // The order matters: captions and status need the new table, and the reload is sent last
        // so that pages fetch finished texts.
        LoadLanguage();
        WriteCaptions();
        SetStatus(T(text::kReady), false);
        server_.Events().Publish({"reload", "{}", {}});
        return json{{"ok", true}, {"now", true}};
      }));
  server_.Post("/api/quit", Locked([this](const json& b) {
                 // During a run, an unconfirmed request is settled by the stored answer: none
                 // returns the question to the page, 0 keeps the program running, and another
                 // number quits.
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
    StopRun();
    return json{{"ok", true}};
  });
  // Takes its locks one after the other, `mutex_` for the store and then `questionMutex_` for the
  // waiting run.
  server_.Post("/api/answer", [this](const json& b) {
    const bool yes = b.value("yes", false);
    if (b.value("remember", false)) {
      std::lock_guard lock(mutex_);
      store_.Section(kStoreOptions).SetNumber(kFiltersAnswer, yes ? 1 : 0);
      SaveSession();
    }
    {
      std::lock_guard lock(questionMutex_);
      // The defaults 0 and -1 differ, so a reply without a number matches no question.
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
                 // An unknown page or control changes nothing, and the reply still carries the
                 // current settings, so the page can put its slider back.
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
                 // Button 5 is "Custom" and has no preset to load: it succeeds without changing or
                 // saving anything. Button 0 loads built-in preset 1.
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
  AddSingleRoutes();
  AddBatchRoutes();
  AddDropRoutes();
  server_.Post("/api/preset/save", Locked([this](const json& b) { return PresetChange(b, true); }));
  server_.Post("/api/preset/delete", Locked([this](const json& b) { return PresetChange(b, false); }));
}

// Saves or deletes a user preset in up to two requests. If the manager has to ask something, the
// first one fails and returns the question; the page then repeats the request with "answer".
json GuiApp::PresetChange(const json& b, bool save) {
  std::string name = b.value("name", "");
  // Trims the name at both ends: for "  My set " the first character is at 2 and the last at 7, so
  // 6 characters remain. A name of spaces only becomes empty and is refused.
  const auto notSpace = name.find_first_not_of(" \t\r\n");
  name = notSpace == std::string::npos
             ? std::string()
             : name.substr(notSpace, name.find_last_not_of(" \t\r\n") - notSpace + 1);
  if (name.empty()) return json{{"ok", false}, {"settings", Settings()}};
  // No "answer" in the request is passed on as no value, which is different from a "no".
  prompter_.Prepare(b.contains("answer") ? std::optional<bool>(b.value("answer", false)) : std::nullopt);
  const bool ok = save ? manager_.SavePresetAs(name) : manager_.DeleteUserPreset(name);
  json out = {{"ok", ok}};
  // A question is returned only if none was answered in this request, so a "no" from the user does
  // not bring it up again.
  if (!ok && !b.contains("answer") && !prompter_.Asked().empty()) out["question"] = T(prompter_.Asked());
  if (ok) {
    SavePresets();
    SetStatus(T(save ? text::kPresetSaved : text::kPresetRemoved), true);
    SettingsChanged();
  }
  out["settings"] = Settings();
  return out;
}

}  // namespace kv::gui
