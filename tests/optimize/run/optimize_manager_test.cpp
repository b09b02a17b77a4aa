/*
 * Runs the optimize manager on small movies made in memory and checks what comes out: the files on
 * disk, the task's state, the progress and debug reports, and the log. The fixture holds a scratch
 * folder, one manager and a Recorder. A test writes inputs with Movie, wraps them with Task,
 * adjusts options, settings or step actions, then calls Run, which starts a batch and blocks until
 * it ends. Results are read after that, since the run fills the recorder and the tasks as it goes.
 * Tests that run more than once on the same manager must put back whatever state the earlier run
 * left.
 */
#include "optimize/run/optimize_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "analysis/movie_files.h"
#include "analysis/scratch_dir.h"
#include "analysis/temp_files.h"
#include "core/container_codec.h"
#include "core/control_tags.h"
#include "core/kv_exception.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "options/option_table.h"
#include "support/corpus.h"
#include "support/movie_bytes.h"

namespace kv {
namespace {

using test::Bytes;

// Records every report of a run.
struct Recorder : RunObserver {
  // One progress call, kept with the task's display name so that For can pick out a single file's
  // reports from a batch.
  struct Report {
    std::string file;
    ProgressInfo info;
  };
  // No lock guards these lists; tests read them once the run has ended.
  std::vector<Report> progress;
  // Stays empty until the completion call, which is how a test tells a finished run from one that
  // was detached.
  std::optional<RunSummary> summary;
  std::vector<std::string> debug;
  std::vector<std::string> questions;
  bool answer = true;
  // Optional hook called from inside a progress report, so a test can act at an exact point of the
  // run instead of relying on timing.
  std::function<void(const OptimizationTask&, const ProgressInfo&)> onProgress;

  void OnOptimizeProgress(const OptimizationTask& task, const ProgressInfo& info) override {
    // Stored before the hook runs, so the hook already finds the current report in the list.
    progress.push_back({task.DisplayName(), info});
    if (onProgress) onProgress(task, info);
  }
  void OnOptimizeComplete(const RunSummary& s) override { summary = s; }
  void OnDebugText(std::string_view line) override { debug.emplace_back(line); }
  bool AskDropFilters(const OptimizationTask&, std::string_view question) override {
    // The question is kept even though the reply is fixed beforehand; an empty list after a run
    // proves that nothing was asked.
    questions.emplace_back(question);
    return answer;
  }

  // Keeps the order of arrival, so index s - 1 is the file's report number s. Tasks sharing a
  // display name would be mixed together.
  std::vector<Report> For(const std::string& file) const {
    std::vector<Report> out;
    for (const auto& r : progress)
      if (r.file == file) out.push_back(r);
    return out;
  }
};

// A small movie: background, compressible binary data, one frame.
Bytes SmallMovie(uint8_t version = 8, char signature = 'F', size_t payload = 400) {
  // The payload is one repeated letter, so it deflates to almost nothing; `payload` therefore sets
  // how much a zlib result can save. With 0 there is next to nothing to gain.
  test::MovieLayout layout;
  layout.version = version;
  layout.signature = signature;
  layout.tags = test::TagRecord(kTagSetBackgroundColor, {0x10, 0x20, 0x30});
  Bytes data = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // DefineBinaryData: ID 1, reserved
  // Grows from the 6 bytes already there: a payload of 400 gives a 406-byte tag body.
  data.resize(data.size() + payload, 'k');
  const Bytes metaTag = test::TagRecord(kTagDefineBinaryData, data);
  layout.tags.insert(layout.tags.end(), metaTag.begin(), metaTag.end());
  for (uint16_t code : {kTagShowFrame, kTagEnd}) {
    const Bytes t = test::TagRecord(code, {});
    layout.tags.insert(layout.tags.end(), t.begin(), t.end());
  }
  return test::MakeMovie(layout);
}

std::string ReadText(const std::filesystem::path& p) {
  const auto bytes = test::ReadFileBytes(p);
  return {bytes.begin(), bytes.end()};
}

// Temporary outputs and stray files of a folder: everything but the named files.
std::vector<std::string> Leftovers(const std::filesystem::path& folder,
                                   const std::set<std::string>& expected) {
  // Looks at the top level of the folder only. An expected name that is absent is not reported, so
  // callers may list files that exist in some cases only.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (!expected.contains(e.path().filename().string())) out.push_back(e.path().filename().string());
  return out;
}

// Shared setting of the run tests. Members are destroyed in reverse order, so the manager goes
// before the scratch folder its log and outputs are in.
class RunTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test writes files under an empty
    // path.
    ASSERT_FALSE(dir.Path().empty());
    // Preset 0 is the set the log calls "Basic". Tests that need a known minimum call AllGatesOff
    // on top of it.
    manager.SelectBuiltInPreset(0);
    RunSettings settings;
    settings.logPath = dir / "log.html";
    manager.SetRunSettings(settings);
  }

  std::filesystem::path Movie(const std::string& name, const Bytes& bytes) {
    const auto p = dir / name;
    test::WriteBytes(p, bytes);
    return p;
  }

  // Builds the task from the path alone, without opening the file, so it also serves for a missing
  // input. The output goes beside the input under the suggested name: a.swf gives a_opt.swf.
  static TaskRef Task(const std::filesystem::path& input) {
    const OutputName out = MakeOutputName(input.string());
    return std::make_shared<OptimizationTask>(input.string(), input.string(), input.filename().string(),
                                              out.folder, out.name);
  }

  // Walks the option table rather than a list of names, so a new boolean option is covered too.
  // UseZLib is turned off with the rest, and tests that expect a compressed result set it again.
  // Integer options keep their values.
  void AllGatesOff() {
    for (const auto& def : OptionTable())
      if (def.kind == OptionKind::kBoolean) manager.SetOption(def.key, OptionValue::Boolean(false), false);
  }

  // Both overloads take the option's type from the argument: true picks this one, a plain 1 the
  // integer one. The assertion returns from this helper only; the test itself goes on with a
  // recorded failure.
  void Set(std::string_view key, bool value) {
    ASSERT_TRUE(manager.SetOption(key, OptionValue::Boolean(value), false));
  }
  void Set(std::string_view key, int32_t value) {
    ASSERT_TRUE(manager.SetOption(key, OptionValue::Integer(value), false));
  }

  // Starts a batch and blocks until it ends, so the caller may read the tasks, the files and the
  // recorder without racing the run. Earlier reports stay in the recorder; a test that looks at a
  // second run alone resets it first.
  RunSummary Run(const std::vector<TaskRef>& tasks) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_TRUE(manager.StartBatchRun(tasks, &recorder));
    manager.WaitForRun();
    EXPECT_TRUE(recorder.summary.has_value());
    EXPECT_FALSE(manager.IsRunActive());
    // Falls back to an empty summary, so a run that never completed shows as failed checks instead
    // of an exception.
    return recorder.summary.value_or(RunSummary{});
  }

  test::ScratchDir dir;
  optimize_manager manager;
  Recorder recorder;
};

