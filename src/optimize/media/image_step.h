// The image step: every bitmap of the character table encoded again — JPEG
// images at the chosen quality, lossless images losslessly or, when forced, as
// JPEG — and, with a positive ratio, shrunk towards the largest size at which
// the movie shows it, with its fills adjusted so the movie looks the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "optimize/step_params.h"

namespace kv {

struct StepContext;

class CSWF;
class CSWFTable;
class CTag;

// What the step did, for the run log and the benchmarks. Bytes are those of the
// image data (JPEG bytes, packed alpha, packed lossless data) before and after.
struct ImageStepStats {
  int images = 0;       // bitmaps looked at
  int replaced = 0;     // new encoding kept
  int resized = 0;      // of which shrunk
  int toJpeg = 0;       // lossless images replaced by JPEG ones
  int undecodable = 0;  // left as they were
  uint64_t bytesBefore = 0;
  uint64_t bytesAfter = 0;
  int packed = 0;             // objects packed exactly (same pixels, fewer bytes)
  uint64_t packedSaving = 0;  // bytes those saved
  int asPng = 0;              // of which lossless images now held as PNG
  int leftToContainer = 0;    // data held in stored zlib blocks for the LZMA container
};

using ImageLog = std::function<void(std::string_view)>;

// Step 7 over the movie's character table. Data packed with zlib is packed with
// `zopfliIterations` (0: libdeflate's strongest level). Every image is also
// packed exactly where that is smaller; without `params.lossy` only that is done.
ImageStepStats OptimizeImages(CSWF& movie, const ImageParams& params, int zopfliIterations,
                              const ImageLog& log);

// Puts `replacement` in the place of `old`: in the table's dictionary slot and
// bitmap list, and in the movie's top-level tag list, where `old` is deleted.
// False (and `replacement` dropped) when `old` is not a top-level tag.
bool ReplaceTag(CSWF& movie, CSWFTable& table, CTag& old, std::unique_ptr<CTag> replacement);

// The registered actions of steps 3 and 7.
void MergeJpegTables(StepContext& context);
void OptimizeImagesAction(StepContext& context);

}  // namespace kv
