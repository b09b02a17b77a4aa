// Input recognition, projector extraction, frame rectangles and output names.
#include "analysis/movie_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/scratch_dir.h"
#include "support/corpus.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::BytesOf;
using test::ScratchDir;
using test::WriteBytes;

// A projector: some player bytes, the movie, then magic and the given length.
std::vector<uint8_t> Projector(const std::vector<uint8_t>& player, const std::vector<uint8_t>& movie,
                               uint32_t length) {
  std::vector<uint8_t> out = player;
  out.insert(out.end(), movie.begin(), movie.end());
  // Both values go out low byte first, so a length of 5 becomes 05 00 00 00. The eight bytes must
  // stay last in the file, magic before length, because that is where the trailer is looked for.
  for (const uint32_t v : {kProjectorMagic, length})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}
// The well-formed case: the length is exactly that of the movie, so counting back from the trailer
// lands on the movie's first byte. Tests of damaged trailers call the three-argument form instead.
std::vector<uint8_t> Projector(const std::vector<uint8_t>& player, const std::vector<uint8_t>& movie) {
  return Projector(player, movie, static_cast<uint32_t>(movie.size()));
}

// Player-like bytes that contain a signature and a stray trailer magic, so that
// only the real trailer at the end can be what the extraction follows.
std::vector<uint8_t> PlayerBytes() {
  std::vector<uint8_t> p = BytesOf("MZ\x90\x00 player FWS CWS ");
  for (int i = 0; i < 300; ++i) p.push_back(static_cast<uint8_t>(i * 7));
  // The stray magic is followed by the length 0x7FFFFFFF, low byte first. Code that stopped at the
  // first magic it met would get a length reaching far before the file and fail the extraction
  // tests.
  for (const uint8_t b : {0x56, 0x34, 0x12, 0xFA, 0xFF, 0xFF, 0xFF, 0x7F}) p.push_back(b);
  return p;
}

// Returns an empty path when there is no corpus folder, which the caller takes as the sign to
// skip. Joining first would give a non-empty relative path and hide that.
fs::path CorpusMovie(const char* relative) {
  const fs::path root = test::CorpusRoot();
  return root.empty() ? fs::path() : root / relative;
}

TEST(MovieFiles, SignatureAndTrailerTests) {
  ScratchDir dir;
  // An empty path means the folder could not be made; the names below would then resolve against
  // the working directory, so the test stops here.
  ASSERT_FALSE(dir.Path().empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool swf;
    bool projector;
  };
  // Both answers come from the bytes, whatever the name. The signature is three upper-case letters
  // at the start, and three bytes are enough. The trailer is the last eight bytes: seven fail,
  // while eight with a zero length pass. The two tests are independent, so a movie with a trailer
  // behind it, as in the last row, is both.
  const std::vector<Case> cases = {
      {"plain.swf", BytesOf("FWS\x06rest"), true, false},
      {"packed.swf", BytesOf("CWS\x0a"), true, false},
      {"exact3.swf", BytesOf("FWS"), true, false},
      {"lower.swf", BytesOf("fws\x06rest"), false, false},
      {"lzma.swf", BytesOf("ZWS\x0d rest"), false, false},
      {"two.swf", BytesOf("FW"), false, false},
      {"one.swf", BytesOf("F"), false, false},
      {"empty.swf", {}, false, false},
      {"seven.exe", {0x56, 0x34, 0x12, 0xFA, 0, 0, 0}, false, false},
      {"magic only.exe", {0x56, 0x34, 0x12, 0xFA, 0, 0, 0, 0}, false, true},
      {"wrong magic.exe", {'M', 'Z', 0x57, 0x34, 0x12, 0xFA, 0, 0, 0, 0}, false, false},
      {"MOVIE.EXE", Projector(PlayerBytes(), BytesOf("FWS\x06movie")), false, true},
      {"movie-in-front.swf", Projector({}, BytesOf("FWS\x06movie")), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / c.name, c.bytes);
    EXPECT_EQ(IsSwfFile(dir / c.name), c.swf);
    EXPECT_EQ(IsProjectorFile(dir / c.name), c.projector);
  }
  // A path that does not exist and a path that is a folder both answer false instead of throwing.
  for (const fs::path& p : {dir / "missing.swf", dir.Path()}) {
    EXPECT_FALSE(IsSwfFile(p));
    EXPECT_FALSE(IsProjectorFile(p));
  }
}

