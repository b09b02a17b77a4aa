// kelvara optimize through the real binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "analysis/scratch_dir.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "optimize/run_log.h"
#include "support/corpus.h"
#include "support/movie_bytes.h"

namespace kv {
namespace {

using test::Bytes;

struct Result {
  // Stays -1 unless the command exited normally, so a crash cannot pass for status 0.
  int status = -1;
  std::string out;
  std::string err;
};

// Inside single quotes the shell treats no character specially, so a quote in the text has to
// close the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const std::filesystem::path& p) {
  const auto b = test::ReadFileBytes(p);
  return {b.begin(), b.end()};
}

// Runs the binary with HOME and XDG_DATA_HOME inside `home`, standard input closed.
Result Kelvara(const std::filesystem::path& home, const std::vector<std::string>& args) {
  // The cd makes relative arguments and default output names resolve inside home. Both output
  // files are overwritten by the next call with the same home, which is why Result keeps copies of
  // their text.
  std::string cmd = "cd " + Quote(home.string()) + " && HOME=" + Quote(home.string()) +
                    " XDG_DATA_HOME=" + Quote((home / "data").string()) + " " + Quote(KELVARA_BINARY);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote((home / "stdout.txt").string()) + " 2>" + Quote((home / "stderr.txt").string()) +
         " </dev/null";
  const int raw = std::system(cmd.c_str());
  Result r;
  // system() returns a wait status, not an exit code, so it must be unpacked before tests compare
  // it with 1 or 2.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(home / "stdout.txt");
  r.err = ReadText(home / "stderr.txt");
  return r;
}

// Builds a small valid movie: background colour, one binary data tag, one frame, end. The
// signature picks the container ('F' plain, 'C' zlib). The payload repeats a seven-letter word, so
// compression has plenty to gain.
Bytes Movie(size_t payload = 600, char signature = 'F', uint8_t version = 8) {
  test::MovieLayout layout;
  layout.signature = signature;
  layout.version = version;
  layout.tags = test::TagRecord(kTagSetBackgroundColor, {1, 2, 3});
  // The fixed start of the tag body: character id 1, little-endian, then four reserved zero bytes.
  Bytes data = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (size_t i = 0; i < payload; ++i) data.push_back(static_cast<uint8_t>("kelvara"[i % 7]));
  for (const Bytes& t : {test::TagRecord(kTagDefineBinaryData, data), test::TagRecord(kTagShowFrame, {}),
                         test::TagRecord(kTagEnd, {})})
    layout.tags.insert(layout.tags.end(), t.begin(), t.end());
  return test::MakeMovie(layout);
}

// Looks for the marker anywhere in the name and at any depth, so a temporary file left in an
// output folder is found too.
std::vector<std::string> TempLeftovers(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".kvtmp") != std::string::npos) out.push_back(e.path().string());
  return out;
}

