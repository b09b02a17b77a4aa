/*
 * Logs through av_log inside and after a LibraryMessageScope, then checks that the sink received
 * the error and the warning while stderr stayed empty.
 */
#include "optimize/media/library_messages.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "core/core_messages.h"

namespace kv {
namespace {

TEST(LibraryMessages, ReachTheRunLogOfTheirMovieAndNeverTheTerminal) {
  std::vector<std::string> lines;
  CLowCoreMessages sink([&](const std::string& line) { lines.push_back(line); });
  const AVCodec* mp3 = avcodec_find_decoder_by_name("mp3");
  ASSERT_NE(mp3, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(mp3);
  ASSERT_NE(context, nullptr);
  // Capture starts before the scope and ends after the last av_log, so output to stderr from
  // either part fails the test.
  testing::internal::CaptureStderr();
  {
    const LibraryMessageScope scope(&sink);
    av_log(context, AV_LOG_ERROR, "overread, skip %d enddists: %d %d\n", -5, -4, -4);
    av_log(nullptr, AV_LOG_WARNING, "a warning\n");
    av_log(nullptr, AV_LOG_INFO, "information is dropped\n");
  }
  av_log(context, AV_LOG_ERROR, "outside a movie: dropped\n");
  const std::string terminal = testing::internal::GetCapturedStderr();
  avcodec_free_context(&context);
  EXPECT_EQ(terminal, "");
  // The name in brackets appears only for the call that passed a codec context; the trailing
  // newline of each message is gone.
  EXPECT_EQ(lines, (std::vector<std::string>{" Error FFmpeg (mp3): overread, skip -5 enddists: -4 -4",
                                             "(Warning) FFmpeg: a warning"}));
  EXPECT_EQ(sink.Tally().errors, 1);
  EXPECT_EQ(sink.Tally().warnings, 1);
}

}  // namespace
}  // namespace kv
