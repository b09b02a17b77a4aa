// Whole runs over a small sample of the shared corpus: every movie is written
// and reads back, or fails with one of the run's error codes, never a crash or a
// hang; inputs stay as they were and no temporary file is left; one job or two,
// and inputs read from another folder, give the same bytes. Runs over the whole
// corpus are measured by bench/pipeline_bench.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "analysis/scratch_dir.h"
#include "core/kv_exception.h"
#include "core/movie.h"
#include "optimize/run/optimize_manager.h"
#include "options/option_table.h"
#include "support/corpus.h"

namespace kv {
namespace {

// The sample: every n-th movie of each folder in name order, every LZMA movie,
// nothing over the size limit, so the test stays quick on two cores.
constexpr uintmax_t kSizeLimit = 256 * 1024;
struct FolderSample {
  const char* folder;
  size_t every;
};
constexpr FolderSample kSample[] = {{"real", 24}, {"generated", 4}, {"broken", 3}};

struct Input {
  std::filesystem::path path;
  std::string relative;  // below the corpus root
  bool broken;
  std::vector<uint8_t> bytes;  // as found before the runs
};

bool IsLzmaMovie(const std::filesystem::path& p) {
  const auto b = test::ReadFileBytes(p);
  return b.size() >= 3 && b[0] == 'Z' && b[1] == 'W' && b[2] == 'S';
}

std::vector<Input> CorpusInputs() {
  std::vector<Input> out;
  const auto root = test::CorpusRoot();
  for (const auto& [folder, every] : kSample) {
    const auto files = test::CorpusFiles(folder);
    for (size_t i = 0; i < files.size(); ++i) {
      const auto& p = files[i];
      if (p.extension() != ".swf") continue;
      std::error_code ec;
      if (std::filesystem::file_size(p, ec) > kSizeLimit || ec) continue;
      if (i % every != 0 && !IsLzmaMovie(p)) continue;
      out.push_back({p, p.lexically_relative(root).string(), std::string_view(folder) == "broken",
                     test::ReadFileBytes(p)});
    }
  }
  return out;
}

std::vector<std::string> TempLeftovers(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".kvtmp") != std::string::npos) out.push_back(e.path().string());
  return out;
}

struct RunOutcome {
  RunSummary summary;
  uint64_t inputBytes = 0;
  uint64_t outputBytes = 0;
  std::vector<TaskRef> tasks;
};

class Waiter : public RunObserver {
 public:
  void OnOptimizeComplete(const RunSummary& s) override { summary = s; }
  RunSummary summary;
};

RunOutcome RunOver(optimize_manager& m, const std::vector<Input>& inputs, const std::filesystem::path& out,
                   int jobs) {
  RunOutcome r;
  for (const auto& in : inputs) {
    const auto folder = (out / in.relative).parent_path();
    std::filesystem::create_directories(folder);
    r.tasks.push_back(std::make_shared<OptimizationTask>(in.path.string(), in.path.string(), in.relative,
                                                         folder.string(),
                                                         in.path.stem().string() + "_opt.swf"));
  }
  RunSettings s;
  s.jobs = jobs;
  s.logPath = out / "log.html";
  EXPECT_TRUE(m.SetRunSettings(s));
  Waiter w;
  EXPECT_TRUE(m.StartBatchRun(r.tasks, &w));
  m.WaitForRun();
  r.summary = w.summary;
  for (const auto& t : r.tasks) {
    if (!t->done.load() || t->failed.load()) continue;
    r.inputBytes += t->originalSize.load();
    r.outputBytes += t->optimizedSize.load();
  }
  return r;
}

// Codes a file of the corpus may fail with: the run's own codes, never 1 (an
// exception the run did not expect).
const std::set<int32_t> kRunCodes = {2,   3,   4,   116, 117, 118, 120, 121, 122, 123,
                                     124, 125, 126, 127, 128, 129, 130, 131, 135};

