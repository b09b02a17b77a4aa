// Digests, shards, records beside outputs and manifests of runs over archives.
#include "cli/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "analysis/scratch_dir.h"
#include "support/corpus.h"
#include "texts/program_version.h"

namespace kv {
namespace {

std::string ReadText(const std::filesystem::path& p) {
  const auto b = test::ReadFileBytes(p);
  return {b.begin(), b.end()};
}

void WriteText(const std::filesystem::path& p, std::string_view text) {
  test::WriteBytes(p, test::BytesOf(text));
}

TEST(Archive, Sha256OfBytesAndFiles) {
  // FIPS 180-2, appendix B.1.
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::ScratchDir dir;
  // Longer than one read, so the digest spans chunks.
  std::vector<uint8_t> big(200000);
  // The cast keeps the low 8 bits: i = 37 gives 259, stored as 3.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  test::WriteBytes(dir / "big", big);
  EXPECT_EQ(Sha256OfFile(dir / "big"), Sha256Hex(big));
  // A file that cannot be read gives an empty digest instead of an error; DoneEarlier is tested
  // below with that same empty string as its input digest.
  EXPECT_EQ(Sha256OfFile(dir / "missing"), "");
}

TEST(Archive, OptionsDigestFollowsEveryLine) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const Lines base = {{"Pictures", "true"}, {"JpegQuality", "80"}};
  // The right side digests a copy, so equal content has to give an equal digest wherever the
  // strings are stored.
  EXPECT_EQ(OptionsDigest(base), OptionsDigest(Lines(base)));
  EXPECT_NE(OptionsDigest(base), OptionsDigest(Lines{{"Pictures", "true"}, {"JpegQuality", "81"}}));
  EXPECT_NE(OptionsDigest(base), OptionsDigest(Lines{{"Pictures", "false"}, {"JpegQuality", "80"}}));
  // "a=b" + "c=" is not "a=" + "b=c": each line is ended.
  EXPECT_NE(OptionsDigest(Lines{{"a", "b"}, {"c", ""}}), OptionsDigest(Lines{{"a", ""}, {"b", "c"}}));
}

TEST(Archive, ShardArguments) {
  // index and count are compared only in rows with ok set, message only in the others.
  struct Case {
    const char* text;
    bool ok;
    uint32_t index;
    uint32_t count;
    const char* message;  // part of the error
  };
  // K counts from 0, so "6/7" names the last of seven shards and "2/2" is one past the end. In
  // "0/0" K is not less than N either, yet the message expected is the one about N. A sign, a
  // space, a missing number or a third part all fail as not being two whole numbers.
  const Case cases[] = {
      {"0/1", true, 0, 1, ""},
      {"1/2", true, 1, 2, ""},
      {"6/7", true, 6, 7, ""},
      {"3/2", false, 0, 0, "K must be less than N (the shards of 2 are 0 to 1)"},
      {"2/2", false, 0, 0, "K must be less than N"},
      {"0/0", false, 0, 0, "N, the number of shards, must be at least 1"},
      {"a/b", false, 0, 0, "takes K/N, two whole numbers"},
      {"1", false, 0, 0, "takes K/N"},
      {"-1/2", false, 0, 0, "takes K/N"},
      {"1/2/3", false, 0, 0, "takes K/N"},
      {"/2", false, 0, 0, "takes K/N"},
      {"1/ 2", false, 0, 0, "takes K/N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto shard = ParseShard(c.text, error);
    // An ASSERT, because the lines below dereference shard when the row is ok.
    ASSERT_EQ(shard.has_value(), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(shard->index, c.index);
      EXPECT_EQ(shard->count, c.count);
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      // The error also has to quote the argument as it was typed.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

// Every name in exactly one shard, each shard taking a fair part, the same
// partition whatever the order of the list.
TEST(Archive, ShardsPartitionTheNamesInAnyOrder) {
  // The running number is part of each name, so the 700 names are distinct and the set sizes below
  // can be added up against names.size().
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i)
    names.push_back("games/" + std::to_string(i % 13) + "/movie" + std::to_string(i) + ".swf");
  std::vector<std::string> shuffled = names;
  // The fixed seed gives the same shuffled order on each run with the same standard library, so a
  // failure can be repeated.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const uint32_t n : {1u, 2u, 7u}) {
    SCOPED_TRACE(n);
    std::vector<std::set<std::string>> parts(n), again(n);
    // The result of ShardOf is used as an index into n sets, so it has to stay below n.
    for (const auto& name : names) parts[ShardOf(name, n)].insert(name);
    for (const auto& name : shuffled) again[ShardOf(name, n)].insert(name);
    EXPECT_EQ(parts, again);
    size_t total = 0;
    for (const auto& p : parts) {
      total += p.size();
      // For n = 7 this is 700 / 7 / 2 = 50: a shard must hold more than half of its even part of
      // 100 names.
      EXPECT_GT(p.size(), names.size() / n / 2);  // no shard starved
    }
    EXPECT_EQ(total, names.size());  // sets: nothing in two shards
  }
  // Stable across builds and machines: the first 8 bytes of SHA-256, big-endian,
  // modulo N (SHA-256 of "abc" starts ba7816bf8f01cfea).
  EXPECT_EQ(ShardOf("abc", 7), 2u);
  // The remainder by 16 is the last hex digit of those 8 bytes, a, which is 10. Changing how names
  // map to shards would make machines on different builds disagree about who takes which file.
  EXPECT_EQ(ShardOf("abc", 16), 10u);
  EXPECT_EQ(ShardOf("abc", 1000), 74u);
}

TEST(Archive, InputNames) {
  // The leading "./" and the doubled slash go, and below the trailing slash too, so different
  // spellings of one path share one name in the records.
  EXPECT_EQ(InputName("./tree//a/b.swf"), "tree/a/b.swf");
  EXPECT_EQ(InputName("tree/"), "tree");
  // An inside name is relative, not empty and does not climb out through "..".
  EXPECT_TRUE(IsInsideName("tree/a/b.swf"));
  EXPECT_FALSE(IsInsideName("/srv/tree/a.swf"));
  EXPECT_FALSE(IsInsideName("../tree/a.swf"));
  EXPECT_FALSE(IsInsideName(""));
}

// The smallest file record these tests need. It carries the running program's version, which
// ReadManifest and DoneEarlier both compare; tests of another version overwrite that field.
nlohmann::json FileRecordOf(const std::string& name, const std::string& status, const std::string& finished) {
  return {{"type", "file"},
          {"name", name},
          {"status", status},
          {"version", std::string(ProgramVersion())},
          {"finished", finished}};
}

TEST(Archive, ManifestLinesReadBack) {
  test::ScratchDir dir;
  const auto path = dir / "m.jsonl";
  {
    // The block ends the Manifest's life before the file is read back as text.
    std::string error;
    auto m = Manifest::Open(path, error);
    ASSERT_TRUE(m) << error;
    ASSERT_TRUE(m->Append(FileRecordOf("a.swf", "written", "2026-01-01T00:00:00.000000Z"), error));
    ASSERT_TRUE(m->Append(FileRecordOf("b.swf", "failed", "2026-01-01T00:00:01.000000Z"), error));
  }
  // A writer killed in the middle of a line.
  const std::string whole = ReadText(path);
  // The added text stops inside a string and has no newline. It is the third line, hence the ":3:"
  // expected in the warning.
  WriteText(path, whole + R"({"type":"file","name":"c.sw)");
  ManifestContents read;
  ReadManifest(path, read);
  EXPECT_EQ(read.error, "");
  // The two whole records survive, and the cut line costs a warning, not an error.
  ASSERT_EQ(read.latest.size(), 2u);
  ASSERT_EQ(read.warnings.size(), 1u);
  EXPECT_NE(read.warnings[0].find("m.jsonl:3: the last line is cut short"), std::string::npos)
      << read.warnings[0];

  // The next writer ends the cut line first: its record is not lost.
  {
    std::string error;
    auto m = Manifest::Open(path, error);
    ASSERT_TRUE(m) << error;
    ASSERT_TRUE(m->Append(FileRecordOf("c.swf", "written", "2026-01-01T00:00:02.000000Z"), error));
  }
  ManifestContents again;
  ReadManifest(path, again);
  ASSERT_EQ(again.latest.size(), 3u);
  ASSERT_EQ(again.warnings.size(), 1u);
  EXPECT_NE(again.warnings[0].find("m.jsonl:3: not a JSON record"), std::string::npos) << again.warnings[0];
  EXPECT_TRUE(again.latest.contains("c.swf"));
}

TEST(Archive, ManifestsOfAnotherVersionOrOddRecords) {
  test::ScratchDir dir;
  nlohmann::json old = FileRecordOf("a.swf", "written", "");
  // Only the version differs from a usable record, and that alone sets error, which names the line
  // and both versions.
  old["version"] = "1.9.0";
  WriteText(dir / "old.jsonl", old.dump() + "\n");
  ManifestContents read;
  ReadManifest(dir / "old.jsonl", read);
  EXPECT_NE(read.error.find("old.jsonl:1: written by kelvara 1.9.0, and this is kelvara " +
                            std::string(ProgramVersion())),
            std::string::npos)
      << read.error;
  // A field of the wrong kind would stop the report; the record is skipped instead.
  nlohmann::json odd = FileRecordOf("b.swf", "written", "");
  // A string where a number belongs. The line is still valid JSON, so this reaches the check of
  // the fields and not the one for unparsable lines.
  odd["original_size"] = "many";
  WriteText(dir / "odd.jsonl", odd.dump() + "\n" + FileRecordOf("c.swf", "written", "").dump() + "\n");
  ManifestContents oddRead;
  ReadManifest(dir / "odd.jsonl", oddRead);
  EXPECT_EQ(oddRead.error, "");
  EXPECT_EQ(oddRead.latest.size(), 1u);
  ASSERT_EQ(oddRead.warnings.size(), 1u);
  EXPECT_NE(oddRead.warnings[0].find("odd.jsonl:1: a file record with a field of the wrong kind"),
            std::string::npos);

  ManifestContents missing;
  // A manifest that cannot be read sets error, while a damaged line inside a readable one only
  // adds a warning.
  ReadManifest(dir / "none.jsonl", missing);
  EXPECT_NE(missing.error.find("none.jsonl: cannot read"), std::string::npos);
}

TEST(Archive, LatestRecordPerInputInPathOrder) {
  test::ScratchDir dir;
  auto write = [&](const char* file, const std::vector<nlohmann::json>& lines) {
    std::string text;
    for (const auto& j : lines) text += j.dump() + "\n";
    WriteText(dir / file, text);
  };
  write("one.jsonl", {FileRecordOf("b/x.swf", "failed", "2026-01-01T00:00:05.000000Z"),
                      FileRecordOf("a.swf", "written", "2026-01-01T00:00:01.000000Z"),
                      FileRecordOf("b/x.swf", "written", "2026-01-01T00:00:09.000000Z")});
  write("two.jsonl", {FileRecordOf("a-b.swf", "written", "2026-01-01T00:00:02.000000Z"),
                      // Earlier than what the first manifest holds: not taken.
                      FileRecordOf("b/x.swf", "failed", "2026-01-01T00:00:07.000000Z"),
                      // Same time: the later line wins.
                      FileRecordOf("a.swf", "failed", "2026-01-01T00:00:01.000000Z")});
  ManifestContents read;
  // Both manifests are read into the same ManifestContents, so the second read merges with what
  // the first one left there.
  ReadManifest(dir / "one.jsonl", read);
  ReadManifest(dir / "two.jsonl", read);
  // b/x.swf has records at seconds 5, 9 and 7, and the one at 9, "written", stays. a.swf has two
  // at second 1, and the one read last, "failed", replaces the other.
  std::vector<std::pair<std::string, std::string>> latest;
  for (const auto& [name, l] : read.latest)
    latest.emplace_back(name, nlohmann::json::parse(l.line)["status"].get<std::string>());
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a-b.swf", "written"}, {"a.swf", "failed"}, {"b/x.swf", "written"}};
  EXPECT_EQ(latest, want);
  // Element by element, as a folder search visits them: folder "a" before "a-b.swf".
  EXPECT_TRUE(PathOrder()("a/z.swf", "a-b.swf"));
  // As plain strings "a-b.swf" would come before "a/z.swf", because '-' (0x2D) is lower than '/'
  // (0x2F). A folder also sorts before what it contains.
  EXPECT_TRUE(PathOrder()("a", "a/b"));
  EXPECT_FALSE(PathOrder()("b", "a/b"));
}

// The states a killed run can leave beside an output, and whether a later
// run may keep the output.
TEST(Archive, DoneEarlierOnlyForAnIntactOutputOfTheSameWork) {
  // The steps build on each other: each refusal after the accepted state changes one thing, and
  // what it changed is put back before a later step relies on it.
  test::ScratchDir dir;
  const auto out = dir / "a_opt.swf";
  const std::vector<uint8_t> bytes = test::BytesOf("FWS optimized bytes");
  // These two digests are made up, as they are only compared with the strings in the record.
  // output_sha256 has to be the real one, because it is checked against the output on disk.
  const std::string inputSha = std::string(64, '1');
  const std::string digest = std::string(64, '2');
  nlohmann::json record = FileRecordOf("a.swf", "written", "2026-01-01T00:00:00.000000Z");
  record["input_sha256"] = inputSha;
  record["options_digest"] = digest;
  record["output_sha256"] = Sha256Hex(bytes);

  EXPECT_FALSE(DoneEarlier(out, inputSha, digest)) << "nothing written";
  test::WriteBytes(out, bytes);
  EXPECT_FALSE(DoneEarlier(out, inputSha, digest)) << "output without its record";
  std::string error;
  ASSERT_TRUE(WriteSidecar(out, record, error)) << error;
  // The suffix goes after the whole file name, extension included.
  EXPECT_EQ(SidecarPath(out), dir / "a_opt.swf.kvrec");
  ASSERT_TRUE(DoneEarlier(out, inputSha, digest));
  // On success the stored record itself is returned, not just a yes.
  EXPECT_EQ((*DoneEarlier(out, inputSha, digest))["name"], "a.swf");
  EXPECT_FALSE(DoneEarlier(out, std::string(64, '3'), digest)) << "another input";
  EXPECT_FALSE(DoneEarlier(out, inputSha, std::string(64, '3'))) << "other options";
  EXPECT_FALSE(DoneEarlier(out, "", digest)) << "an input that cannot be read";
  // One letter differs and the length is the same, so comparing sizes would not notice the change.
  test::WriteBytes(out, test::BytesOf("FWS optimized bytez"));
  EXPECT_FALSE(DoneEarlier(out, inputSha, digest)) << "output changed since";
  // The right bytes go back first, so that the version is the only reason left to refuse.
  test::WriteBytes(out, bytes);
  record["version"] = "1.9.0";
  ASSERT_TRUE(WriteSidecar(out, record, error));
  EXPECT_FALSE(DoneEarlier(out, inputSha, digest)) << "another version";
  // The record stops inside a string; it has to count as no record instead of throwing out of
  // DoneEarlier.
  WriteText(SidecarPath(out), R"({"type":"file","status":"writ)");
  EXPECT_FALSE(DoneEarlier(out, inputSha, digest)) << "a cut record";
  std::filesystem::remove(out);
  // With the version right again and the record whole, the removed output is the only thing
  // missing.
  record["version"] = std::string(ProgramVersion());
  ASSERT_TRUE(WriteSidecar(out, record, error));
  EXPECT_FALSE(DoneEarlier(out, inputSha, digest)) << "record without its output";
}

}  // namespace
}  // namespace kv
