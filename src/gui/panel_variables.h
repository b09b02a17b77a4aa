// The values the result panel of the single-movie workspace takes, as texts in
// the formats its variables have always had ("vars.file_info" and the rest), so
// the panel reads the same records whatever draws it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/statistics.h"
#include "options/optimize_profile.h"

namespace kv {

// "vars.file_info": the captions file, ';', then "%d;" with the compressed flag
// and the ten numbers of `st` (stored length, input size, the eight category totals).
std::string FileInfoVariable(std::string_view captionsPath, const SWFStatistics& st);
// "vars.optimize_result": the ten numbers alone.
std::string StatisticsNumbers(const SWFStatistics& st);
// "vars.optimizing_items": the translated "Omitted" and 1/0 per category in caption order.
std::string OptimizingItemsVariable(std::string_view omitted, const OptimizeProfile& options);
// "vars.preview_info" / "vars.optimized_info": sizes (low 32 bits), duration text, errors, warnings.
std::string PreviewInfoVariable(uint64_t originalSize, uint64_t optimizedSize, std::string_view duration,
                                int32_t errors, int32_t warnings);
// A run time as "12.345678 seconds" or "1:05.500000": hh:mm:ss.ffffff without
// leading zeros and colons, never past the units of the seconds; " seconds" for
// a time under one minute.
std::string DurationText(int64_t microseconds);

}  // namespace kv
