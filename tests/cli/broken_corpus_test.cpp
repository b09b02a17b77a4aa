// Every movie of the corpus's broken/ folder through kelvara optimize and
// kelvara report: refused with its message, failed with its code, repaired
// with the bytes that could not be read, or written; the exit status of each;
// no input changed.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/scratch_dir.h"
#include "cli/archive.h"
#include "support/command_run.h"
#include "support/corpus.h"

namespace kv {
namespace {

using test::Kelvara;
using test::Result;

// kRefused prints its message on standard error and has no record to check. kFailed has a record
// but leaves no output. kRepaired writes an output and exits with 3. kDamagedKept also reports
// damage, yet its status is "written", it exits with 0 and input_kept is set. kWritten is a plain
// success in spite of the file's name.
enum class Expect { kRefused, kFailed, kRepaired, kDamagedKept, kWritten };

// message is not looked at for failed and written rows, so it is empty there.
struct BrokenCase {
  const char* file;
  Expect expect;
  int exitStatus;
  const char* message;  // refused: what stands on standard error; else part of the damage text
  uint64_t unread;      // repaired or kept: bytes of the file that could not be read
};

// Rows are matched to the corpus files by position, so they must stand in the order CorpusFiles
// returns; a new movie needs its row at the right place. A repaired movie can have 0 unread bytes,
// as the one with corrupted deflate data shows.
constexpr BrokenCase kBroken[] = {
    {"bad_signature_XWS.swf", Expect::kRefused, 1, "not a valid SWF file", 0},
    {"cws_corrupted_deflate_data.swf", Expect::kRepaired, 3, "the compressed data is damaged", 0},
    {"cws_header_only_no_zlib_data.swf", Expect::kFailed, 1, "", 0},
    {"cws_signature_on_plain_body.swf", Expect::kFailed, 1, "", 0},
    {"defineshape_body_all_ff.swf", Expect::kWritten, 0, "", 0},
    {"fws_signature_on_zlib_body.swf", Expect::kWritten, 0, "", 0},
    {"header_without_tags.swf", Expect::kDamagedKept, 0, "the file ends early", 0},
    {"lowercase_signature_fws.swf", Expect::kRefused, 1, "not a valid SWF file", 0},
    {"natural__empty_file.swf", Expect::kRefused, 1, "the file is empty", 0},
    {"natural__frame_label_count_oom.swf", Expect::kRepaired, 3, "says it is 45 bytes long", 30},
    {"natural__harman_encrypted_cWS.swf", Expect::kRefused, 1, "not a valid SWF file", 0},
    {"natural__scene_count_oom.swf", Expect::kRepaired, 3, "says it is 37 bytes long", 30},
    {"natural__tag_past_eof.swf", Expect::kRepaired, 3, "a DefineShape tag at byte 32", 55},
    {"natural__text_not_swf.swf", Expect::kRefused, 1, "not a valid SWF file", 0},
    {"natural__text_not_swf_2.swf", Expect::kRefused, 1, "not a valid SWF file", 0},
    {"random_bytes_after_valid_header.swf", Expect::kDamagedKept, 0, "ends inside a tag's header", 1},
    {"sprite_inner_tag_overruns_sprite.swf", Expect::kRepaired, 3, "a PlaceObject2 tag at byte 4 of a sprite",
     12},
    {"tag_length_beyond_eof.swf", Expect::kRepaired, 3, "a DefineBitsJPEG2 tag at byte 26", 695},
    {"truncated_cws_zlib_stream_60pct.swf", Expect::kRepaired, 3, "the compressed data ends early", 10071},
    {"truncated_fws_inside_definefont2.swf", Expect::kRepaired, 3, "a DefineFont2 tag at byte 31", 8969},
    {"truncated_header_5_bytes.swf", Expect::kFailed, 1, "", 0},
    {"truncated_inside_frame_rect.swf", Expect::kFailed, 1, "", 0},
    {"zws_truncated_lzma_stream.swf", Expect::kRepaired, 3, "LZMA", 3158},
};

// Kept and written movies share one status; CheckRecord tells them apart by the damaged and
// input_kept fields.
std::string StatusOf(Expect e) {
  switch (e) {
    case Expect::kFailed:
      return "failed";
    case Expect::kRepaired:
      return "repaired";
    case Expect::kDamagedKept:
    case Expect::kWritten:
      return "written";
    case Expect::kRefused:
      break;
  }
  // Reached for kRefused only, whose movies are never passed to CheckRecord.
  return "";
}

// Checks one movie's record against its row, as printed by --json or merged by report.
void CheckRecord(const BrokenCase& c, const nlohmann::json& j) {
  EXPECT_EQ(j["status"], StatusOf(c.expect));
  const bool damaged = c.expect == Expect::kRepaired || c.expect == Expect::kDamagedKept;
  EXPECT_EQ(j["damaged"], damaged);
  EXPECT_EQ(j["unread_bytes"], c.unread);
  EXPECT_EQ(j["input_kept"], c.expect == Expect::kDamagedKept);
  if (damaged) {
    EXPECT_NE(j["damage"].get<std::string>().find(c.message), std::string::npos) << j["damage"];
  }
  if (c.expect == Expect::kFailed) {
    EXPECT_EQ(j["error_code"], 117);
  }
  if (c.expect == Expect::kRepaired) {
    // The saving is measured against the bytes that could be read, so lost data does not pass for
    // saving. With 1000 bytes, 200 of them unread, and an output of 600, it is (800 - 600) / 800 =
    // 25 percent, not 40.
    const double read = j["original_size"].get<double>() - static_cast<double>(c.unread);
    EXPECT_NEAR(j["saving_percent"].get<double>(), (read - j["optimized_size"].get<double>()) / read * 100,
                1e-9);
  }
}

TEST(BrokenCorpus, EachMovieGetsItsStatusAndExitStatusAndNoInputChanges) {
  const auto files = test::CorpusFiles("broken");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  // An ASSERT, since the loop indexes kBroken by the position of the file.
  ASSERT_EQ(files.size(), std::size(kBroken)) << "a movie of broken/ without a row";
  test::ScratchDir home;
  std::map<std::string, const BrokenCase*> byName;
  for (size_t i = 0; i < files.size(); ++i) {
    const BrokenCase& c = kBroken[i];
    ASSERT_EQ(files[i].filename(), c.file);
    SCOPED_TRACE(c.file);
    // Taken before the run, to show afterwards that the input was left alone.
    const std::string before = Sha256OfFile(files[i]);
    const std::string out = (home / (std::string(c.file) + ".out")).string();
    // All runs append to one manifest, which the report further down merges.
    const Result r = Kelvara(home.Path(), {"optimize", files[i].string(), "-o", out, "--json", "--manifest",
                                           (home / "all.jsonl").string()});
    EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err;
    EXPECT_EQ(Sha256OfFile(files[i]), before) << "the input changed";
    if (c.expect == Expect::kRefused) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(out));
      // A refused movie stays out of byName, so the report check below fails if a record for one
      // turns up.
      continue;
    }
    // Only the first line of the output is parsed as the movie's record.
    const nlohmann::json j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
    CheckRecord(c, j);
    EXPECT_EQ(std::filesystem::exists(out), c.expect != Expect::kFailed);
    // The pointer stays valid because kBroken has static storage. The key is the name in the
    // record, the same one report prints.
    byName[j["name"]] = &c;
  }

