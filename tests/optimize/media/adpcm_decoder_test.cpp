/*
 * Checks the decoder of SWF ADPCM sound in three ways: against short bit strings worked out by
 * hand, against libavcodec on random data, and against libavcodec on sounds from the corpus. The
 * hand-made cases pin down the packet header, clamping and data that ends too early. The random
 * ones cover each code size in mono and stereo across packet borders. Both comparisons go through
 * ReferenceDecode, which returns nothing on failure, so they also check for empty results.
 */
#include "optimize/media/adpcm_decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <random>
#include <vector>

#include "core/movie.h"
#include "core/sounds.h"
#include "support/bits.h"
#include "support/corpus.h"

namespace kv {
namespace {

using test::Bits;

// The bits read as code size minus 2, then a 16-bit first sample and a 6-bit step index per
// channel, then the codes and padding. The header's sample is the first one put out. In the first
// case code 01 at step 7 adds 7 + 3 = 10, 01 at step 9 adds 9 + 4 = 13 and gives 23, 11 at step 11
// takes off 11 + 5 and gives 7, and 00 at step 13 adds 6 and gives 13.
struct AdpcmCase {
  const char* name;
  int channels;
  const char* bits;
  std::vector<int16_t> samples;
};

// Worked by hand from the step table and the index tables.
const AdpcmCase kAdpcmCases[] = {
    {"2-bit codes from silence, step index 0",
     1,
     "00 | 0000000000000000 000000 | 01 01 11 00",
     {0, 10, 23, 7, 13}},
    {"3-bit codes clamp at the bottom, index 63",
     1,
     "01 | 1000000000000000 111111 | 111 011 | 00",
     {-32768, -32768, -25019}},
    {"4-bit stereo codes are interleaved",
     2,
     "10 | 0000000001100100 001010 1111111110011100 000000 | 0111 1000 | 00",
     {100, -100, 134, -100}},
    {"5-bit code at the top, index 63", 1, "11 | 0111111111111111 111111 | 01111", {32767, 32767}},
    // 14 bits behind the code size: too few for a packet header.
    {"no packet without its header", 1, "00 | 00000000000000", {}},
    // A second channel's header does not fit: nothing at all.
    {"stereo needs both headers", 2, "00 | 0000000000000000 000000 | 0000000000", {}},
};

TEST(DecodeSwfAdpcm, TableOfCases) {
  for (const AdpcmCase& c : kAdpcmCases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> out = {42};  // samples are appended
    DecodeSwfAdpcm(Bits(c.bits), c.channels, out);
    std::vector<int16_t> expected = {42};
    expected.insert(expected.end(), c.samples.begin(), c.samples.end());
    EXPECT_EQ(out, expected);
  }
}

// libavcodec's decoder of the same format, as an independent reference.
std::vector<int16_t> ReferenceDecode(std::span<const uint8_t> data, int channels) {
  // Stays empty when the codec is absent, cannot be opened or refuses the packet, so callers must
  // not take an empty result for agreement.
  std::vector<int16_t> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
  if (codec == nullptr) return out;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  av_channel_layout_default(&context->ch_layout, channels);
  context->sample_rate = 22050;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // libavcodec may read past the end of a packet, so the copy gets zeroed padding behind it. The
  // packet size below leaves the padding out, or it would be decoded as sound.
  std::vector<uint8_t> padded(data.begin(), data.end());
  padded.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  if (avcodec_open2(context, codec, nullptr) == 0) {
    packet->data = padded.data();
    packet->size = static_cast<int>(data.size());
    if (avcodec_send_packet(context, packet) == 0) {
      while (avcodec_receive_frame(context, frame) == 0) {
        const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        // nb_samples counts one channel, while the samples lie interleaved in one plane, hence the
        // product.
        out.insert(out.end(), s, s + frame->nb_samples * channels);
        av_frame_unref(frame);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

TEST(DecodeSwfAdpcm, SameAsTheReferenceDecoderOverManyPackets) {
  // The fixed seed gives the same data on each run, so a failure can be repeated.
  std::mt19937 random(1);
  // Over two packets of every code size, and a last packet cut at odd places.
  for (int codeBits = 2; codeBits <= 5; ++codeBits)
    for (const int channels : {1, 2})
      for (const size_t extra : {0u, 3u, 40u}) {
        SCOPED_TRACE(testing::Message() << codeBits << " bits, " << channels << " channels, +" << extra);
        // A channel has a 22-bit header and 4095 codes. For 2-bit mono that is 22 + 8190 = 8212
        // bits, so two packets and the code size take 16426 bits. The division leaves 2053 bytes,
        // 2 bits short, which cuts off the last code; 3 bytes more leave 22 bits behind the second
        // packet, just a header without codes.
        const size_t packetBits = static_cast<size_t>(channels) * (22 + 4095 * static_cast<size_t>(codeBits));
        std::vector<uint8_t> data((2 + 2 * packetBits) / 8 + extra);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        // The top two bits of the first byte hold the code size minus 2; the other six stay
        // random.
        data[0] = static_cast<uint8_t>((data[0] & 0x3F) | ((codeBits - 2) << 6));
        std::vector<int16_t> ours;
        DecodeSwfAdpcm(data, channels, ours);
        const std::vector<int16_t> reference = ReferenceDecode(data, channels);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(ours.size() % static_cast<size_t>(channels), 0u);
        EXPECT_EQ(ours, reference);
      }
}

TEST(DecodeSwfAdpcm, CorpusSoundsMatchTheReferenceDecoder) {
  if (test::CorpusRoot().empty()) GTEST_SKIP() << "no corpus";
  int sounds = 0;
  for (const char* file : {"real/gnash/samples__sound1.swf", "real/swfdec/sound__adpcm-2.swf",
                           "real/swfdec/sound__adpcm-3-2.swf", "real/swfdec/sound__adpcm-5-2.swf"}) {
    const auto bytes = test::ReadFileBytes(test::CorpusRoot() / file);
    // A file that is absent is passed over; the count at the end makes sure at least one sound was
    // compared.
    if (bytes.empty()) continue;
    const auto movie = ReadMovie(bytes, nullptr);
    ASSERT_NE(movie, nullptr) << file;
    for (int i = 0; i < movie->Tags().Count(); ++i) {
      const auto* sound = As<CDefineSoundTag>(movie->Tags().Get(i));
      if (sound == nullptr || sound->Parameters().format != kSoundAdpcm) continue;
      const int channels = static_cast<int>(sound->Parameters().Channels());
      std::vector<int16_t> ours;
      DecodeSwfAdpcm(sound->Samples(), channels, ours);
      EXPECT_FALSE(ours.empty()) << file;
      EXPECT_EQ(ours, ReferenceDecode(sound->Samples(), channels)) << file;
      ++sounds;
    }
  }
  EXPECT_GT(sounds, 0);
}

}  // namespace
}  // namespace kv