TEST_F(RunTest, EveryGateOffReportsEveryStepAndWritesEachMovie) {
  AllGatesOff();
  // AllGatesOff cleared this too; without it the outputs would start with 'F' and the check for
  // 'C' below would fail.
  Set("UseZLib", true);
  std::vector<TaskRef> tasks;
  for (const char* name : {"a.swf", "b.swf", "c.swf"}) tasks.push_back(Task(Movie(name, SmallMovie())));
  const RunSummary summary = Run(tasks);

  EXPECT_EQ(summary.filesWritten, 3);
  EXPECT_EQ(summary.filesFailed, 0);
  EXPECT_EQ(summary.cancelled, 0);
  EXPECT_EQ(summary.lastFailureCode, 0);
  ASSERT_TRUE(summary.statistics.has_value());
  EXPECT_EQ(summary.statistics->container, Container::kZlib);

  // Progress across the run counts 18 reports for each of 3 files, so one report is worth 100 /
  // 54, about 1.85 percent.
  const double unit = 100.0 / (3 * 18);
  for (int k = 0; k < 3; ++k) {
    const auto reports = recorder.For(tasks[k]->DisplayName());
    // 17 steps and one closing report. Fatal, because the loop below indexes up to 17.
    ASSERT_EQ(reports.size(), 18u);
    for (int s = 1; s <= 17; ++s) {
      // A step is worth 5 percent of its file, so step 17 stands at 85 and only the closing report
      // reaches 100.
      EXPECT_EQ(reports[s - 1].info.filePercent, s * 5);
      // For the second file (k = 1) at step 4 this is (18 + 4) × 100 / 54, about 40.74.
      EXPECT_NEAR(reports[s - 1].info.runPercent, (k * 18 + s) * unit, 1e-9);
      EXPECT_EQ(reports[s - 1].info.rowIndex, k);
      EXPECT_EQ(reports[s - 1].info.fileDone, 0);
    }
    EXPECT_EQ(reports[17].info.filePercent, 100);
    EXPECT_EQ(reports[17].info.fileDone, 1);
    // The closing report lands on the same scale: for k = 0, 18 of 54 reports are 33.33 percent,
    // which is one file of three.
    EXPECT_NEAR(reports[17].info.runPercent, 100.0 * (k + 1) / 3, 1e-9);

    const auto& task = *tasks[k];
    EXPECT_TRUE(task.done.load());
    EXPECT_EQ(task.percent.load(), 100);
    const auto out = test::ReadFileBytes(task.OutputPath());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 'C');
    // The size kept in the task must be that of the file on disk, not of some earlier stage.
    EXPECT_EQ(task.optimizedSize.load(), out.size());
    EXPECT_GT(task.saving.load(), 0.0);
    bool ok = false;
    auto reread = ReadMovie(out, nullptr, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reread->Header().GetVersion(), 8);
  }

  // Steps 1-4 say nothing when off (step 3); the others say they are disabled; 17 always does.
  auto said = [&](const std::string& line) {
    // Compares whole lines, including the space and line break at the end. A count of 3 means once
    // per file.
    return std::count(recorder.debug.begin(), recorder.debug.end(), line);
  };
  EXPECT_EQ(said("Option UseReduceInShapes is disabled. \r\n"), 3);
  EXPECT_EQ(said("Option ZeroInFont is disabled. \r\n"), 3);
  EXPECT_EQ(said("Option NotUsedTags is disabled. \r\n"), 3);
  EXPECT_EQ(said("Option ConvertDefineBitsToDefineBitsJpeg2 is disabled. \r\n"), 0);
  EXPECT_EQ(said("Creation SWF Object Table process started \r\n"), 3);
}

TEST_F(RunTest, UseZLibOffWritesAnUncompressedMovie) {
  AllGatesOff();
  // Bytes past the stored length are dropped, so the uncompressed result is smaller.
  Bytes padded = SmallMovie(8, 'F');
  // These 100 bytes lie after the length in the header, and they are all this movie has to lose
  // while every option is off.
  padded.resize(padded.size() + 100, 0xAA);
  const auto task = Task(Movie("a.swf", padded));
  // Uncompressed, a compressed input would grow: it is written as it was.
  const auto compressed = Task(Movie("b.swf", SmallMovie(8, 'C')));
  Run({task, compressed});
  EXPECT_EQ(test::ReadFileBytes(task->OutputPath()).at(0), 'F');
  EXPECT_GT(task->saving.load(), 0.0);
  EXPECT_FALSE(task->GetResult().inputKept);
  EXPECT_EQ(test::ReadFileBytes(compressed->OutputPath()), test::ReadFileBytes(dir / "b.swf"));
  EXPECT_TRUE(compressed->GetResult().inputKept);
  // Exactly zero and not negative: when the input is written as it was, no growth is charged to
  // the file.
  EXPECT_EQ(compressed->saving.load(), 0.0);
}

TEST_F(RunTest, CancelWhileReadingTheSecondOfThreeFiles) {
  std::vector<TaskRef> tasks;
  for (const char* name : {"a.swf", "b.swf", "c.swf"}) tasks.push_back(Task(Movie(name, SmallMovie())));
  // Stop arrives while file 2 is being read (after its loading step reported).
  recorder.onProgress = [&](const OptimizationTask& t, const ProgressInfo& info) {
    // Compares addresses, so the hook fires for this very task. Five percent is the report of its
    // first step; Stop is called before the run moves on to reading.
    if (&t == tasks[1].get() && info.filePercent == 5) manager.Stop();
  };
  const RunSummary summary = Run(tasks);
  EXPECT_EQ(summary.cancelled, 1);
  EXPECT_EQ(summary.filesWritten, 1);
  EXPECT_EQ(summary.filesFailed, 0);
  EXPECT_TRUE(std::filesystem::exists(tasks[0]->OutputPath()));
  EXPECT_FALSE(std::filesystem::exists(tasks[1]->OutputPath()));
  EXPECT_TRUE(tasks[1]->cancelled.load());
  // Two steps at 5 percent each: the step under way when Stop came still ends and is counted.
  EXPECT_EQ(tasks[1]->percent.load(), 10);  // reading was the last step it finished
  EXPECT_FALSE(tasks[2]->started.load());
  EXPECT_TRUE(recorder.For("c.swf").empty());
  // Nothing may remain of the second file, neither b_opt.swf nor a temporary output. Only the
  // first file's result and the log are new.
  EXPECT_EQ(Leftovers(dir.Path(), {"a.swf", "b.swf", "c.swf", "a_opt.swf", "log.html"}),
            std::vector<std::string>{});
  const std::string log = ReadText(dir / "log.html");
  EXPECT_NE(log.find("Optimization was cancelled by user"), std::string::npos);
  // The log must not name the third file as begun, in line with its `started` flag and its empty
  // list of reports.
  EXPECT_EQ(log.find("Started optimizing file " + (dir / "c.swf").string()), std::string::npos);
}