TEST(OptimizeCommand, WritesBesideTheInputAndReports) {
  test::ScratchDir home;
  const Bytes input = Movie();
  test::WriteBytes(home / "intro.swf", input);
  const Result r = Kelvara(home.Path(), {"optimize", "intro.swf"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto out = test::ReadFileBytes(home / "intro_opt.swf");
  ASSERT_GT(out.size(), 8u);
  EXPECT_EQ(out[0], 'C');  // Basic compresses
  // The input must stay byte for byte as it was, since the result goes to a new name beside it.
  EXPECT_EQ(test::ReadFileBytes(home / "intro.swf"), input);
  EXPECT_NE(r.out.find("[1/1] intro.swf -> intro_opt.swf"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("saved"), std::string::npos);
  EXPECT_NE(r.out.find("1 written, 0 failed"), std::string::npos);
  // Without --log the log lands under XDG_DATA_HOME, which Kelvara points at home/data.
  const std::string log = (home / "data" / "kelvara" / "log.html").string();
  EXPECT_NE(r.out.find("log: " + log), std::string::npos) << r.out;
  EXPECT_NE(ReadText(log).find("Started optimizing file intro.swf"), std::string::npos);
}

TEST(OptimizeCommand, JsonRecordsFoldersFailuresAndTheExitStatus) {
  test::ScratchDir home;
  std::filesystem::create_directories(home / "in" / "sub");
  test::WriteBytes(home / "in" / "a.swf", Movie());
  // The upper-case extension checks that the folder search ignores case; this movie also arrives
  // already compressed.
  test::WriteBytes(home / "in" / "sub" / "b.SWF", Movie(900, 'C'));
  test::WriteBytes(home / "in" / "notes.txt", test::BytesOf("not a movie"));
  // Has the right extension but the wrong signature. Like notes.txt it gets no record at all,
  // whereas broken.swf starts with CWS, is taken as a movie and then fails to load.
  test::WriteBytes(home / "in" / "fake.swf", test::BytesOf("GIF89a"));
  test::WriteBytes(home / "in" / "sub" / "broken.swf",
                   test::BytesOf("CWS\x08\x40\x00\x00\x00 not zlib at all"));
  // a.swf is reached twice, through the folder and by its own name, and must still be processed
  // once.
  const Result r = Kelvara(home.Path(), {"optimize", "in", "in/a.swf", "--json", "--out-dir", "out", "--log",
                                         (home / "run.html").string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // one file failed
  std::vector<nlohmann::json> records;
  std::istringstream lines(r.out);
  // With --json each line of standard output has to be a complete JSON value; any other text makes
  // parse throw and fails the test.
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 4u) << r.out;  // a.swf, sub/b.SWF, sub/broken.swf (a.swf named twice), the run
  EXPECT_EQ(records[0]["display_name"], "in/a.swf");
  EXPECT_EQ(records[0]["status"], "written");
  EXPECT_EQ(records[1]["display_name"], "in/sub/b.SWF");
  EXPECT_EQ(records[1]["status"], "written");
  EXPECT_EQ(records[2]["status"], "failed");
  EXPECT_EQ(records[2]["error_code"], 117);
  EXPECT_EQ(records[2]["error"], "Error loading selected SWF file, it might be a corrupted movie.");
  EXPECT_EQ(records[3]["type"], "run");
  EXPECT_EQ(records[3]["files_written"], 2);
  EXPECT_EQ(records[3]["files_failed"], 1);
  // The run record repeats the code of the failed file, so a caller can learn the cause from the
  // last line.
  EXPECT_EQ(records[3]["last_failure_code"], 117);
  EXPECT_EQ(records[3]["log"], (home / "run.html").string());
  EXPECT_GT(records[3]["categories_before"]["other"].get<int64_t>(), 0);
  // Outputs go straight into the --out-dir folder: sub/b.SWF becomes out/b_opt.swf, without its
  // subfolder and with a lower-case extension.
  EXPECT_TRUE(std::filesystem::exists(home / "out" / "a_opt.swf"));
  EXPECT_TRUE(std::filesystem::exists(home / "out" / "b_opt.swf"));
  EXPECT_FALSE(std::filesystem::exists(home / "out" / "broken_opt.swf"));
  EXPECT_EQ(TempLeftovers(home.Path()), std::vector<std::string>{});
}

TEST(OptimizeCommand, FailedFilesAreNamedWithTheirProblem) {
  test::ScratchDir home;
  test::WriteBytes(home / "good.swf", Movie());
  // 0x70 is 01110000 in binary, and its top five bits say 14 bits per coordinate. Four coordinates
  // need 56 bits, but three are left.
  const Bytes truncated = {'F', 'W', 'S', 8, 0x40, 0, 0, 0, 0x70};  // the frame rectangle is cut
  test::WriteBytes(home / "cut.swf", truncated);
  // The good file comes first and is still written; one failure changes the exit status without
  // undoing the rest.
  const Result r = Kelvara(home.Path(), {"optimize", "good.swf", "cut.swf"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("[1/2] good.swf -> good_opt.swf"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[2/2] cut.swf  FAILED (error 117): Error loading selected SWF file"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[the movie could not be read: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 written, 1 failed"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFileBytes(home / "cut.swf"), truncated);
  EXPECT_FALSE(std::filesystem::exists(home / "cut_opt.swf"));
}

TEST(OptimizeCommand, RefusesToReplaceItsInput) {
  test::ScratchDir home;
  const Bytes input = Movie();
  test::WriteBytes(home / "a.swf", input);
  // The output is spelled differently from the input on purpose: comparing the two strings would
  // miss that they are the same file.
  const Result r = Kelvara(home.Path(), {"optimize", "a.swf", "-o", "./a.swf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("would replace the input file"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFileBytes(home / "a.swf"), input);
  // Usage errors say so with status 2.
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "a.swf", "--preset", "Nope"}).status, 2);
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "a.swf", "--set", "NoSuchKey=1"}).status, 2);
  // The message is looked for in both streams together, so the test does not fix which one carries
  // it.
  const Result budget = Kelvara(home.Path(), {"optimize", "a.swf", "--set", "FidelityBudget=half"});
  EXPECT_EQ(budget.status, 2);
  EXPECT_NE((budget.out + budget.err).find("FidelityBudget takes pixels"), std::string::npos);
  EXPECT_EQ(Kelvara(home.Path(), {"optimize"}).status, 2);
  // The command-line job: /f with a target, /o preset, /d folder.
  const Result job = Kelvara(home.Path(), {"optimize", "/f", "a.swf", "/t", "t/x.swf", "/o", "Sprite"});
  EXPECT_EQ(job.status, 0) << job.out << job.err;
  EXPECT_EQ(test::ReadFileBytes(home / "t" / "x.swf").at(0), 'F');  // Sprite writes uncompressed
}

TEST(OptimizeCommand, PresetFromAFile) {
  test::ScratchDir home;
  test::WriteBytes(home / "a.swf", Movie());
  // The preset is written into home, where the next call finds it under the same relative name.
  ASSERT_EQ(Kelvara(home.Path(), {"presets", "export", "Sprite", "mine.plist"}).status, 0);
  const Result r = Kelvara(home.Path(), {"optimize", "a.swf", "--preset", "mine.plist"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFileBytes(home / "a_opt.swf").at(0), 'F');  // Sprite writes uncompressed
  // Cut off in the middle of an element, so the file exists but cannot be parsed.
  test::WriteBytes(home / "broken.plist", test::BytesOf("<plist><dict><key>UseZLib"));
  // A bad --preset stops the run with status 2, while the same file given through /o below is
  // replaced by Basic and the job succeeds.
  const Result bad = Kelvara(home.Path(), {"optimize", "a.swf", "--preset", "broken.plist"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot read the preset file broken.plist"), std::string::npos) << bad.err;
  // The job's /o falls back to "Basic" when the preset cannot be had.
  const Result job = Kelvara(home.Path(), {"optimize", "/f", "a.swf", "/t", "b.swf", "/o", "broken.plist"});
  EXPECT_EQ(job.status, 0) << job.out << job.err;
  EXPECT_NE(job.err.find("using \"Basic\""), std::string::npos) << job.err;
  EXPECT_EQ(test::ReadFileBytes(home / "b.swf").at(0), 'C');
}

TEST(OptimizeCommand, ContainerAndLosslessOptions) {
  test::ScratchDir home;
  // LZMA containers need SWF version 13 or later. The version 8 movies in the other tests come out
  // as 'C' by default; this one may become 'Z'.
  test::WriteBytes(home / "new.swf", Movie(3000, 'F', 13));
  const Result byDefault = Kelvara(home.Path(), {"optimize", "new.swf", "-o", "auto.swf", "--json"});
  ASSERT_EQ(byDefault.status, 0) << byDefault.out << byDefault.err;
  EXPECT_EQ(test::ReadFileBytes(home / "auto.swf").at(0), 'Z');
  // Shows that auto.swf is a rewritten movie and not a copy of the input.
  EXPECT_NE(byDefault.out.find("\"input_kept\":false"), std::string::npos) << byDefault.out;
  const Result zlib = Kelvara(home.Path(), {"optimize", "new.swf", "-o", "zlib.swf", "--container", "zlib",
                                            "--lossless", "--log", "lossless.html"});
  ASSERT_EQ(zlib.status, 0) << zlib.out << zlib.err;
  EXPECT_EQ(test::ReadFileBytes(home / "zlib.swf").at(0), 'C');
  EXPECT_NE(ReadText(home / "lossless.html").find("Mode: lossless"), std::string::npos);
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "new.swf", "--container", "xz"}).status, 2);
  // The two options ask for different containers, which counts as a usage error.
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "new.swf", "--container", "zlib", "--lzma"}).status, 2);
  // Written again, the optimized movie cannot shrink: the row says the input was kept.
  const Result again = Kelvara(home.Path(), {"optimize", "auto.swf", "-o", "again.swf"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("input kept"), std::string::npos) << again.out;
  // Keeping the input means copying its exact bytes to the output name, so the target still exists
  // after a run that gained nothing.
  EXPECT_EQ(test::ReadFileBytes(home / "again.swf"), test::ReadFileBytes(home / "auto.swf"));
}