void CheckOutcome(const char* name, const std::vector<Input>& inputs, const RunOutcome& r,
                  bool everyMovieWritten) {
  int written = 0, failed = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const OptimizationTask& t = *r.tasks[i];
    const auto result = t.GetResult();
    SCOPED_TRACE(inputs[i].relative);
    ASSERT_TRUE(t.done.load() || t.failed.load());
    if (t.failed.load()) {
      ++failed;
      EXPECT_TRUE(kRunCodes.contains(result.failureCode))
          << result.failureCode << " " << result.failureReason;
      EXPECT_FALSE(everyMovieWritten && !inputs[i].broken) << result.failureReason;
      continue;
    }
    ++written;
    const auto bytes = test::ReadFileBytes(result.writtenPath);
    ASSERT_EQ(bytes.size(), t.optimizedSize.load());
    bool ok = false;
    ReadMovie(bytes, nullptr, &ok);
    EXPECT_TRUE(ok) << "the output does not read back";
  }
  for (const auto& in : inputs)
    EXPECT_TRUE(test::ReadFileBytes(in.path) == in.bytes) << in.relative << " changed";
  EXPECT_EQ(written, r.summary.filesWritten);
  EXPECT_EQ(failed, r.summary.filesFailed);
  std::printf(
      "[ %-8s ] %d written, %d failed; input %llu bytes, output %llu bytes (%.2f%%), %.2f s\n", name, written,
      failed, static_cast<unsigned long long>(r.inputBytes), static_cast<unsigned long long>(r.outputBytes),
      r.inputBytes ? 100.0 * (1.0 - static_cast<double>(r.outputBytes) / static_cast<double>(r.inputBytes))
                   : 0.0,
      static_cast<double>(r.summary.durationMicroseconds) / 1e6);
}

class CorpusRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::CorpusRoot().empty()) GTEST_SKIP() << "corpus not found";
    inputs = CorpusInputs();
    ASSERT_FALSE(inputs.empty());
  }
  void TearDown() override {
    if (!scratch.Path().empty()) {
      EXPECT_EQ(TempLeftovers(scratch.Path()), std::vector<std::string>{});
    }
  }
  std::vector<Input> inputs;
  test::ScratchDir scratch;
};

TEST_F(CorpusRun, EveryGateOffWritesEveryMovie) {
  optimize_manager m;
  for (const auto& def : OptionTable())
    if (def.kind == OptionKind::kBoolean) {
      ASSERT_TRUE(m.SetOption(def.key, OptionValue::Boolean(false), false));
    }
  CheckOutcome("gates off", inputs, RunOver(m, inputs, scratch / "off", 2), true);
}

TEST_F(CorpusRun, PresetsWriteOrFailWithTheirCodes) {
  optimize_manager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(0));
  CheckOutcome("Basic", inputs, RunOver(m, inputs, scratch / "basic", 2), false);
  ASSERT_TRUE(m.SelectBuiltInPreset(1));
  CheckOutcome("Best", inputs, RunOver(m, inputs, scratch / "best", 2), false);
  // A user's own set: Medium with LZMA where the version allows it and no filters dropped.
  ASSERT_TRUE(m.SelectBuiltInPreset(3));
  ASSERT_TRUE(m.SetOption("CompressType", OptionValue::Integer(1), false));
  ASSERT_TRUE(m.SetOption("Pictures", OptionValue::Boolean(true), true));
  CheckOutcome("user set", inputs, RunOver(m, inputs, scratch / "user", 2), false);
}

// Nor do the bytes depend on where the inputs are: the second run reads
// copies of them from another folder.
TEST_F(CorpusRun, TwoJobsGiveTheBytesOfOne) {
  optimize_manager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(0));
  std::vector<Input> moved = inputs;
  for (auto& in : moved) {
    const auto copy = scratch / "elsewhere" / in.relative;
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(in.path, copy);
    in.path = copy;
  }
  const RunOutcome one = RunOver(m, inputs, scratch / "one", 1);
  const RunOutcome two = RunOver(m, moved, scratch / "two", 2);
  EXPECT_EQ(one.summary.filesWritten, two.summary.filesWritten);
  EXPECT_EQ(one.summary.filesFailed, two.summary.filesFailed);
  EXPECT_DOUBLE_EQ(one.summary.averageSaving, two.summary.averageSaving);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].relative);
    EXPECT_EQ(one.tasks[i]->failed.load(), two.tasks[i]->failed.load());
    const auto a = one.tasks[i]->GetResult().writtenPath;
    const auto b = two.tasks[i]->GetResult().writtenPath;
    ASSERT_EQ(a.empty(), b.empty());
    if (!a.empty()) {
      EXPECT_TRUE(test::ReadFileBytes(a) == test::ReadFileBytes(b));
    }
  }
  std::printf("[ jobs     ] 1 job %.2f s, 2 jobs %.2f s over %zu movies\n",
              static_cast<double>(one.summary.durationMicroseconds) / 1e6,
              static_cast<double>(two.summary.durationMicroseconds) / 1e6, inputs.size());
}

}  // namespace
}  // namespace kv