// The step actions of this test: throw from the named step, for the first file only.
StepActions Throwing(int step, std::function<void()> thrower) {
  StepActions actions = StepActions::BuiltIn();
  // Held by a shared pointer because the action is copied into the table and on into the manager;
  // all copies must count together.
  auto calls = std::make_shared<int>(0);
  actions.Set(step, [thrower, calls](StepContext&) {
    // Throws on the first call only. Later calls do nothing, so the next file of the batch passes
    // the step and can show that it was not affected.
    if ((*calls)++ == 0) thrower();
  });
  return actions;
}

TEST_F(RunTest, FailuresCarryTheirCodesAndLeaveNothingBehind) {
  // One way for a file to fail, with the code it must be reported under. A null `setup` changes
  // nothing.
  struct Case {
    const char* name;
    std::function<void(RunTest&)> setup;  // may change the options and the step actions
    bool input;                           // write a good movie as input
    int32_t code;
  };
  // The thrown types differ on purpose: runtime_error, bad_alloc, logic_error and a plain int. The
  // code expected depends on the step that failed, not on what was thrown.
  const Case cases[] = {
      {"missing input", nullptr, false, ExceptionHelper::kErrLoadInput},
      {"not a movie",
       [](RunTest& t) { test::WriteBytes(t.dir / "in.swf", test::BytesOf("GIF89a, not a movie")); }, false,
       ExceptionHelper::kErrReadMovie},
      {"DefineBits conversion",
       [](RunTest& t) {
         // The loop turns every gate off before calling this, so a case turns on again the options
         // that go with its step.
         t.Set("Pictures", true);
         t.manager.SetStepActions(
             Throwing(kStepConvertDefineBits, [] { throw std::runtime_error("jpeg tables"); }));
       },
       true, ExceptionHelper::kErrConvertDefineBits},
      {"images",
       [](RunTest& t) {
         t.Set("Pictures", true);
         t.manager.SetStepActions(Throwing(kStepImages, [] { throw std::bad_alloc(); }));
       },
       true, ExceptionHelper::kErrImages},
      {"zero objects in fonts",
       [](RunTest& t) {
         t.Set("ZeroInFont", true);
         t.Set("ZeroEnabled", true);
         // An int does not derive from std::exception, so a handler for that class alone would let
         // it through.
         t.manager.SetStepActions(Throwing(kStepZeroFonts, [] { throw 7; }));
       },
       true, ExceptionHelper::kErrZeroFonts},
      {"character table",
       [](RunTest& t) {
         t.manager.SetStepActions(Throwing(kStepTable, [] { throw std::logic_error("table"); }));
       },
       true, 1},
      {"output folder missing",
       [](RunTest& t) {
         RunSettings s = t.manager.GetRunSettings();
         // This folder is never created. Copying the current settings first keeps the log path,
         // which the checks below need.
         s.outputFolder = (t.dir / "absent").string();
         t.manager.SetRunSettings(s);
       },
       true, ExceptionHelper::kErrCreateOutput},
  };
  // All cases share one manager and one folder, so each round first puts options, actions,
  // settings, recorder and input file back to a known state.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunTest& t = *this;
    std::error_code ec;
    // The error_code form does not throw, and there may be no such file to remove.
    std::filesystem::remove(dir / "in.swf", ec);
    manager.SelectBuiltInPreset(0);
    AllGatesOff();
    // Without this the step replaced by the previous case would stay replaced.
    manager.SetStepActions(StepActions::BuiltIn());
    RunSettings s;
    s.logPath = dir / "log.html";
    manager.SetRunSettings(s);
    // Both movies have the same names in every round, so old reports would mix with the new ones
    // in For("in.swf").
    recorder = Recorder{};
    // Comes before the setup, which may still change things. The case that needs a bad file has
    // `input` false and writes in.swf itself.
    if (c.input) Movie("in.swf", SmallMovie());
    if (c.setup) c.setup(t);
    const auto bad = Task(dir / "in.swf");
    const auto good = Task(Movie("good.swf", SmallMovie()));
    // The bad file goes first: it is the one the throwing action hits, and the good one after it
    // shows that the batch goes on.
    const RunSummary summary = Run({bad, good});

    // A missing output folder fails the good file too.
    const bool both = c.code == ExceptionHelper::kErrCreateOutput;
    EXPECT_EQ(summary.filesFailed, both ? 2 : 1);
    EXPECT_EQ(summary.lastFailureCode, c.code);
    EXPECT_TRUE(bad->failed.load());
    EXPECT_EQ(bad->GetResult().failureCode, c.code);
    const auto reports = recorder.For("in.swf");
    ASSERT_FALSE(reports.empty());
    // A failed file still closes with a report at 100 percent, marked by `failure`, so its
    // progress does not stop halfway.
    EXPECT_EQ(reports.back().info.failure, 1);
    EXPECT_EQ(reports.back().info.filePercent, 100);
    EXPECT_FALSE(std::filesystem::exists(dir / "in_opt.swf"));
    // The next file is unaffected (when the output folder exists).
    EXPECT_EQ(summary.filesWritten, both ? 0 : 1);
    EXPECT_EQ(std::filesystem::exists(dir / "good_opt.swf"), !both);
    const std::string log = ReadText(dir / "log.html");
    // Code 1 has no number in the log but a general sentence. The apostrophe is searched for as
    // &#39; because the log is HTML.
    if (c.code == 1) {
      EXPECT_NE(log.find("UNHANDLED EXCEPTION: There was an error which we can&#39;t manage, try again"),
                std::string::npos);
    } else {
      EXPECT_NE(log.find("CRITICAL INTERNAL ERROR: " + std::to_string(c.code)), std::string::npos);
    }
    // The good file's input and result go first, so whatever the next check finds was left by the
    // failed one.
    std::filesystem::remove(dir / "good_opt.swf", ec);
    std::filesystem::remove(dir / "good.swf", ec);
    EXPECT_EQ(Leftovers(dir.Path(), {"in.swf", "log.html"}), std::vector<std::string>{});
  }
}