// Opening a FIFO for reading normally waits until a writer appears, and none ever does here. A
// regression would therefore show as a hanging test rather than a failed expectation.
TEST(MovieFiles, AFifoNamedLikeAMovieIsRefusedWithoutBlocking) {
  ScratchDir dir;
  const fs::path fifo = dir / "pipe.swf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(IsSwfFile(fifo));
  EXPECT_FALSE(IsProjectorFile(fifo));
  FrameRect r;
  EXPECT_FALSE(ReadFrameRect(fifo, r));
}

TEST(MovieFiles, ProjectorOfARealMovieExtractsTheExactMovie) {
  const fs::path source = CorpusMovie("real/gnash/media__green.swf");
  if (source.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  const std::vector<uint8_t> movie = test::ReadFileBytes(source);
  ASSERT_GT(movie.size(), 1000u);

  ScratchDir dir;
  // Spaces and non-ASCII letters in folder and file names, and a folder reached
  // through a symbolic link.
  const fs::path real = dir / "Ordner mit Übung ü";
  fs::create_directories(real);
  fs::create_symlink(real, dir / "link to folder");
  const fs::path projector = dir / "link to folder" / "Мой проектор.EXE";
  WriteBytes(projector, Projector(PlayerBytes(), movie));
  const fs::path copy = dir / "link to folder" / "копия фильма.swf";

  ASSERT_TRUE(IsProjectorFile(projector));
  EXPECT_FALSE(IsSwfFile(projector));
  ASSERT_TRUE(ExtractMovieFromProjector(projector, copy));
  // Written through the link but read back through the real folder, which shows that the copy
  // landed in the link's target under its exact non-ASCII name.
  EXPECT_EQ(test::ReadFileBytes(real / "копия фильма.swf"), movie);
  EXPECT_TRUE(IsSwfFile(copy));

  // An existing, longer destination is truncated to the movie.
  WriteBytes(copy, std::vector<uint8_t>(movie.size() * 2, 0xAB));
  // The old file is twice as long and filled with 0xAB, so a writer that did not truncate would
  // leave a tail and the comparison would fail.
  ASSERT_TRUE(ExtractMovieFromProjector(projector, copy));
  EXPECT_EQ(test::ReadFileBytes(copy), movie);

  // The frame rectangle is read through the projector and from the copy alike.
  FrameRect viaProjector, viaCopy;
  // Coordinates are in twips, 20 to a pixel: 12800 by 9600 is a stage of 640 by 480 pixels.
  ASSERT_TRUE(ReadFrameRect(projector, viaProjector));
  ASSERT_TRUE(ReadFrameRect(copy, viaCopy));
  EXPECT_EQ(viaProjector.xMin, 0);
  EXPECT_EQ(viaProjector.yMin, 0);
  EXPECT_EQ(viaProjector.xMax, 12800);
  EXPECT_EQ(viaProjector.yMax, 9600);
  EXPECT_EQ(viaCopy.xMax, viaProjector.xMax);
  EXPECT_EQ(viaCopy.yMax, viaProjector.yMax);
}

TEST(MovieFiles, DamagedTrailersFailWithoutTouchingTheDestination) {
  ScratchDir dir;
  const std::vector<uint8_t> movie = BytesOf("FWS\x06 a small movie body");
  const std::vector<uint8_t> player = PlayerBytes();
  // The largest length that still fits: everything in front of the trailer. The length is counted
  // back from the start of the trailer, so one more byte would begin before the file.
  const uint32_t before = static_cast<uint32_t>(player.size() + movie.size());
  struct Case {
    const char* name;
    uint32_t length;
  };
  // Lengths that reach before the start of the file.
  for (const Case& c :
       {Case{"one byte before", before + 1}, Case{"far before", 0x7FFFFFFFu}, Case{"largest", 0xFFFFFFFFu}}) {
    SCOPED_TRACE(c.name);
    const fs::path projector = dir / "broken.exe";
    WriteBytes(projector, Projector(player, movie, c.length));
    const fs::path dest = dir / "dest.swf";
    // Each round starts without a destination, so the check below proves that this very call
    // created nothing.
    fs::remove(dest);
    // Recognition looks at the magic alone and still says yes; the length is only checked when the
    // movie is read.
    EXPECT_TRUE(IsProjectorFile(projector));
    EXPECT_FALSE(ExtractMovieFromProjector(projector, dest));
    EXPECT_FALSE(fs::exists(dest));
    std::vector<uint8_t> out;
    EXPECT_FALSE(ReadEmbeddedMovie(projector, out));
    FrameRect r;
    EXPECT_FALSE(ReadFrameRect(projector, r));
  }
  // Taking the whole file in front of the trailer is still inside it.
  const fs::path whole = dir / "whole.exe";
  WriteBytes(whole, Projector(player, movie, before));
  std::vector<uint8_t> out;
  ASSERT_TRUE(ReadEmbeddedMovie(whole, out));
  // The result holds the player bytes as well as the movie: the reader trusts the length and does
  // not look for a signature.
  EXPECT_EQ(out.size(), before);

  // A trailer without a projector in front: the magic alone is not enough.
  WriteBytes(dir / "tiny.exe", {0x56, 0x34, 0x12, 0xFA, 1, 0, 0});
  EXPECT_FALSE(ExtractMovieFromProjector(dir / "tiny.exe", dir / "dest.swf"));
  EXPECT_FALSE(fs::exists(dir / "dest.swf"));
}

// A zero length is valid for extraction, which succeeds and empties the old destination. Reading a
// frame rectangle needs a movie header, so it fails for the copy and the projector alike.
TEST(MovieFiles, EmptyEmbeddedMovieIsCopiedButHasNoFrameRect) {
  ScratchDir dir;
  const fs::path projector = dir / "empty.exe";
  WriteBytes(projector, Projector(PlayerBytes(), {}, 0));
  const fs::path dest = dir / "copy.swf";
  WriteBytes(dest, BytesOf("old contents"));
  ASSERT_TRUE(ExtractMovieFromProjector(projector, dest));
  EXPECT_EQ(fs::file_size(dest), 0u);
  FrameRect r;
  EXPECT_FALSE(ReadFrameRect(dest, r));
  EXPECT_FALSE(ReadFrameRect(projector, r));
}

TEST(MovieFiles, ExtractionNeverOverwritesTheProjector) {
  ScratchDir dir;
  const fs::path projector = dir / "movie.exe";
  const std::vector<uint8_t> bytes = Projector(PlayerBytes(), BytesOf("FWS\x06movie"));
  WriteBytes(projector, bytes);
  fs::create_symlink(projector, dir / "alias.swf");
  fs::create_hard_link(projector, dir / "hardlink.swf");
  // Four spellings of one file. Comparing path text would miss the links, and opening the
  // destination for writing would truncate the source before it was read, hence the check of the
  // bytes after each refusal.
  for (const fs::path& dest : {projector, dir / "alias.swf", dir / "hardlink.swf", dir / "." / "movie.exe"}) {
    SCOPED_TRACE(dest.string());
    EXPECT_FALSE(ExtractMovieFromProjector(projector, dest));
    EXPECT_EQ(test::ReadFileBytes(projector), bytes);
  }
  // A destination that cannot be made fails too.
  EXPECT_FALSE(ExtractMovieFromProjector(projector, dir / "no such folder" / "copy.swf"));
  EXPECT_FALSE(ExtractMovieFromProjector(projector, dir.Path()));
}

TEST(MovieFiles, FrameRectNeedsAMovieOfTwelveBytesOrMore) {
  ScratchDir dir;
  // RECT with NBits 15: xMin 0, xMax 11000, yMin -20, yMax 8000.
  const std::vector<uint8_t> rect = {0x78, 0x00, 0x05, 0x5F, 0x1F, 0xFB, 0x0F, 0xA0, 0x00};
  // The eight header bytes: signature, version 6, and four bytes for the file length, filled in
  // below once the size is known. The rectangle follows bit-packed: 0x78 starts with 01111, the
  // width 15, and 5 + 4 * 15 = 65 bits take nine bytes.
  std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0};
  movie.insert(movie.end(), rect.begin(), rect.end());
  for (const uint8_t b : {0, 12, 1, 0, 0, 0}) movie.push_back(b);  // rate, frames, End
  const uint32_t n = static_cast<uint32_t>(movie.size());
  // The total is 8 + 9 + 6 = 23 bytes, stored low byte first at offsets 4 to 7 as 17 00 00 00 in
  // hex.
  for (int i = 0; i < 4; ++i) movie[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  WriteBytes(dir / "movie.swf", movie);
  FrameRect r;
  ASSERT_TRUE(ReadFrameRect(dir / "movie.swf", r));
  EXPECT_EQ(r.xMin, 0);
  EXPECT_EQ(r.yMin, -20);
  EXPECT_EQ(r.xMax, 11000);
  EXPECT_EQ(r.yMax, 8000);

  std::vector<uint8_t> lower = movie;
  lower[0] = 'f';
  WriteBytes(dir / "lower.swf", lower);
  EXPECT_FALSE(ReadFrameRect(dir / "lower.swf", r));

  // 11 bytes fail the size test; 12 bytes pass it and the scan decides.
  WriteBytes(dir / "eleven.swf", {movie.begin(), movie.begin() + 11});
  EXPECT_FALSE(ReadFrameRect(dir / "eleven.swf", r));
  // A width of 0 makes the rectangle a single byte with all four sides 0. Only one byte of the
  // frame count is left, yet the rectangle is still returned.
  WriteBytes(dir / "twelve.swf", {'F', 'W', 'S', 6, 12, 0, 0, 0, 0x00, 0, 12, 0});
  EXPECT_TRUE(ReadFrameRect(dir / "twelve.swf", r));
  EXPECT_EQ(r.xMax, 0);
  EXPECT_FALSE(ReadFrameRect(dir / "missing.swf", r));

  // A movie named .exe is read as a projector, so without a trailer it fails.
  WriteBytes(dir / "movie.exe", movie);
  EXPECT_FALSE(ReadFrameRect(dir / "movie.exe", r));
}

TEST(MovieFiles, OutputNames) {
  struct Case {
    const char* source;
    const char* name;
    const char* folder;
  };
  // Only the last ending of the file name is dropped before "_opt.swf" is added, so "intro.v2.swf"
  // keeps its ".v2". A dot in a folder name is no ending. The folder comes without its final
  // slash, except for the root, and is empty when the source has none.
  const Case cases[] = {
      {"/home/ann/films/intro.swf", "intro_opt.swf", "/home/ann/films"},
      {"/home/ann/films.old/intro", "intro_opt.swf", "/home/ann/films.old"},
      {"films/intro.v2.swf", "intro.v2_opt.swf", "films"},
      {"intro.swf", "intro_opt.swf", ""},
      {"intro", "intro_opt.swf", ""},
      {"/intro.swf", "intro_opt.swf", "/"},
      {"/home/ann/Мои фильмы/ügly name.SWF", "ügly name_opt.swf", "/home/ann/Мои фильмы"},
      {"/home/ann/game.exe", "game_opt.swf", "/home/ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const OutputName out = MakeOutputName(c.source);
    EXPECT_EQ(out.name, c.name);
    EXPECT_EQ(out.folder, c.folder);
  }
}

// The name is compared without regard to ASCII case against an ending given in lower case. A name
// shorter than the ending, such as "swf" against ".swf", must answer false.
TEST(MovieFiles, EndingsCompareInLowerCase) {
  EXPECT_TRUE(HasEnding("/a/MOVIE.EXE", ".exe"));
  EXPECT_TRUE(HasEnding("movie.Swf", ".swf"));
  EXPECT_FALSE(HasEnding("movie.swf.bak", ".swf"));
  EXPECT_FALSE(HasEnding("swf", ".swf"));
  EXPECT_FALSE(HasEnding("/a/фильм.ехе", ".exe"));  // Cyrillic letters are not ASCII ones
}

}  // namespace
}  // namespace kv
