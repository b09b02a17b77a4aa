// Progressive scan scripts for the lossless transcoding of a JPEG, and the
// search for the smallest one.
//
// With optimised Huffman tables every progressive scan carries its own tables,
// so the bytes of a progressive file are the sum of its scans' bytes, and the
// scans of one component's AC band cost the same whatever the other components
// do. The search therefore encodes a few trial scripts, each laying out the
// luma component, the other components and the DC coefficients in one candidate
// way, charges each scan's bytes to the choice it belongs to, and combines the
// cheapest choice of each part. libjpeg's simple progression is one of the
// trials, so the result is never larger.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// One scan: the components it holds (indices into the frame's components),
// its spectral band and its successive-approximation bits.
struct JpegScan {
  uint8_t count = 1;
  std::array<uint8_t, 4> component{};
  uint8_t ss = 0;
  uint8_t se = 0;
  uint8_t ah = 0;
  uint8_t al = 0;
  bool operator==(const JpegScan&) const = default;
};

using JpegScript = std::vector<JpegScan>;

// The bytes of each scan of an encoded stream, in order: the tables written
// before it, its header and its entropy-coded data. Empty when the stream does
// not walk as a JPEG.
std::vector<size_t> ScanSizes(std::span<const uint8_t> jpeg);

class JpegScanSearch {
 public:
  // `components`: of the frame (1 to 4; the first is luma). `interleaveDc`:
  // whether one scan may carry the DC of all of them (a scan holds at most ten
  // blocks of a unit).
  JpegScanSearch(int components, bool interleaveDc);

  size_t Trials() const;
  JpegScript Trial(size_t i) const;
  // The encoding of trial i; false when its scans do not match the script.
  bool Measure(size_t i, std::span<const uint8_t> encoded);
  // The cheapest choice of each part among those measured, and its bytes
  // without the headers every trial shares.
  JpegScript Best() const;
  size_t BestScanBytes() const;

 private:
  struct Part {
    JpegScript first;   // before the AC scans
    JpegScript refine;  // after them
  };
  Part DcLayout(size_t d) const;
  JpegScript AcLayout(size_t l, uint8_t component) const;
  size_t DcChoice(size_t trial) const;
  size_t AcChoice(size_t trial, size_t component) const;

  int components_;
  bool interleaveDc_;
  std::vector<size_t> dcCost_;               // per DC layout, SIZE_MAX until measured
  std::vector<std::vector<size_t>> acCost_;  // [component][layout], SIZE_MAX until measured
};

}  // namespace kv