// These two steps may fail without costing the file: the error is dropped and the movie is still
// written, unlike the steps in the table above.
TEST_F(RunTest, FailuresOfPointReductionAndInvisiblePortionsAreDropped) {
  AllGatesOff();
  Set("UseReduceInShapes", true);
  Set("ZBuffer", true);
  StepActions actions = StepActions::BuiltIn();
  // Throws on every call, which does not matter here as the batch has one file.
  actions.Set(kStepReduceShapes, [](StepContext&) { throw std::runtime_error("curve"); });
  actions.Set(kStepInvisible, [](StepContext&) { throw std::runtime_error("z"); });
  manager.SetStepActions(actions);
  const auto task = Task(Movie("a.swf", SmallMovie()));
  const RunSummary summary = Run({task});
  EXPECT_EQ(summary.filesWritten, 1);
  EXPECT_EQ(summary.filesFailed, 0);
  EXPECT_TRUE(std::filesystem::exists(task->OutputPath()));
  auto said = [&](const std::string& line) {
    return std::count(recorder.debug.begin(), recorder.debug.end(), line);
  };
  // Step 5 sends no finished line after a dropped failure; step 6 does.
  EXPECT_EQ(said("UseReduceInShapes process started \r\n"), 1);
  // Matches the beginning only, so whatever follows "finished" in the line does not matter.
  EXPECT_EQ(
      std::count_if(recorder.debug.begin(), recorder.debug.end(),
                    [](const std::string& l) { return l.starts_with("UseReduceInShapes process finished"); }),
      0);
  EXPECT_EQ(std::count_if(recorder.debug.begin(), recorder.debug.end(),
                          [](const std::string& l) { return l.starts_with("ZBuffer process finished"); }),
            1);
}

TEST_F(RunTest, OutputsThatWouldReplaceAnInputAreRefused) {
  AllGatesOff();
  const Bytes original = SmallMovie();
  const auto a = Movie("a.swf", original);
  const auto b = Movie("b.swf", original);
  const auto c = Movie("c.swf", original);
  // Output folder and name lead straight back to its own input.
  const auto onItself =
      std::make_shared<OptimizationTask>(a.string(), a.string(), "a.swf", dir.Path().string(), "a.swf");
  // The folder is spelled with "sub/..", so the path differs as text from that of c.swf but names
  // the same file. Comparing strings alone would miss it.
  const auto onOther = std::make_shared<OptimizationTask>(b.string(), b.string(), "b.swf",
                                                          (dir / "sub" / "..").string(), "c.swf");
  const auto first =
      std::make_shared<OptimizationTask>(c.string(), c.string(), "c.swf", dir.Path().string(), "same.swf");
  // Aims at the same result as `first`. The earlier task in the list gets the name and this one is
  // refused.
  const auto second =
      std::make_shared<OptimizationTask>(a.string(), "", "a again", dir.Path().string(), "same.swf");
  // Must exist before the run, so that "sub/.." can be resolved on disk.
  std::filesystem::create_directory(dir / "sub");
  const RunSummary summary = Run({onItself, onOther, first, second});
  // Only `first` gets through; the other three fail under one code and differ in the reason given.
  EXPECT_EQ(summary.filesWritten, 1);
  EXPECT_EQ(summary.filesFailed, 3);
  for (const auto& t : {onItself, onOther, second})
    EXPECT_EQ(t->GetResult().failureCode, ExceptionHelper::kErrCreateOutput) << t->DisplayName();
  EXPECT_NE(onItself->GetResult().failureReason.find("would replace the input file"), std::string::npos);
  EXPECT_NE(onOther->GetResult().failureReason.find("would replace another input"), std::string::npos);
  EXPECT_NE(second->GetResult().failureReason.find("output of another file"), std::string::npos);
  // The two inputs that were aimed at, a.swf and c.swf, must still hold their original bytes.
  EXPECT_EQ(test::ReadFileBytes(a), original);
  EXPECT_EQ(test::ReadFileBytes(c), original);
  EXPECT_TRUE(first->done.load());
}

// Same-named movies of two folders, one output folder: both results are kept.
TEST_F(RunTest, ClashingOutputsGetNumberedNamesWhenAsked) {
  AllGatesOff();
  const Bytes original = SmallMovie();
  std::filesystem::create_directories(dir / "one");
  std::filesystem::create_directories(dir / "two");
  std::filesystem::create_directories(dir / "out");
  const auto one = Movie("one/intro.swf", original);
  const auto two = Movie("two/intro.swf", original);
  // An input of the run that sits where a result would go.
  const auto blocker = Movie("out/intro_opt-2.swf", original);
  // The tasks below have an empty folder of their own; the run's output folder decides where
  // results go.
  RunSettings s = manager.GetRunSettings();
  s.outputFolder = (dir / "out").string();
  s.numberClashes = true;
  manager.SetRunSettings(s);
  const std::vector<TaskRef> tasks = {
      std::make_shared<OptimizationTask>(one.string(), one.string(), "one/intro.swf", "", "intro_opt.swf"),
      std::make_shared<OptimizationTask>(two.string(), two.string(), "two/intro.swf", "", "intro_opt.swf"),
      std::make_shared<OptimizationTask>(blocker.string(), blocker.string(), "blocker", "", "intro_opt.swf")};
  const RunSummary summary = Run(tasks);
  EXPECT_EQ(summary.filesWritten, 3);
  EXPECT_EQ(summary.filesFailed, 0);
  // The first task finds its name free. The second finds intro_opt.swf taken and -2 in use as an
  // input, so it gets -3. The third meets the same two and then -3, and ends at -4, even though
  // the file at -2 is its own input.
  EXPECT_EQ(tasks[0]->GetResult().writtenPath, (dir / "out" / "intro_opt.swf").string());
  EXPECT_EQ(tasks[1]->GetResult().writtenPath, (dir / "out" / "intro_opt-3.swf").string());
  EXPECT_EQ(tasks[2]->GetResult().writtenPath, (dir / "out" / "intro_opt-4.swf").string());
  // The input lying in the output folder is not overwritten by any of the three results.
  EXPECT_EQ(test::ReadFileBytes(blocker), original);
  for (const auto* name : {"intro_opt.swf", "intro_opt-3.swf", "intro_opt-4.swf"})
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / name)) << name;
  const std::string log = ReadText(dir / "log.html");
  EXPECT_NE(log.find("written as " + (dir / "out" / "intro_opt-3.swf").string()), std::string::npos);
  // The task keeps its own name: the numbering is the run's.
  EXPECT_EQ(tasks[1]->OutputName(), "intro_opt.swf");
}

