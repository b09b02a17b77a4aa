/*
 * Checks the HTML run log byte for byte, from the escaping of one line to the order of lines from
 * several files. RunLog takes a clock function, so the tests pass a fixed time and can compare
 * whole files. Lines reach the file only between Open and Close, and OrderedLog sits on top of an
 * open RunLog, holding back lines until the files before theirs are finished.
 */
#include "optimize/run/run_log.h"

#include <gtest/gtest.h>

#include <thread>

#include "analysis/scratch_dir.h"
#include "support/corpus.h"

namespace kv {
namespace {

// Only the time of day is set; the date fields stay zero, which is enough because a log line shows
// hours, minutes and seconds.
std::tm At(int h, int m, int s) {
  std::tm t{};
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

std::string ReadAll(const std::filesystem::path& p) {
  const auto bytes = test::ReadFileBytes(p);
  return {bytes.begin(), bytes.end()};
}

// Uses the log's own head and tail constants, so a change to the page frame does not break the
// expectations about lines.
std::string Wrapped(std::string_view body) {
  return std::string(kRunLogHead) + std::string(body) + std::string(kRunLogTail);
}

TEST(RunLog, FileIsHeadLinesAndTailAndHoldsOnlyTheLastRun) {
  test::ScratchDir dir;
  const auto path = dir / "log.html";
  RunLog log([] { return At(9, 5, 7); });
  ASSERT_TRUE(log.Open(path));
  EXPECT_TRUE(log.Open(path));  // already open: nothing happens
  log.Line("first run");
  log.Close();
  log.Close();
  // Reopening the same path starts the file afresh, which is why "first run" is missing from the
  // expected text.
  ASSERT_TRUE(log.Open(path));
  log.Line("Reading SWF stream");
  log.Line("All optimization tasks were completed.");
  log.Close();
  EXPECT_EQ(ReadAll(path), Wrapped("<pre>09:05:07 Reading SWF stream</pre>"
                                   "<pre>09:05:07 All optimization tasks were completed.</pre>"));
}

TEST(RunLog, LinesWhileClosedAreDropped) {
  test::ScratchDir dir;
  RunLog log([] { return At(23, 59, 59); });
  // Dropped for good, not buffered: opening the log afterwards does not bring it back.
  log.Line("before");
  ASSERT_TRUE(log.Open(dir / "log.html"));
  log.Line("during");
  log.Close();
  log.Line("after");
  EXPECT_EQ(ReadAll(dir / "log.html"), Wrapped("<pre>23:59:59 during</pre>"));
}

TEST(RunLog, MissingFolderGivesNoLogAndNoFailure) {
  test::ScratchDir dir;
  RunLog log;
  // Open does not create the parent folder; it returns false, and the later Line and Close calls
  // must then do nothing.
  EXPECT_FALSE(log.Open(dir / "absent" / "log.html"));
  EXPECT_FALSE(log.IsOpen());
  log.Line("dropped");
  log.Close();
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(RunLog, TextIsEscapedAndMadeValidUtf8) {
  struct Case {
    std::string_view text;
    std::string_view logged;
  };
  // Each invalid byte becomes its own U+FFFD (EF BF BD), so the three-byte surrogate yields three
  // and the cut two-byte sequence yields two. Keep a non-hex character after an escape such as
  // \xFF, since a hex escape swallows all hex digits that follow.
  const Case cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"quoted\"", "a &amp; b &quot;quoted&quot;"},
      {"caf\xC3\xA9.swf", "caf\xC3\xA9.swf"},      // é stays C3 A9
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // outside the basic plane: one 4-byte sequence
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},  // not UTF-8
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},          // truncated sequence
      // Where a core message came from is kept but not shown.
      {" Error Invalid compression flag Data 0 class CHeaderItem 71",
       " Error Invalid compression flag<span class=\"where\"> Data 0 class CHeaderItem</span> 71"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunLog::FormatLine(At(9, 5, 7), c.text), "<pre>09:05:07 " + std::string(c.logged) + "</pre>")
        << c.text;
  }
}

TEST(OrderedLog, LinesOfLaterFilesWaitForEarlierOnes) {
  test::ScratchDir dir;
  RunLog log([] { return At(1, 2, 3); });
  ASSERT_TRUE(log.Open(dir / "log.html"));
  {
    OrderedLog ordered(log, 3);
    // Files 1 and 2 are not the head yet, so both lines are held although they arrive first.
    ordered.Line(2, "c1");
    ordered.Line(1, "b1");
    ordered.Line(0, "a1");  // the head file writes at once
    // Finishing a file that is not the head writes nothing; c1 still waits for files 0 and 1.
    ordered.Finish(2);
    ordered.Line(0, "a2");
    ordered.Finish(0);  // file 1 becomes the head: its held line follows
    ordered.Line(1, "b2");
    ordered.Finish(1);  // file 2 was finished already: its lines follow
  }
  // Closed only after the ordered log has gone out of scope, since RunLog drops lines that reach
  // it while closed.
  log.Close();
  EXPECT_EQ(ReadAll(dir / "log.html"),
            Wrapped("<pre>01:02:03 a1</pre><pre>01:02:03 a2</pre><pre>01:02:03 b1</pre><pre>01:02:03 b2</pre>"
                    "<pre>01:02:03 c1</pre>"));
}

}  // namespace
}  // namespace kv