  // The same table merged by report: every record that is not a clean result is
  // listed, and the run counts the repaired movies apart.
  const Result merged = Kelvara(home.Path(), {"report", (home / "all.jsonl").string(), "--json"});
  // The table holds repaired movies too, which alone exit with 3; a failed one takes precedence
  // and gives 1.
  EXPECT_EQ(merged.status, 1) << merged.err;  // some failed
  std::istringstream lines(merged.out);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_FALSE(records.empty());
  // The last line is the record of the whole run. It is copied before pop_back, which leaves only
  // file records in the list.
  const nlohmann::json run = records.back();
  records.pop_back();
  // With this table 9 movies are repaired and 4 fail, so 13 are listed. The two damaged movies
  // that were kept are not, as their status is "written".
  size_t listed = 0, repaired = 0;
  for (const auto& [name, c] : byName) {
    if (c->expect == Expect::kRepaired) ++repaired;
    if (c->expect == Expect::kRepaired || c->expect == Expect::kFailed) ++listed;
  }
  EXPECT_EQ(records.size(), listed);
  for (const auto& j : records) {
    SCOPED_TRACE(j["name"].get<std::string>());
    ASSERT_TRUE(byName.contains(j["name"]));
    // The same check as on the direct output, so merging must not alter the fields it reads.
    CheckRecord(*byName[j["name"]], j);
  }
  EXPECT_EQ(run["files_repaired"], repaired);
  // Only repaired movies add to the total: 23020 bytes here. The 1 unread byte of the kept movie
  // is left out.
  uint64_t unread = 0;
  for (const auto& [name, c] : byName)
    if (c->expect == Expect::kRepaired) unread += c->unread;
  EXPECT_EQ(run["unread_bytes"], unread);
  const Result text = Kelvara(home.Path(), {"report", (home / "all.jsonl").string()});
  EXPECT_NE(text.out.find(std::to_string(repaired) + " repaired"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace kv