TEST_F(RunTest, PreviewResultsGoToTemporaryFiles) {
  AllGatesOff();
  const auto task = Task(Movie("a.swf", SmallMovie()));
  // A preview with no temporary files set up: the run starts and completes, but the file fails
  // with its own code.
  ASSERT_TRUE(manager.StartSingleRun(task, true, &recorder));
  manager.WaitForRun();
  ASSERT_TRUE(recorder.summary.has_value());
  EXPECT_EQ(recorder.summary->preview, 1);
  EXPECT_EQ(recorder.summary->filesFailed, 1);
  EXPECT_EQ(recorder.summary->lastFailureCode, ExceptionHelper::kErrNoTempFile);
  // A single run has no row in a batch, which is reported as -1 instead of 0.
  EXPECT_EQ(recorder.progress.back().info.rowIndex, -1);

  // The settings hold only a pointer to this object, so it has to live until the run is over.
  TempFiles temp({dir.Path()});
  RunSettings s = manager.GetRunSettings();
  s.tempFiles = &temp;
  manager.SetRunSettings(s);
  // Drops the failed preview's summary, so the checks below can only see the second run.
  recorder = Recorder{};
  ASSERT_TRUE(manager.StartSingleRun(task, true, &recorder));
  manager.WaitForRun();
  EXPECT_EQ(recorder.summary->filesWritten, 1);
  EXPECT_EQ(std::filesystem::path(task->OutputPath()).parent_path(), temp.Folder());
  // Here the task's output name does change to that of the temporary file, unlike with numbered
  // clashes, where it stays.
  EXPECT_EQ(task->OutputName(), std::filesystem::path(task->OutputPath()).filename().string());
  EXPECT_FALSE(std::filesystem::exists(dir / "a_opt.swf"));
  EXPECT_EQ(test::ReadFileBytes(task->OutputPath()).size(), task->optimizedSize.load());
}

TEST_F(RunTest, AverageCountsEveryWrittenFileButOnlyPositiveSavings) {
  AllGatesOff();
  Set("UseZLib", true);
  // A plain movie gets smaller; a tiny compressed one grows (zlib has a floor).
  const auto grows = Task(Movie("grows.swf", SmallMovie(8, 'C', 0)));
  const auto shrinks = Task(Movie("shrinks.swf", SmallMovie(8, 'F', 2000)));
  // The order matters: the file without a saving comes last, so the average still equals the first
  // one's saving. A later positive saving would be divided by all files written so far.
  const RunSummary summary = Run({shrinks, grows});
  EXPECT_EQ(summary.filesWritten, 2);
  ASSERT_GT(shrinks->saving.load(), 0.0);
  ASSERT_LE(grows->saving.load(), 0.0);
  EXPECT_DOUBLE_EQ(summary.averageSaving, shrinks->saving.load());
  const double expected = SavingPercent(shrinks->originalSize.load(), shrinks->optimizedSize.load());
  EXPECT_DOUBLE_EQ(shrinks->saving.load(), expected);
}

TEST(SavingAverage, PositiveSavingsOverFilesWritten) {
  SavingAverage a;
  a.AddWritten(20);
  a.AddWritten(10);
  // (20 + 10) / 2.
  EXPECT_DOUBLE_EQ(a.Average(), 15);
  SavingAverage b;
  b.AddWritten(20);
  b.AddWritten(-5);
  // A negative saving adds nothing, and the average stays at 20 rather than dropping to 20 / 2.
  EXPECT_DOUBLE_EQ(b.Average(), 20);
  b.AddWritten(10);
  // The next positive saving brings the earlier file into the divisor: (20 + 10) / 3 = 10.
  EXPECT_DOUBLE_EQ(b.Average(), 10);
  // The share of the original size that was saved: (200 - 150) / 200 is 25 percent. Growth comes
  // out negative, and an original size of 0 gives 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(SavingPercent(200, 150), 25);
  EXPECT_DOUBLE_EQ(SavingPercent(100, 120), -20);
  EXPECT_DOUBLE_EQ(SavingPercent(0, 10), 0);
}

TEST_F(RunTest, LzmaOnlyFromVersion13AndTheVersionIsKept) {
  AllGatesOff();
  Set("UseZLib", true);
  // Asks for LZMA for both movies; only the one at version 13 may get it.
  Set("CompressType", 1);
  const auto old = Task(Movie("old.swf", SmallMovie(10)));
  const auto recent = Task(Movie("recent.swf", SmallMovie(13)));
  Run({old, recent});
  const auto oldOut = test::ReadFileBytes(old->OutputPath());
  const auto recentOut = test::ReadFileBytes(recent->OutputPath());
  // Fatal, because the signature in bytes 0 to 2 and the version in byte 3 are read next.
  ASSERT_GE(oldOut.size(), 8u);
  ASSERT_GE(recentOut.size(), 8u);
  EXPECT_EQ(std::string(oldOut.begin(), oldOut.begin() + 3), "CWS");
  EXPECT_EQ(oldOut[3], 10);
  EXPECT_EQ(std::string(recentOut.begin(), recentOut.begin() + 3), "ZWS");
  EXPECT_EQ(recentOut[3], 13);
  bool ok = false;
  ReadMovie(recentOut, nullptr, &ok);
  EXPECT_TRUE(ok);
  const std::string log = ReadText(dir / "log.html");
  const std::string why =
      "LZMA compression needs SWF version 13 or later; this movie is version 10, so it is "
      "compressed with zlib (CWS)";
  EXPECT_EQ(std::count(recorder.debug.begin(), recorder.debug.end(), ""), 0);
  size_t n = 0;
  // Counts how often the explanation appears. It belongs to the version 10 movie alone, so once is
  // right for the two files.
  for (size_t at = log.find(why); at != std::string::npos; at = log.find(why, at + 1)) ++n;
  EXPECT_EQ(n, 1u);
}

