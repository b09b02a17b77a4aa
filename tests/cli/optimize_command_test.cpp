// kelvara optimize through the real binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "analysis/scratch_dir.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "optimize/run/run_log.h"
#include "support/command_run.h"
#include "support/corpus.h"
#include "support/movie_bytes.h"

namespace kv {
namespace {

using test::Bytes;
using test::Kelvara;
using test::Quote;
using test::ReadText;
using test::Result;

// Builds a small movie in memory: a background colour, one binary data tag with the payload, a
// frame and the End tag. The payload size sets how much work a run has, the signature how the
// movie is packed ('F' plain, 'C' zlib), and the version which containers its output may use.
Bytes Movie(size_t payload = 600, char signature = 'F', uint8_t version = 8) {
  test::MovieLayout layout;
  layout.signature = signature;
  layout.version = version;
  layout.tags = test::TagRecord(kTagSetBackgroundColor, {1, 2, 3});
  // A DefineBinaryData body opens with a two-byte character id, here 1 in little-endian order, and
  // four reserved zero bytes; the payload follows them.
  Bytes data = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The text repeats every 7 bytes, so the payload packs well and a compressed output comes out
  // clearly smaller. The modulus equals the number of letters, so the literal's closing NUL is not
  // copied.
  for (size_t i = 0; i < payload; ++i) data.push_back(static_cast<uint8_t>("kelvara"[i % 7]));
  for (const Bytes& t : {test::TagRecord(kTagDefineBinaryData, data), test::TagRecord(kTagShowFrame, {}),
                         test::TagRecord(kTagEnd, {})})
    layout.tags.insert(layout.tags.end(), t.begin(), t.end());
  return test::MakeMovie(layout);
}

// Lists the temporary files still present at any depth below root. Tests compare the list with an
// empty one instead of checking a flag, so a failure prints the paths left behind.
std::vector<std::string> TempLeftovers(const std::filesystem::path& root) {
  std::vector<std::string> out;
  // The marker is searched for inside the name because more text follows it, as in
  // "a_opt.swf.kvtmp-99-0000abcd"; a test of the extension would have to know that ending.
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
  // Asserted, not expected: the next check indexes the first byte, so the test must stop here if
  // the output is missing or is no longer than the 8 bytes of signature, version and length.
  ASSERT_GT(out.size(), 8u);
  EXPECT_EQ(out[0], 'C');  // Basic compresses
  EXPECT_EQ(test::ReadFileBytes(home / "intro.swf"), input);
  EXPECT_NE(r.out.find("[1/1] intro.swf -> intro_opt.swf"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("saved"), std::string::npos);
  EXPECT_NE(r.out.find("1 written, 0 failed"), std::string::npos);
  // No --log is given here, so this also pins the default place of the log below the scratch home.
  const std::string log = (home / "data" / "kelvara" / "log.html").string();
  EXPECT_NE(r.out.find("log: " + log), std::string::npos) << r.out;
  EXPECT_NE(ReadText(log).find("Started optimizing file intro.swf"), std::string::npos);
}

// The input folder mixes what a search must take, skip and fail on. Both movies are taken, "b.SWF"
// despite its capitals; notes.txt and fake.swf, which has the right extension but a GIF signature,
// get no record at all; broken.swf is taken and then fails.
TEST(OptimizeCommand, JsonRecordsFoldersFailuresAndTheExitStatus) {
  test::ScratchDir home;
  std::filesystem::create_directories(home / "in" / "sub");
  test::WriteBytes(home / "in" / "a.swf", Movie());
  test::WriteBytes(home / "in" / "sub" / "b.SWF", Movie(900, 'C'));
  test::WriteBytes(home / "in" / "notes.txt", test::BytesOf("not a movie"));
  test::WriteBytes(home / "in" / "fake.swf", test::BytesOf("GIF89a"));
  // The signature says zlib-compressed, which is enough for the folder search to pick the file up;
  // the bytes after the 8-byte header are no zlib stream, so the failure comes only when it is
  // loaded.
  test::WriteBytes(home / "in" / "sub" / "broken.swf",
                   test::BytesOf("CWS\x08\x40\x00\x00\x00 not zlib at all"));
  const Result r = Kelvara(home.Path(), {"optimize", "in", "in/a.swf", "--json", "--out-dir", "out", "--log",
                                         (home / "run.html").string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // one file failed
  std::vector<nlohmann::json> records;
  std::istringstream lines(r.out);
  // With --json, standard output must hold nothing but one JSON value per line. parse throws on
  // anything else, so a stray progress line fails the test here.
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
  EXPECT_EQ(records[3]["last_failure_code"], 117);
  EXPECT_EQ(records[3]["log"], (home / "run.html").string());
  EXPECT_GT(records[3]["categories_before"]["other"].get<int64_t>(), 0);
  // Without --keep-tree the results are placed flat: in/sub/b.SWF becomes out/b_opt.swf, without
  // its "sub" folder and with the extension in small letters.
  EXPECT_TRUE(std::filesystem::exists(home / "out" / "a_opt.swf"));
  EXPECT_TRUE(std::filesystem::exists(home / "out" / "b_opt.swf"));
  EXPECT_FALSE(std::filesystem::exists(home / "out" / "broken_opt.swf"));
  EXPECT_EQ(TempLeftovers(home.Path()), std::vector<std::string>{});
}

// One bad file must not stop or spoil the others: the good movie is still written, the bad one
// keeps its bytes and gets no output, and the exit status is 1 for the run as a whole.
TEST(OptimizeCommand, FailedFilesAreNamedWithTheirProblem) {
  test::ScratchDir home;
  test::WriteBytes(home / "good.swf", Movie());
  // The byte 0x70 starts with the bits 01110, so each of the rectangle's four fields is 14 bits
  // wide. That needs 5 + 4 * 14 = 61 bits, or 8 bytes, and one byte is there.
  const Bytes truncated = {'F', 'W', 'S', 8, 0x40, 0, 0, 0, 0x70};  // the frame rectangle is cut
  test::WriteBytes(home / "cut.swf", truncated);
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

// Movie() without its End tag, ending in a tag that claims 300 bytes more than the file holds.
Bytes CutMovie() {
  Bytes m = Movie();
  // A tag with code 0 and length 0 is a bare two-byte header, so dropping two bytes removes
  // exactly the End tag and leaves the ShowFrame before it whole.
  m.resize(m.size() - 2);  // the End tag
  // The long form of a tag header is two bytes of code and then a four-byte length, so this record
  // is 6 + 200 = 206 bytes. The tests below expect that number as the unread part.
  Bytes cut = test::TagRecord(kTagDefineBinaryData, Bytes(200, 'x'), true);
  // Overwrites the low two bytes of the little-endian length: 500 is 0x01F4, so 0xF4 and then
  // 0x01. The high two stay zero, as 200 needed just one byte. The tag now claims 500 bytes and
  // 200 follow.
  cut[2] = static_cast<uint8_t>(500 & 0xFF);
  cut[3] = static_cast<uint8_t>(500 >> 8);
  m.insert(m.end(), cut.begin(), cut.end());
  // Bytes 4 to 7 of the header hold the file's length, low byte first. They are set to the new
  // size so that the header agrees with the file and the cut tag is the only damage.
  const uint32_t length = static_cast<uint32_t>(m.size());
  for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return m;
}

// A movie that can be read in part is neither a plain success nor a failure. The test runs the
// same good and damaged pair under each option and checks the exit status, the row, the summary
// and the bytes written.
TEST(OptimizeCommand, RepairedMoviesHaveAStatusALineAndAnExitStatusOfTheirOwn) {
  test::ScratchDir home;
  test::WriteBytes(home / "good.swf", Movie());
  const Bytes cut = CutMovie();
  test::WriteBytes(home / "cut.swf", cut);
  struct Case {
    std::vector<std::string> args;
    int status;
    bool repaired;  // else the damaged movie is written as its input's bytes
  };
  // Status 3 tells a script that something was repaired. --allow-repaired changes the status and
  // not the output; --keep-damaged changes the output, and with nothing repaired the status is 0
  // again.
  const Case cases[] = {
      {{}, 3, true},
      {{"--allow-repaired"}, 0, true},
      {{"--keep-damaged"}, 0, false},
  };
  for (const auto& c : cases) {
    // The rounds share one output folder, so each later run must replace the cut_opt.swf of the
    // round before; otherwise the third round would still find the repaired bytes.
    std::vector<std::string> args = {"optimize", "good.swf", "cut.swf", "--out-dir", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Kelvara(home.Path(), args);
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find("[1/2] good.swf -> out/good_opt.swf"), std::string::npos);
    const auto written = test::ReadFileBytes(home / "out" / "cut_opt.swf");
    if (c.repaired) {
      // The count of 206 is the whole cut tag, its 6 header bytes included, because nothing of a
      // tag that runs past the end of the file can be kept.
      EXPECT_NE(r.out.find("[2/2] cut.swf -> out/cut_opt.swf  REPAIRED: 206 of "), std::string::npos);
      EXPECT_NE(r.out.find("1 written, 1 repaired, 0 failed"), std::string::npos);
      EXPECT_NE(r.out.find("repaired: 1 movie could not be read to the end"), std::string::npos);
      EXPECT_NE(written, cut);
    } else {
      EXPECT_NE(r.out.find("(input kept: the movie could not be read completely: a DefineBinaryData tag"),
                std::string::npos);
      EXPECT_NE(r.out.find("damaged: 1 movie could not be read to the end and was written unchanged"),
                std::string::npos);
      EXPECT_EQ(written, cut);
    }
    EXPECT_EQ(test::ReadFileBytes(home / "cut.swf"), cut);
  }
  // The stored setting does what --keep-damaged does.
  std::filesystem::create_directories(home / ".config" / "kelvara");
  // Written after the loop on purpose: a stored setting would apply to the earlier rounds too and
  // turn the repaired cases into kept ones.
  test::WriteBytes(home / ".config" / "kelvara" / "settings.json",
                   test::BytesOf(R"({"Options": {"KeepDamaged": "1"}})"));
  const Result stored = Kelvara(home.Path(), {"optimize", "cut.swf", "-o", "kept.swf", "--json"});
  EXPECT_EQ(stored.status, 0) << stored.out << stored.err;
  EXPECT_EQ(test::ReadFileBytes(home / "kept.swf"), cut);
  // The output holds the file's record and then the run's, one to a line. Only the text up to the
  // first line break is parsed, as parse would throw on two values in a row.
  const auto record = nlohmann::json::parse(stored.out.substr(0, stored.out.find('\n')));
  EXPECT_EQ(record["status"], "written");
  EXPECT_EQ(record["damaged"], true);
  EXPECT_EQ(record["input_kept"], true);
  EXPECT_EQ(record["unread_bytes"], 206);
}

// Separates the two kinds of refusal. An output that would land on its input is that file's
// failure, with status 1 and its reason in standard output; a command line that makes no sense
// ends with status 2.
TEST(OptimizeCommand, RefusesToReplaceItsInput) {
  test::ScratchDir home;
  const Bytes input = Movie();
  test::WriteBytes(home / "a.swf", input);
  // The output is spelled "./a.swf" so that comparing the two names as text would not notice that
  // they are one file.
  const Result r = Kelvara(home.Path(), {"optimize", "a.swf", "-o", "./a.swf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("would replace the input file"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFileBytes(home / "a.swf"), input);
  // Usage errors say so with status 2.
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "a.swf", "--preset", "Nope"}).status, 2);
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "a.swf", "--set", "NoSuchKey=1"}).status, 2);
  const Result budget = Kelvara(home.Path(), {"optimize", "a.swf", "--set", "FidelityBudget=half"});
  EXPECT_EQ(budget.status, 2);
  EXPECT_NE((budget.out + budget.err).find("FidelityBudget takes pixels"), std::string::npos);
  EXPECT_EQ(Kelvara(home.Path(), {"optimize"}).status, 2);
  // The command-line job: /f with a target, /o preset, /d folder.
  const Result job = Kelvara(home.Path(), {"optimize", "/f", "a.swf", "/t", "t/x.swf", "/o", "Sprite"});
  // The target's folder "t" did not exist before, so the job must have made it.
  EXPECT_EQ(job.status, 0) << job.out << job.err;
  EXPECT_EQ(test::ReadFileBytes(home / "t" / "x.swf").at(0), 'F');  // Sprite writes uncompressed
}

// Exports a built-in preset and reads it back. Sprite is used because its result starts with 'F'
// where the default gives 'C', so the first byte shows whether the file's settings were applied.
TEST(OptimizeCommand, PresetFromAFile) {
  test::ScratchDir home;
  test::WriteBytes(home / "a.swf", Movie());
  ASSERT_EQ(Kelvara(home.Path(), {"presets", "export", "Sprite", "mine.plist"}).status, 0);
  const Result r = Kelvara(home.Path(), {"optimize", "a.swf", "--preset", "mine.plist"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFileBytes(home / "a_opt.swf").at(0), 'F');  // Sprite writes uncompressed
  // The text stops in the middle of an element, so it is no complete plist. --preset refuses it
  // with status 2, while /o below goes on with a warning, and the 'C' in its output confirms the
  // fallback.
  test::WriteBytes(home / "broken.plist", test::BytesOf("<plist><dict><key>UseZLib"));
  const Result bad = Kelvara(home.Path(), {"optimize", "a.swf", "--preset", "broken.plist"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot read the preset file broken.plist"), std::string::npos) << bad.err;
  // The job's /o falls back to "Basic" when the preset cannot be had.
  const Result job = Kelvara(home.Path(), {"optimize", "/f", "a.swf", "/t", "b.swf", "/o", "broken.plist"});
  EXPECT_EQ(job.status, 0) << job.out << job.err;
  EXPECT_NE(job.err.find("using \"Basic\""), std::string::npos) << job.err;
  EXPECT_EQ(test::ReadFileBytes(home / "b.swf").at(0), 'C');
}

// Covers which container is chosen by default and by option, and which combinations are refused.
// The movie is version 13 because that is the first SWF version that allows the LZMA signature
// 'Z'.
TEST(OptimizeCommand, ContainerAndLosslessOptions) {
  test::ScratchDir home;
  test::WriteBytes(home / "new.swf", Movie(3000, 'F', 13));
  const Result byDefault = Kelvara(home.Path(), {"optimize", "new.swf", "-o", "auto.swf", "--json"});
  ASSERT_EQ(byDefault.status, 0) << byDefault.out << byDefault.err;
  EXPECT_EQ(test::ReadFileBytes(home / "auto.swf").at(0), 'Z');
  EXPECT_NE(byDefault.out.find("\"input_kept\":false"), std::string::npos) << byDefault.out;
  const Result zlib = Kelvara(home.Path(), {"optimize", "new.swf", "-o", "zlib.swf", "--container", "zlib",
                                            "--lossless", "--log", "lossless.html"});
  ASSERT_EQ(zlib.status, 0) << zlib.out << zlib.err;
  EXPECT_EQ(test::ReadFileBytes(home / "zlib.swf").at(0), 'C');
  EXPECT_NE(ReadText(home / "lossless.html").find("Mode: lossless"), std::string::npos);
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "new.swf", "--container", "xz"}).status, 2);
  // Two options that ask for different containers are a usage error; neither silently wins.
  EXPECT_EQ(Kelvara(home.Path(), {"optimize", "new.swf", "--container", "zlib", "--lzma"}).status, 2);
  // Written again, the optimized movie cannot shrink: the row says the input was kept.
  const Result again = Kelvara(home.Path(), {"optimize", "auto.swf", "-o", "again.swf"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("input kept"), std::string::npos) << again.out;
  EXPECT_EQ(test::ReadFileBytes(home / "again.swf"), test::ReadFileBytes(home / "auto.swf"));
}

// Gives one --lzma run a movie that may use LZMA and one that may not. The version 10 movie falls
// back to zlib without failing, and the log has to say why.
TEST(OptimizeCommand, LzmaAndZopfliOptions) {
  test::ScratchDir home;
  test::WriteBytes(home / "old.swf", Movie(3000, 'F', 10));
  test::WriteBytes(home / "new.swf", Movie(3000, 'F', 13));
  const Result r = Kelvara(home.Path(), {"optimize", "old.swf", "new.swf", "--lzma", "--log", "lzma.html"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFileBytes(home / "old_opt.swf").at(0), 'C');
  EXPECT_EQ(test::ReadFileBytes(home / "new_opt.swf").at(0), 'Z');
  EXPECT_NE(ReadText(home / "lzma.html").find("this movie is version 10"), std::string::npos);
  const Result z = Kelvara(home.Path(), {"optimize", "old.swf", "-o", "zopfli.swf", "--zopfli=5"});
  ASSERT_EQ(z.status, 0) << z.out << z.err;
  const auto zopfli = test::ReadFileBytes(home / "zopfli.swf");
  EXPECT_EQ(zopfli.at(0), 'C');
  // More zopfli effort may gain nothing on so regular a payload, so an equal size passes; a larger
  // one does not. The movie is then read back, as a small file alone proves little.
  EXPECT_LE(zopfli.size(), test::ReadFileBytes(home / "old_opt.swf").size());
  bool ok = false;
  ReadMovie(zopfli, nullptr, &ok);
  EXPECT_TRUE(ok);
}

// Sends a real SIGINT to a run in progress. The run must end by itself, print its summary, close
// its log and leave no partial output.
TEST(OptimizeCommand, InterruptStopsAfterTheCurrentStepAndPrintsTheSummary) {
  test::ScratchDir home;
  std::filesystem::create_directory(home / "in");
  // Thirty movies of this size with one job and zopfli keep the run busy well past its first
  // result, so the signal finds files that have not started.
  const Bytes big = Movie(300'000);
  for (int i = 0; i < 30; ++i) test::WriteBytes(home / "in" / ("m" + std::to_string(100 + i) + ".swf"), big);
  // exec makes the shell turn into the binary, so the pid that fork returns is the binary's own.
  // Without it the signal would go to the shell and the run might not see it.
  const std::string cmd =
      "cd " + Quote(home.Path().string()) + " && exec " + Quote(KELVARA_BINARY) +
      " optimize in --jobs 1 --zopfli=1 --log run.html >stdout.txt 2>stderr.txt </dev/null";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    // Reached only if the shell cannot be started. _exit ends the child at once, so it does not go
    // on as a second copy of the test program.
    _exit(127);
  }
  // Wait until the first result is out, then interrupt.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The progress goes to a file that is read again every 20 ms. The deadline keeps a run that
  // prints nothing from hanging the test; the signal is then sent anyway and the checks below
  // report the trouble.
  while (ReadText(home / "stdout.txt").find("[1/30]") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGINT);
  int raw = 0;
  waitpid(pid, &raw, 0);
  // A process killed by the signal would not count as exited, so this shows that the run caught
  // it. The status is the shell's convention of 128 plus the signal number, 128 + 2 = 130.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  const std::string out = ReadText(home / "stdout.txt");
  EXPECT_NE(out.find("; cancelled"), std::string::npos) << out;
  EXPECT_NE(out.find("not started"), std::string::npos) << out;
  EXPECT_EQ(TempLeftovers(home.Path()), std::vector<std::string>{});
  // Every output left is whole.
  for (const auto& e : std::filesystem::directory_iterator(home / "in")) {
    // The outputs lie beside their inputs here, so the names without "_opt" are the sources and
    // are passed over.
    if (e.path().filename().string().find("_opt") == std::string::npos) continue;
    bool ok = false;
    ReadMovie(test::ReadFileBytes(e.path()), nullptr, &ok);
    EXPECT_TRUE(ok) << e.path();
  }
  // The log is closed whole; whether a file was cut between its steps depends on
  // when the signal came (the run's tests check that line).
  const std::string log = ReadText(home / "run.html");
  EXPECT_NE(log.find("All optimization tasks were completed."), std::string::npos);
  EXPECT_TRUE(log.ends_with(kRunLogTail));
}

// --- Archives: shards through GNU parallel, kills and resumes --------------

// A few small movies of the corpus in a tree of two folders, and one movie
// that fails to load, so that a failure is merged too.
std::vector<std::string> CorpusTree(const std::filesystem::path& root, size_t count, bool withBroken) {
  // Returns the names relative to root in the order the corpus lists them, the broken movie last.
  // A corpus with too few small movies gives a shorter list, so the caller has to check the size.
  std::vector<std::string> names;
  for (const auto& p : test::CorpusFiles("real")) {
    std::error_code ec;
    if (names.size() == count) break;
    if (p.extension() != ".swf" || std::filesystem::file_size(p, ec) > 6000 || ec) continue;
    // The movies go by turns to tree/a and tree/b, an even index to a, so both folders are filled
    // once two are found.
    const std::string name = std::string(names.size() % 2 ? "tree/b/" : "tree/a/") + p.filename().string();
    std::filesystem::create_directories((root / name).parent_path());
    // copy_file throws when the target exists, so two corpus movies with one name in the same
    // folder stop the test instead of silently leaving one movie fewer.
    std::filesystem::copy_file(p, root / name);
    names.push_back(name);
  }
  if (withBroken) {
    test::WriteBytes(root / "tree/b/broken.swf", test::BytesOf("CWS\x08\x40\x00\x00\x00 not zlib at all"));
    names.push_back("tree/b/broken.swf");
  }
  return names;
}

// Parses text with one JSON value per line, as both --json output and manifests have it. Blank
// lines are skipped; a line cut short makes parse throw, so callers also learn whether each line
// is whole.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Every file below `root` but the records beside the outputs, by path below it.
std::map<std::string, Bytes> Outputs(const std::filesystem::path& root) {
  // Keys are relative to root, so the maps of two folders with different names can be compared
  // directly, names and bytes at once. Temporary files are included, since their extension is not
  // ".kvrec".
  std::map<std::string, Bytes> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() != ".kvrec")
      out[e.path().lexically_relative(root).string()] = test::ReadFileBytes(e.path());
  return out;
}

struct ManifestCount {
  std::map<std::string, int> fresh;  // written records not taken from an earlier run, per input
};

// Counts the real work per input over all the runs that added to a manifest. A movie that a later
// run only found finished has done_earlier set and is left out, so a count of 2 means it was
// optimized twice.
ManifestCount CountRecords(const std::string& manifest) {
  ManifestCount c;
  for (const auto& j : JsonLines(manifest))
    if (j["type"] == "file" && j["status"] == "written" && !j.value("done_earlier", false))
      ++c.fresh[j["name"]];
  return c;
}

bool HasParallel() {
  return std::system("parallel --version >/dev/null 2>&1") == 0;
}

// Does the same archive twice, in one process and as two shards with a process per movie, and
// requires equal bytes and equal totals. It needs the corpus and GNU parallel, and is skipped
// without them.
TEST(OptimizeCommand, ShardsThroughParallelGiveTheBytesAndTotalsOfOneRun) {
  if (test::CorpusRoot().empty()) GTEST_SKIP() << "corpus not found";
  if (!HasParallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
  test::ScratchDir home;
  const auto names = CorpusTree(home.Path(), 6, true);
  // Six corpus movies and the broken one. A smaller corpus stops the test here, before the counts
  // below mislead.
  ASSERT_EQ(names.size(), 7u);

  const Result one = Kelvara(home.Path(), {"optimize", "tree", "--out-dir", "one", "--keep-tree", "--json",
                                           "--jobs", "2", "--log", "/dev/null"});
  EXPECT_EQ(one.status, 1) << one.err;  // the broken movie
  const nlohmann::json oneRun = JsonLines(one.out).back();

  // Two shards, each a disjoint part; together every movie.
  std::vector<std::string> all, parts;
  for (const auto& shard : {"0/2", "1/2"}) {
    const Result list = Kelvara(home.Path(), {"optimize", "--list", "tree", "--shard", shard});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) parts.push_back(line);
  }
  all = names;
  std::sort(all.begin(), all.end());
  // Both lists are sorted because the shards split the names in an order of their own. Equality
  // then shows two things: a movie in both shards would appear twice, and one in neither would be
  // absent.
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts, all);

  const std::string k = Quote(KELVARA_BINARY);
  // The outer shell fills in $s, and parallel replaces {} with each listed name. The redirection
  // is quoted so that it reaches the command of each job; unquoted, it would silence parallel
  // itself. Two processes at a time add lines to the same shard manifest.
  const std::string script = "cd " + Quote(home.Path().string()) +
                             " && export HOME=" + Quote(home.Path().string()) + " && for s in 0 1; do " + k +
                             " optimize --list tree --shard $s/2 | parallel -j 2 " + k +
                             " optimize {} --out-dir par --keep-tree --jobs 1 --log /dev/null"
                             " --manifest m$s.jsonl '>/dev/null 2>&1'; done";
  // The status is not checked, since the broken movie makes its job fail by design. The merged
  // report below is what judges the outcome.
  std::system(script.c_str());
  const Result merged =
      Kelvara(home.Path(), {"report", "m0.jsonl", "m1.jsonl", "--json", "--log", "merged.html"});
  EXPECT_EQ(merged.status, 1) << merged.err;  // the broken movie is listed
  EXPECT_EQ(merged.err, "");
  const auto records = JsonLines(merged.out);
  // The report prints the failed file and the run's totals; the six written movies are counted in
  // the totals without a record of their own.
  ASSERT_EQ(records.size(), 2u) << merged.out;
  EXPECT_EQ(records[0]["name"], "tree/b/broken.swf");
  EXPECT_EQ(records[0]["status"], "failed");
  const nlohmann::json& run = records[1];
  for (const char* key : {"files_written", "files_failed", "input_bytes", "output_bytes", "categories_before",
                          "categories_after", "last_failure_code"})
    EXPECT_EQ(run[key], oneRun[key]) << key;
  // The average is a floating-point value that may be summed in another order when the records are
  // merged, so it gets a tolerance where the whole-number totals must match exactly.
  EXPECT_NEAR(run["average_saving_percent"].get<double>(), oneRun["average_saving_percent"].get<double>(),
              1e-9);
  // Each movie had its own process, so seven movies make seven runs.
  EXPECT_EQ(run["runs"], names.size());

  const auto a = Outputs(home / "one"), b = Outputs(home / "par");
  EXPECT_EQ(a.size(), names.size() - 1);
  EXPECT_TRUE(a == b) << "the outputs differ";
  const std::string log = ReadText(home / "merged.html");
  EXPECT_TRUE(log.starts_with(kRunLogHead));
  EXPECT_TRUE(log.ends_with(kRunLogTail));
  // The number before "/7]" is left open because it depends on the order in which the parallel
  // jobs wrote their records.
  EXPECT_NE(log.find("/7] tree/b/broken.swf  FAILED (error 117)"), std::string::npos) << log;
}

// Runs `optimize` in the background as a user's shell would; SIGKILL once it
// has printed `records` file records (0: at once).
void KillAfter(const std::filesystem::path& home, const std::vector<std::string>& args, size_t records) {
  // As in the interrupt test, exec lets the signal reach the binary itself. HOME is set for that
  // command alone, so the run stays inside the scratch folder.
  std::string cmd =
      "cd " + Quote(home.string()) + " && HOME=" + Quote(home.string()) + " exec " + Quote(KELVARA_BINARY);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >killed.txt 2>/dev/null </dev/null";
  const pid_t pid = fork();
  // A fatal assertion in a helper returns from the helper only; the calling test carries on and is
  // marked as failed.
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Counts line breaks rather than lines, so a record that is still being written does not count
  // yet.
  auto lines = [&] {
    const std::string out = ReadText(home / "killed.txt");
    return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  };
  // With records at 0 the loop is skipped and the kill may come even before the binary has
  // started. The short pause of 2 ms makes the kill land soon after the wanted record, inside the
  // next file.
  while (records > 0 && lines() < records && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGKILL);
  int raw = 0;
  // Waits until the process is really gone, so that the resumed run does not share its files with
  // a dying one. The status is ignored, because a fast run may have finished before the kill.
  waitpid(pid, &raw, 0);
}

// A run killed at any moment and started again with --skip-existing ends with
// every output whole and the same as an uninterrupted run's, no movie done
// twice, and a manifest that merges cleanly.
TEST(OptimizeCommand, KilledRunsResumeWithSkipExisting) {
  test::ScratchDir home;
  std::filesystem::create_directories(home / "tree" / "a");
  // Big enough that a file takes a while, so a kill lands inside the run.
  for (int i = 0; i < 5; ++i)
    test::WriteBytes(home / "tree" / "a" / ("m" + std::to_string(i) + ".swf"), Movie(50'000 + 1000 * i));
  // One job makes the files finish one after another, so the number of printed records tells where
  // the kill fell. The clean, the killed and the resumed run share these options, as a finished
  // output counts only for the same work.
  const std::vector<std::string> base = {"optimize",    "tree",      "--out-dir", "out",
                                         "--keep-tree", "--jobs",    "1",         "--zopfli=1",
                                         "--log",       "/dev/null", "--json",    "--skip-existing"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const Result clean = Kelvara(home.Path(), with({"--manifest", "clean.jsonl"}));
  ASSERT_EQ(clean.status, 0) << clean.err;
  // The clean result is moved away so that the later runs can write to the same "out" path from
  // nothing.
  std::filesystem::rename(home / "out", home / "clean");
  const auto expected = Outputs(home / "clean");

  struct Moment {
    const char* name;
    size_t records;  // file records printed before the kill
  };
  const Moment moments[] = {
      {"before the first output", 0},
      {"after the first file, inside the second", 1},
      {"after three files", 3},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.name);
    // Output and manifest are both cleared between moments; finished files from the round before
    // would otherwise be taken as done and leave nothing to resume.
    std::filesystem::remove_all(home / "out");
    std::filesystem::remove(home / "m.jsonl");
    KillAfter(home.Path(), with({"--manifest", "m.jsonl"}), m.records);
    const Result resumed = Kelvara(home.Path(), with({"--manifest", "m.jsonl"}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const auto lines = JsonLines(resumed.out);
    // Five file records and the run's own record, whether a movie was done now or earlier.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back()["files_done_earlier"].get<int>() + lines.back()["files_written"].get<int>(), 5);
    // A record that was printed before the kill is a promise: its output and proof must already be
    // in place, so the resumed run has to accept at least that many files.
    EXPECT_GE(lines.back()["files_done_earlier"].get<size_t>(), m.records);

    // Whole outputs, the bytes of the clean run; a killed write leaves at most
    // its temporary file, which no later run takes.
    auto outputs = Outputs(home / "out");
    std::erase_if(outputs, [](const auto& o) { return o.first.find(".kvtmp") != std::string::npos; });
    EXPECT_TRUE(outputs == expected);
    for (const auto& [name, bytes] : outputs) {
      bool ok = false;
      ReadMovie(bytes, nullptr, &ok);
      EXPECT_TRUE(ok) << name;
    }
    // One fresh record per movie: none done twice.
    ManifestCount counts = CountRecords(ReadText(home / "m.jsonl"));
    // The manifest holds the lines of the killed and of the resumed run together, so these counts
    // span both.
    EXPECT_EQ(counts.fresh.size(), 5u);
    for (const auto& [name, n] : counts.fresh) EXPECT_EQ(n, 1) << name;
    const Result merged = Kelvara(home.Path(), {"report", "m.jsonl", "--json"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    const nlohmann::json run = JsonLines(merged.out).back();
    EXPECT_EQ(run["files_written"], 5);
    EXPECT_EQ(run["output_bytes"], JsonLines(clean.out).back()["output_bytes"]);
  }
}

// What a kill can leave beside one output, built by hand so that each state is
// certain; the rerun keeps only an output proven by its record.
TEST(OptimizeCommand, SkipExistingRedoesWhatItCannotProve) {
  // One clean run supplies a good output and its record. Each state is then made from that pair,
  // and the rerun's answer is compared with keptAsDone.
  test::ScratchDir home;
  std::filesystem::create_directories(home / "tree");
  test::WriteBytes(home / "tree" / "a.swf", Movie(2000));
  const std::vector<std::string> run = {"optimize",        "tree",       "--out-dir", "out",
                                        "--keep-tree",     "--log",      "/dev/null", "--json",
                                        "--skip-existing", "--manifest", "m.jsonl"};
  ASSERT_EQ(Kelvara(home.Path(), run).status, 0);
  const auto out = home / "out" / "tree" / "a_opt.swf";
  const Bytes good = test::ReadFileBytes(out);
  const std::string record = ReadText(home / "out" / "tree" / "a_opt.swf.kvrec");

  struct State {
    const char* name;
    std::function<void()> make;
    bool keptAsDone;
  };
  // The first two states leave the pair intact and must be kept. In the others one half is
  // missing, cut short or does not match. The changed output is itself a readable movie, so being
  // readable is no proof.
  const State states[] = {
      {"output and record in place (killed before the manifest line)", [] {}, true},
      {"a temporary file of the output left by the kill",
       [&] {
         // The loop does not remove this file, so a state set up after it must also come out right
         // with it present.
         test::WriteBytes(home / "out" / "tree" / "a_opt.swf.kvtmp-99-0000abcd", {'F', 'W'});
       },
       true},
      {"output without its record (killed before the record)",
       [&] { std::filesystem::remove(home / "out" / "tree" / "a_opt.swf.kvrec"); }, false},
      {"record without its output", [&] { std::filesystem::remove(out); }, false},
      {"an output changed since", [&] { test::WriteBytes(out, Movie(100)); }, false},
      {"a record cut short",
       [&] {
         // The two characters open a JSON object and a string and close neither, so the record
         // cannot be parsed and must count as no proof.
         test::WriteBytes(home / "out" / "tree" / "a_opt.swf.kvrec", {'{', '"'});
       },
       false},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.name);
    // Puts back the good pair first, so that each state differs from it in its own way and does
    // not inherit the damage of the one before.
    test::WriteBytes(out, good);
    test::WriteBytes(home / "out" / "tree" / "a_opt.swf.kvrec", test::BytesOf(record));
    s.make();
    const Result r = Kelvara(home.Path(), run);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value("done_earlier", false), s.keptAsDone);
    EXPECT_EQ(lines[1]["files_done_earlier"], s.keptAsDone ? 1 : 0);
    // Holds for kept and redone outputs alike, so doing a movie again must give the same bytes as
    // the first time.
    EXPECT_TRUE(test::ReadFileBytes(out) == good);
    EXPECT_EQ(ReadText(home / "out" / "tree" / "a_opt.swf.kvrec").find(R"("status":"written")") !=
                  std::string::npos,
              true);
  }
  // Every line of the manifest is whole, and its latest record is the movie's result.
  const Result merged = Kelvara(home.Path(), {"report", "m.jsonl", "--json"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  // By now seven runs, the first and one per state, have used this manifest for the same movie,
  // and the report still counts it once.
  EXPECT_EQ(JsonLines(merged.out).back()["files_written"], 1);
  // Other options are other work.
  std::vector<std::string> lossless = run;
  // Output and record are intact at this point, so only the added option can make the run do the
  // movie again.
  lossless.push_back("--lossless");
  const Result other = Kelvara(home.Path(), lossless);
  EXPECT_FALSE(JsonLines(other.out)[0].value("done_earlier", false));
}

TEST(OptimizeCommand, ListsForParallelAndRefusesBadArchiveOptions) {
  test::ScratchDir home;
  std::filesystem::create_directories(home / "tree");
  test::WriteBytes(home / "tree" / "a.swf", Movie());
  test::WriteBytes(home / "tree" / "new\nline.swf", Movie());
  Result r = Kelvara(home.Path(), {"optimize", "--list", "--null", "tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The length is passed by hand because the text holds NUL bytes, at which a plain C string would
  // end. "tree/a.swf" and its NUL are 11 bytes, the second name and its NUL 18, together 29.
  EXPECT_EQ(r.out, std::string_literals::operator""s("tree/a.swf\0tree/new\nline.swf\0", 29));
  // In a list with one name to a line, this name would be read as two files, so the command
  // refuses it and points to --null.
  r = Kelvara(home.Path(), {"optimize", "--list", "tree"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("new\nline.swf: the name holds a line break; list with --list --null"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(home / "tree" / "a_opt.swf")) << "--list optimizes nothing";

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  };
  // Each option is wrong by itself or lacks its partner. K counts from 0, so 3/2 is out of range,
  // and 0/0 is refused for its N. The manifest's missing folder is reported and not created.
  const Bad bad[] = {
      {{"--shard", "3/2"}, "--shard 3/2: K must be less than N"},
      {{"--shard", "0/0"}, "--shard 0/0: N, the number of shards, must be at least 1"},
      {{"--shard", "a/b"}, "--shard takes K/N, two whole numbers"},
      {{"--keep-tree"}, "--keep-tree places results below --out-dir; give one"},
      {{"--null"}, "--null ends the names that --list prints"},
      {{"--manifest", "no/such/folder/m.jsonl"}, "cannot open the manifest no/such/folder/m.jsonl"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.message);
    std::vector<std::string> args = {"optimize", "tree/a.swf"};
    // The options are added to a command that names a valid movie, so the refusal can come only
    // from them.
    args.insert(args.end(), b.args.begin(), b.args.end());
    r = Kelvara(home.Path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
  // An absolute name has no place in a tree below the output folder, so it is refused even though
  // this file does lie inside the current folder.
  r = Kelvara(home.Path(),
              {"optimize", (home / "tree" / "a.swf").string(), "--out-dir", "out", "--keep-tree"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--keep-tree needs movies named by a path inside the current folder"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kv