TEST(OptimizeCommand, LzmaAndZopfliOptions) {
  test::ScratchDir home;
  test::WriteBytes(home / "old.swf", Movie(3000, 'F', 10));
  test::WriteBytes(home / "new.swf", Movie(3000, 'F', 13));
  // Both versions go through one run to show that the container is chosen per movie: version 10
  // falls back to zlib and the log gives the reason, version 13 gets LZMA.
  const Result r = Kelvara(home.Path(), {"optimize", "old.swf", "new.swf", "--lzma", "--log", "lzma.html"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFileBytes(home / "old_opt.swf").at(0), 'C');
  EXPECT_EQ(test::ReadFileBytes(home / "new_opt.swf").at(0), 'Z');
  EXPECT_NE(ReadText(home / "lzma.html").find("this movie is version 10"), std::string::npos);
  const Result z = Kelvara(home.Path(), {"optimize", "old.swf", "-o", "zopfli.swf", "--zopfli=5"});
  ASSERT_EQ(z.status, 0) << z.out << z.err;
  const auto zopfli = test::ReadFileBytes(home / "zopfli.swf");
  EXPECT_EQ(zopfli.at(0), 'C');
  // old_opt.swf from the first run is the ordinary zlib result to measure against, so that run has
  // to come first. Equal size is allowed, as the slower search may find nothing shorter.
  EXPECT_LE(zopfli.size(), test::ReadFileBytes(home / "old_opt.swf").size());
  // Starts false, so the check passes only if ReadMovie reports success.
  bool ok = false;
  ReadMovie(zopfli, nullptr, &ok);
  EXPECT_TRUE(ok);
}

TEST(OptimizeCommand, InterruptStopsAfterTheCurrentStepAndPrintsTheSummary) {
  test::ScratchDir home;
  std::filesystem::create_directory(home / "in");
  // Thirty large movies with a single job leave work waiting when the signal arrives; with small
  // ones the run could be over before it.
  const Bytes big = Movie(300'000);
  for (int i = 0; i < 30; ++i) test::WriteBytes(home / "in" / ("m" + std::to_string(100 + i) + ".swf"), big);
  // exec replaces the shell, so the pid returned by fork is the binary's own and SIGINT goes to
  // it, not to a waiting sh. HOME is left alone here, hence the explicit --log inside home.
  const std::string cmd =
      "cd " + Quote(home.Path().string()) + " && exec " + Quote(KELVARA_BINARY) +
      " optimize in --jobs 1 --zopfli=1 --log run.html >stdout.txt 2>stderr.txt </dev/null";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test process, and 127 cannot be mistaken for the expected 130.
    _exit(127);
  }
  // Wait until the first result is out, then interrupt.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Polls the output file, since the run may take any time to finish its first movie. The deadline
  // keeps a stuck run from looping here forever; the signal is then sent anyway and the checks
  // below decide.
  while (ReadText(home / "stdout.txt").find("[1/30]") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGINT);
  int raw = 0;
  waitpid(pid, &raw, 0);
  // The process must handle the signal and exit by itself. Death by SIGINT would fail here, even
  // though shells report that as 130 too (128 + 2).
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  const std::string out = ReadText(home / "stdout.txt");
  EXPECT_NE(out.find("; cancelled"), std::string::npos) << out;
  EXPECT_NE(out.find("not started"), std::string::npos) << out;
  // A cancelled run has to remove its temporary files as a finished one does.
  EXPECT_EQ(TempLeftovers(home.Path()), std::vector<std::string>{});
  // Every output left is whole.
  for (const auto& e : std::filesystem::directory_iterator(home / "in")) {
    // Outputs sit beside the inputs in the same folder; only names with _opt were written by the
    // run.
    if (e.path().filename().string().find("_opt") == std::string::npos) continue;
    bool ok = false;
    ReadMovie(test::ReadFileBytes(e.path()), nullptr, &ok);
    EXPECT_TRUE(ok) << e.path();
  }
  // The log is closed whole; whether a file was cut between its steps depends on
  // when the signal came (the run's tests check that line).
  const std::string log = ReadText(home / "run.html");
  EXPECT_NE(log.find("All optimization tasks were completed."), std::string::npos);
  // The tail must be the very last text, which shows that the log was closed properly after the
  // interrupt.
  EXPECT_TRUE(log.ends_with(kRunLogTail));
}

}  // namespace
}  // namespace kv