TEST_F(RunTest, StepsGetTheParametersOfTheOptionsAndTheirLogTexts) {
  manager.SelectBuiltInPreset(0);  // Basic: sounds on, 64 kbit/s, stereo, 44100 Hz
  // Filled by the replaced actions through references; read only after Run has returned.
  std::optional<SoundParams> seen;
  std::vector<int> order;
  StepActions actions = StepActions::BuiltIn();
  actions.Set(kStepSounds, [&](StepContext& c) {
    seen = c.params.sounds;
    order.push_back(kStepSounds);
    c.log("a line of the sound step");
  });
  actions.Set(kStepRescaleShapes, [&](StepContext& c) {
    // The character table must be there by the time a shape step runs, since such steps may look
    // objects up in it.
    EXPECT_NE(c.movie.GetTable(), nullptr);  // built in step 4
    order.push_back(kStepRescaleShapes);
  });
  manager.SetStepActions(actions);
  const auto task = Task(Movie("a.swf", SmallMovie()));
  Run({task});
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->channels, 2);
  // The set's 64 kbit/s times its two channels: 64000 × 2.
  EXPECT_EQ(seen->bitRate, 128000);
  EXPECT_EQ(seen->sampleRate, 44100);
  EXPECT_EQ(order, (std::vector<int>{kStepSounds, kStepRescaleShapes}));

  // The log: head, the file's lines in order, the closing line, the tail.
  const std::string log = ReadText(dir / "log.html");
  ASSERT_TRUE(log.starts_with(kRunLogHead));
  ASSERT_TRUE(
      log.ends_with(std::string("All optimization tasks were completed.</pre>") + std::string(kRunLogTail)));
  std::vector<std::string> lines;
  // Captures the text after the time. It may not contain '<', so a match cannot run on into the
  // next line's tags. Escapes stay as they are, which is why the expected text has &quot;.
  const std::regex line("<pre>\\d\\d:\\d\\d:\\d\\d ([^<]*)</pre>");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    lines.push_back((*it)[1]);
  const std::vector<std::string> expected = {
      "Started optimizing file " + (dir / "a.swf").string(),
      "Mode: option set &quot;Basic&quot;",
      "Reading SWF stream",
      "Creating SWF objects table",
      "Container: deflate (CWS) for SWF version 8",
      "Deleting unnecessary points",
      "Deleting invisible portions of shapes",
      "Compressing images",  // exact packings run in every option set
      "Compressing sounds",
      "a line of the sound step",
      "Compressing video",
      "Compressing shapes",
      "Deleting zero-objects",
      "Deleting zero-objects in shapes",
      "Compressing morphs",
      "Deleting unnecessary points in fonts",
      "Compressing fonts",
      "Deleting zero-objects in fonts",
      "Saving resulting SWF stream",
      "Creating output file...",
      "All optimization tasks were completed.",
  };
  // Compares the whole list, so a line that is missing, added or out of order fails the test.
  EXPECT_EQ(lines, expected);
}

TEST_F(RunTest, FiltersAreWrittenBackAndNothingIsAsked) {
  // PlaceObject3 at depth 1 with a filter list of one drop shadow (colour, blur x/y, angle,
  // distance, strength, flags).
  Bytes place = {0x00, 0x01, 0x01, 0x00, 0x01, 0x00};
  // The zeros are the drop shadow's fields: colour 4, blur 4 + 4, angle 4, distance 4, strength 2
  // and flags 1 make 23 bytes. A wrong count would make the tag unreadable as a filter list.
  place.resize(place.size() + 23, 0);
  test::MovieLayout layout;
  layout.tags = test::TagRecord(kTagPlaceObject3, place);
  const Bytes end = test::TagRecord(kTagEnd, {});
  layout.tags.insert(layout.tags.end(), end.begin(), end.end());
  const Bytes filtered = test::MakeMovie(layout);
  {
    CLowCoreMessages sink;
    ReadMovie(filtered, &sink);
    // Makes sure the input really has filters; otherwise the checks that nothing was asked would
    // hold for no reason.
    ASSERT_TRUE(sink.GetFiltersFound());
  }
  recorder.answer = false;  // a question would leave the movie out
  const auto withFilters = Task(Movie("filters.swf", filtered));
  const RunSummary summary = Run({withFilters});
  EXPECT_TRUE(recorder.questions.empty());
  EXPECT_FALSE(withFilters->filtersAsked.load());
  EXPECT_EQ(summary.filesWritten, 1);
  // A fresh sink, so that the flag can only come from the output.
  CLowCoreMessages written;
  ReadMovie(test::ReadFileBytes(withFilters->OutputPath()), &written);
  EXPECT_TRUE(written.GetFiltersFound()) << "the filters are in the output";
  const std::string log = ReadText(dir / "log.html");
  EXPECT_NE(log.find("Flash filter found"), std::string::npos);
  EXPECT_NE(log.find("The filters are kept"), std::string::npos);
}

// A movie of `payload` bytes of binary data whose last tag claims `extra` more
// bytes than the file holds, or (extra < 0) whose End tag is missing.
Bytes CutMovie(char signature, int extra, int storedLength = -1) {
  test::MovieLayout layout;
  layout.signature = signature;
  // A value other than -1 goes into the header as the movie's length, which lets a header promise
  // more than the file holds.
  layout.storedLength = storedLength;
  Bytes data = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  // A varying pattern, so the body does not shrink to nothing as one repeated letter would.
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>(i * 7 + i / 13));
  layout.tags = test::TagRecord(kTagDefineBinaryData, data);
  for (uint16_t code : {kTagShowFrame}) {
    const Bytes t = test::TagRecord(code, {});
    layout.tags.insert(layout.tags.end(), t.begin(), t.end());
  }
  if (extra > 0) {
    Bytes cut = test::TagRecord(kTagDefineBinaryData, Bytes(600, 'x'), true);
    // Overwrites the low two bytes of the long header's 32-bit length, lowest byte first. With
    // `extra` 400 the length becomes 1000, or 0x3E8, stored as E8 03. The upper two bytes stay
    // zero, so the sum must be below 65536.
    cut[2] = static_cast<uint8_t>((600 + extra) & 0xFF);
    cut[3] = static_cast<uint8_t>((600 + extra) >> 8);
    layout.tags.insert(layout.tags.end(), cut.begin(), cut.end());
  } else if (extra == 0) {
    const Bytes t = test::TagRecord(kTagEnd, {});
    layout.tags.insert(layout.tags.end(), t.begin(), t.end());
  }
  return test::MakeMovie(layout);
}

