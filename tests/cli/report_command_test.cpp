// kelvara report through the real binary: manifests merged, cut and foreign
// lines answered with a clear message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis/scratch_dir.h"
#include "cli/archive.h"
#include "optimize/run/run_log.h"
#include "support/command_run.h"
#include "texts/program_version.h"

namespace kv {
namespace {

using test::Kelvara;
using test::ReadText;
using test::Result;

// Builds one manifest line for an input. The whole size goes under "shapes", so category totals
// must equal the byte totals, and the version is the running program's, which the report demands.
nlohmann::json Record(const std::string& name, const std::string& status, const std::string& finished,
                      uint64_t before, uint64_t after) {
  nlohmann::json j = {
      {"type", "file"},
      {"name", name},
      {"display_name", name},
      {"status", status},
      {"version", std::string(ProgramVersion())},
      {"finished", finished},
      {"original_size", before},
      {"optimized_size", after},
      {"saving_percent", 0.0},
      {"output", status == "written" ? nlohmann::json("out/" + name) : nlohmann::json(nullptr)},
      {"categories_before", {{"shapes", before}}},
      {"categories_after", {{"shapes", after}}},
  };
  // Only failures carry these fields; the merge test expects the 117 back as last_failure_code and
  // in the log.
  if (status == "failed") {
    j["error_code"] = 117;
    j["error"] = "Error loading selected SWF file, it might be a corrupted movie.";
    j["reason"] = "not zlib";
  }
  return j;
}

// The tail is added without a line break, which is how a manifest looks when its writer stopped in
// the middle of a record.
void WriteLines(const std::filesystem::path& p, const std::vector<nlohmann::json>& lines,
                std::string tail = {}) {
  std::string text;
  for (const auto& j : lines) text += j.dump() + "\n";
  test::WriteBytes(p, test::BytesOf(text + tail));
}

// Expects output ending in a line break and starts the search just before it. For "{a}\n{b}\n", 8
// characters, the search from 6 finds the break at 3, and the text from 4 is parsed. With a single
// line rfind gives npos, and adding 1 wraps to 0, so the whole text is taken.
nlohmann::json LastRecord(const std::string& out) {
  return nlohmann::json::parse(out.substr(out.rfind('\n', out.size() - 2) + 1));
}

TEST(ReportCommand, MergesManifestsCountingEachInputOnce) {
  test::ScratchDir home;
  // Machine one failed b.swf; machine two did it again later and wrote it.
  WriteLines(home / "one.jsonl",
             {Record("a.swf", "written", "2026-01-01T10:00:00.000000Z", 100, 60),
              Record("b.swf", "failed", "2026-01-01T10:00:01.000000Z", 0, 0),
              {{"type", "run"}, {"version", ProgramVersion()}, {"duration_us", 1500000}}});
  // b.swf finished here at 11:00:00, after its failure at 10:00:01 in the other manifest, so this
  // record has to win.
  WriteLines(home / "two.jsonl", {Record("c/d.swf", "failed", "2026-01-01T09:00:00.000000Z", 0, 0),
                                  Record("b.swf", "written", "2026-01-01T11:00:00.000000Z", 50, 40),
                                  {{"type", "run"}, {"version", ProgramVersion()}, {"duration_us", 500000}}});
  const Result r = Kelvara(home.Path(), {"report", "one.jsonl", "two.jsonl", "--json", "--log", "all.html"});
  EXPECT_EQ(r.status, 1) << r.err;  // c/d.swf failed
  EXPECT_EQ(r.err, "");
  // With --json the failure comes on the first line and the run totals on the last.
  const auto failure = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  EXPECT_EQ(failure["name"], "c/d.swf");
  const nlohmann::json run = LastRecord(r.out);
  // Only a.swf and the later b.swf count as written: 100 + 50 bytes in, 60 + 40 out. The run
  // durations add up as well, 1500000 + 500000.
  EXPECT_EQ(run["files_written"], 2);
  EXPECT_EQ(run["files_failed"], 1);
  EXPECT_EQ(run["input_bytes"], 150);
  EXPECT_EQ(run["output_bytes"], 100);
  EXPECT_EQ(run["categories_after"]["shapes"], 100);
  EXPECT_EQ(run["duration_us"], 2000000);
  EXPECT_EQ(run["runs"], 2);
  EXPECT_EQ(run["last_failure_code"], 117);
  const std::string log = ReadText(home / "all.html");
  EXPECT_TRUE(log.starts_with(kRunLogHead));
  EXPECT_TRUE(log.ends_with(kRunLogTail));
  // Four file records give three distinct inputs, hence 3/3. c/d.swf is last although it finished
  // first, so the numbering does not follow the finish times.
  EXPECT_NE(log.find("[3/3] c/d.swf  FAILED (error 117)"), std::string::npos) << log;

  const Result text = Kelvara(home.Path(), {"report", "one.jsonl", "two.jsonl"});
  EXPECT_NE(text.out.find("[3/3] c/d.swf  FAILED (error 117): Error loading"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("2 written, 1 failed"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("3 inputs from 2 manifests (2 runs)"), std::string::npos) << text.out;
}

TEST(ReportCommand, BadManifestsAreNamedWithTheirProblem) {
  test::ScratchDir home;
  const auto good = Record("a.swf", "written", "2026-01-01T10:00:00.000000Z", 100, 60);
  // The second line breaks off inside a key. It is counted under records_skipped and not as a
  // failed file, so the status stays 0.
  WriteLines(home / "cut.jsonl", {good}, R"({"type":"file","name":"b.swf","sta)");
  Result r = Kelvara(home.Path(), {"report", "cut.jsonl", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;  // what was whole is merged
  EXPECT_NE(r.err.find("warning: cut.jsonl:2: the last line is cut short"), std::string::npos) << r.err;
  EXPECT_EQ(LastRecord(r.out)["files_written"], 1);
  EXPECT_EQ(LastRecord(r.out)["records_skipped"], 1);

  nlohmann::json old = good;
  old["version"] = "1.0.0";
  WriteLines(home / "old.jsonl", {good, old});
  r = Kelvara(home.Path(), {"report", "cut.jsonl", "old.jsonl"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("old.jsonl:2: written by kelvara 1.0.0, and this is kelvara " +
                       std::string(ProgramVersion()) + "; outputs of another version may differ"),
            std::string::npos)
      << r.err;
  // One record of another version stops the whole report: nothing is printed, even for the
  // readable records of cut.jsonl.
  EXPECT_EQ(r.out, "");

  WriteLines(home / "other.jsonl", {{{"hello", "world"}}});
  r = Kelvara(home.Path(), {"report", "other.jsonl"});
  EXPECT_NE(r.err.find("other.jsonl:1: not a record of kelvara optimize; skipped"), std::string::npos)
      << r.err;

  // An unreadable manifest gives 2, like wrong usage, which keeps it apart from the 1 that reports
  // failed inputs.
  r = Kelvara(home.Path(), {"report", "missing.jsonl"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.jsonl: cannot read the manifest"), std::string::npos) << r.err;
  r = Kelvara(home.Path(), {"report"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage: kelvara report MANIFEST..."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kv