TEST_F(RunTest, MoviesReadOnlyInPartAreRepairedAndTheSavingCountsWhatWasRead) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool keepDamaged;
    bool damaged;
    bool inputKept;
    uint64_t unread;  // for a compressed movie, a share of the file: checked for being in range
  };
  const Bytes cut = CutMovie('F', 400);
  const Bytes cutZlib = CutMovie('C', 400);
  const Bytes noEnd = CutMovie('F', -1);
  const Case cases[] = {
      // The cut tag's 606 bytes (header and the 600 there are) are lost.
      {"cut.swf", cut, false, true, false, 606},
      {"cut-kept.swf", cut, true, true, true, 606},
      {"cut.cws.swf", cutZlib, false, true, false, 0},
      // No End tag where the header's length is right: nothing is lost.
      {"no-end.swf", noEnd, false, false, false, 0},
      {"short.swf", CutMovie('F', -1, static_cast<int>(noEnd.size()) + 500), false, true, false, 0},
  };
  std::vector<TaskRef> tasks;
  for (const auto& c : cases) tasks.push_back(Task(Movie(c.name, c.bytes)));
  // Keeping damaged movies is a setting of the whole run, not of a task, so those cases run alone
  // here and the others follow in one batch.
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].keepDamaged) continue;
    RunSettings settings = manager.GetRunSettings();
    settings.keepDamaged = true;
    manager.SetRunSettings(settings);
    Run({tasks[i]});
    // Cleared so that Run's check for a summary tests the next run and not this one.
    recorder.summary.reset();
  }
  RunSettings settings = manager.GetRunSettings();
  settings.keepDamaged = false;
  manager.SetRunSettings(settings);
  std::vector<TaskRef> rest;
  for (size_t i = 0; i < std::size(cases); ++i)
    if (!cases[i].keepDamaged) rest.push_back(tasks[i]);
  Run(rest);
  // `tasks` and `cases` share their indices, so the checks can wait until both kinds of run are
  // over.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const OptimizationTask& t = *tasks[i];
    const auto r = t.GetResult();
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.done.load());
    EXPECT_EQ(r.damaged, c.damaged) << r.damage;
    EXPECT_EQ(r.inputKept, c.inputKept);
    const auto out = test::ReadFileBytes(r.writtenPath);
    if (c.inputKept) {
      // A kept damaged movie must come out byte for byte, damage included.
      EXPECT_EQ(out, c.bytes);
    }
    if (!c.damaged) {
      EXPECT_EQ(r.unreadBytes, 0u);
      continue;
    }
    EXPECT_FALSE(r.damage.empty());
    // In a plain file the lost bytes can be counted exactly. In a compressed one the count is a
    // share of the file, so only its range is checked.
    if (c.bytes[0] == 'F') {
      EXPECT_EQ(r.unreadBytes, c.unread) << r.damage;
    } else {
      EXPECT_GT(r.unreadBytes, 0u);
      EXPECT_LT(r.unreadBytes, c.bytes.size());
    }
    if (!c.inputKept) {
      // Lost bytes must not pass for savings, so they are taken off the original size first. A
      // file of 3700 bytes with 606 unread is measured against 3094.
      const double read = static_cast<double>(c.bytes.size() - r.unreadBytes);
      EXPECT_NEAR(t.saving.load(), (read - static_cast<double>(out.size())) / read * 100, 1e-9);
    }
  }
  EXPECT_NE(tasks[0]->GetResult().damage.find("DefineBinaryData tag"), std::string::npos)
      << tasks[0]->GetResult().damage;
  // This movie counts as damaged although no byte of it went unread: only the length in its header
  // is wrong.
  EXPECT_NE(tasks[4]->GetResult().damage.find("the file ends early"), std::string::npos)
      << tasks[4]->GetResult().damage;
  EXPECT_NE(ReadText(dir / "log.html").find("The movie could not be read completely"), std::string::npos);
}

TEST_F(RunTest, EachFileCountsItsWarningsAndErrors) {
  // An unknown tag (a warning) and a frame count above the frames there (an error).
  test::MovieLayout layout;
  // The layout holds a single ShowFrame, so the header promises two frames too many.
  layout.frameCount = 3;
  // A tag code has 10 bits in the record header; 0x3FE is 1022, just under the limit of 1023.
  layout.tags = test::TagRecord(0x3FE, {1, 2, 3});
  for (uint16_t code : {kTagShowFrame, kTagEnd}) {
    const Bytes t = test::TagRecord(code, {});
    layout.tags.insert(layout.tags.end(), t.begin(), t.end());
  }
  const auto noted = Task(Movie("noted.swf", test::MakeMovie(layout)));
  const auto clean = Task(Movie("clean.swf", SmallMovie()));
  Run({noted, clean});
  const auto r = noted->GetResult();
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.messages.warnings, 1);
  EXPECT_EQ(r.messages.errors, 1);
  ASSERT_EQ(r.messages.first.size(), 2u);
  EXPECT_EQ(r.messages.first[0].text, "Found unknown tag");
  EXPECT_EQ(r.messages.first[1].text, "The number of real frames is less than the specified one");
  // The second file of the same run has none, so the counts belong to the file and not to the run.
  EXPECT_EQ(clean->GetResult().messages.warnings + clean->GetResult().messages.errors, 0);
}

TEST_F(RunTest, SeveralJobsGiveTheSameFilesAndTheSameLog) {
  std::vector<Bytes> movies;
  for (int i = 0; i < 6; ++i)
    movies.push_back(SmallMovie(static_cast<uint8_t>(6 + i), i % 2 ? 'C' : 'F', 100 * i));
  // Both maps are keyed by the number of jobs.
  std::map<int, std::vector<Bytes>> outputs;
  std::map<int, std::string> logs;
  for (int jobs : {1, 3}) {
    // A new output folder per round, so a result of the first round cannot stand in for one
    // missing from the second.
    test::ScratchDir out;
    std::vector<TaskRef> tasks;
    for (size_t i = 0; i < movies.size(); ++i)
      tasks.push_back(Task(Movie("m" + std::to_string(i) + ".swf", movies[i])));
    RunSettings s;
    s.jobs = jobs;
    s.outputFolder = out.Path().string();
    s.logPath = out / "log.html";
    manager.SetRunSettings(s);
    recorder = Recorder{};
    const RunSummary summary = Run(tasks);
    EXPECT_EQ(summary.filesWritten, 6);
    // Collected in task order, whichever file was finished first, so the two lists can be compared
    // directly.
    for (const auto& t : tasks) outputs[jobs].push_back(test::ReadFileBytes(out / t->OutputName()));
    // The times differ from run to run and are cut out; everything else, including the order of
    // lines, must match.
    logs[jobs] = std::regex_replace(ReadText(out / "log.html"), std::regex("\\d\\d:\\d\\d:\\d\\d"), "");
    EXPECT_DOUBLE_EQ(recorder.progress.back().info.runPercent, 100.0);
  }
  EXPECT_EQ(outputs[1], outputs[3]);
  EXPECT_EQ(logs[1], logs[3]);
}

TEST_F(RunTest, DestroyingTheManagerStopsTheRunAfterItsStep) {
  std::vector<TaskRef> tasks;
  for (const char* name : {"a.swf", "b.swf", "c.swf"}) tasks.push_back(Task(Movie(name, SmallMovie())));
  // Declared outside the inner block because it has to outlive the manager that reports to it.
  Recorder local;
  {
    optimize_manager m;
    m.SelectBuiltInPreset(0);
    StepActions actions = StepActions::BuiltIn();
    // The pause keeps a file busy for at least 30 ms, so the run should still be going when the
    // second start is tried after 10 ms and when the manager is destroyed.
    actions.Set(kStepRescaleShapes,
                [](StepContext&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    m.SetStepActions(actions);
    ASSERT_TRUE(m.StartBatchRun(tasks, &local));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(m.StartBatchRun(tasks, &local));  // one run at a time
  }
  EXPECT_FALSE(local.summary.has_value());  // detached: nothing more is sent
  EXPECT_FALSE(std::filesystem::exists(dir / "c_opt.swf"));
}

TEST_F(RunTest, ContainerFollowsTheVersionAndTheSetting) {
  struct Case {
    uint8_t version;
    ContainerChoice choice;
    const char* signature;
  };
  const Case cases[] = {
      {13, ContainerChoice::kAuto, "ZWS"}, {12, ContainerChoice::kAuto, "CWS"},
      {8, ContainerChoice::kAuto, "CWS"},  {13, ContainerChoice::kZlib, "CWS"},
      {20, ContainerChoice::kZlib, "CWS"},
  };
  AllGatesOff();
  Set("UseZLib", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::string(ContainerChoiceName(c.choice)));
    RunSettings settings = manager.GetRunSettings();
    settings.container = c.choice;
    manager.SetRunSettings(settings);
    // The input is plain and compresses well, so the optimized movie is the smaller one. If it
    // were not, the input would be written instead and the signature would say nothing about the
    // setting.
    const auto task = Task(Movie("v" + std::to_string(c.version) + ".swf", SmallMovie(c.version, 'F', 3000)));
    Run({task});
    const auto out = test::ReadFileBytes(task->OutputPath());
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 3), c.signature);
    EXPECT_EQ(out[3], c.version);  // never raised
    bool ok = false;
    ReadMovie(out, nullptr, &ok);
    EXPECT_TRUE(ok);
  }
}

// Never bigger: whatever made the optimized movie larger, the input is written.
TEST_F(RunTest, AnOptimizedMovieThatIsNotSmallerGivesWayToTheInput) {
  struct Case {
    const char* name;
    std::function<Bytes()> input;
    std::function<void(StepContext&)> step;  // run as step 10, after the table is built
  };
  // Bytes that do not compress, as reduced glyphs or inverse scales may.
  auto noise = [](size_t n) {
    Bytes b(n);
    // The seed is fixed, so the bytes are the same in every run. Unsigned overflow simply wraps,
    // and the top byte is taken because the low bits of such a generator repeat after short
    // cycles.
    uint32_t x = 12345;
    for (auto& v : b) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return b;
  };
  const Case cases[] = {
      {"a step adds more bytes to the placements than it takes from the shapes",
       [] { return SmallMovie(8, 'C', 3000); },
       [noise](StepContext& c) {
         // Adds 4000 bytes that hardly deflate to a movie whose 3000 equal letters deflate to very
         // little, so the result is certain to be larger.
         const int at = c.movie.Tags().AppendNew(255);
         static_cast<CUnKnownTag*>(c.movie.Tags().Elements().Get(at))->Body().SetBytes(noise(4000));
       }},
      {"a step leaves fewer bytes that compress worse", [] { return SmallMovie(8, 'C', 3000); },
       [noise](StepContext& c) {
         // 2900 bytes is less than the 3000 letters replaced, yet noise hardly deflates, so a
         // smaller body still makes a larger file. As gives null for objects of other types.
         for (CSWFObject* o : c.movie.Tags().Elements())
           if (auto* data = As<CDefineBinaryDataTag>(o)) data->data.SetBytes(noise(2900));
       }},
      {"the input's body is deflated better than the writer deflates it",
       [] {
         Bytes plain = SmallMovie(8, 'F', 3000);
         std::vector<uint8_t> body;
         // The first 8 bytes, signature, version and length, stay uncompressed. The length is that
         // of the unpacked movie, so only the signature changes from 'F' to 'C'.
         EXPECT_TRUE(ZlibCompress({plain.data() + 8, plain.size() - 8}, 30, body));
         // Only now, since the compressor needed the bytes that are cut off here.
         plain.resize(8);
         plain[0] = 'C';
         plain.insert(plain.end(), body.begin(), body.end());
         return plain;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AllGatesOff();
    Set("UseZLib", true);
    // Starts from the built-in actions each time, so the third case, which has no step of its own,
    // does not inherit the second one's.
    StepActions actions = StepActions::BuiltIn();
    if (c.step) actions.Set(kStepRescaleShapes, c.step);
    // AllGatesOff cleared it, and the replaced step is one of the shape steps.
    Set("Shapes", true);
    manager.SetStepActions(actions);
    recorder = Recorder{};
    const Bytes input = c.input();
    const auto task = Task(Movie("grows.swf", input));
    Run({task});
    // The output is still written, but with the input's own bytes.
    EXPECT_EQ(test::ReadFileBytes(task->OutputPath()), input);
    EXPECT_TRUE(task->GetResult().inputKept);
    EXPECT_EQ(task->optimizedSize.load(), input.size());
    EXPECT_EQ(task->saving.load(), 0.0);
  }
  const std::string log = ReadText(dir / "log.html");
  EXPECT_NE(log.find("is not smaller than the input"), std::string::npos);
}

TEST_F(RunTest, LosslessModeNarrowsTheOptionsAndSaysSo) {
  manager.SelectBuiltInPreset(1);  // Best: every lossy step on
  RunSettings settings = manager.GetRunSettings();
  settings.lossless = true;
  manager.SetRunSettings(settings);
  std::optional<OptimizeProfile> seen;
  StepActions actions = StepActions::BuiltIn();
  // Takes a copy of the options as the step sees them, after the run has narrowed them.
  actions.Set(kStepImages, [&](StepContext& c) { seen = c.options; });
  manager.SetStepActions(actions);
  const auto task = Task(Movie("a.swf", SmallMovie(8, 'F', 3000)));
  Run({task});
  // Also shows that the image step is called in lossless mode, although Pictures is off there.
  ASSERT_TRUE(seen.has_value());
  for (const char* off : {"Pictures", "Sounds", "Videos", "Shapes", "Morphs", "Fonts", "UseReduceInShapes",
                          "UseReduceInFonts", "ForceJpeg"})
    EXPECT_FALSE(seen->GetOption(off).AsBool()) << off;
  for (const char* on : {"UseZLib", "RemoveMetadata", "ZBuffer", "Zero", "ZeroInFont", "ShapesStyles"})
    EXPECT_TRUE(seen->GetOption(on).AsBool()) << on;
  EXPECT_TRUE(manager.GetOption("Pictures").AsBool());  // the current set is left as it was
  EXPECT_NE(ReadText(dir / "log.html").find("Mode: lossless"), std::string::npos);
}

}  // namespace
}  // namespace kv
