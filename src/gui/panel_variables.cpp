/*
 * Builds the semicolon-separated records of the result panel from statistics, options and run
 * figures. Fields are found by position and nothing is escaped, so their order and number must
 * stay fixed.
 */
#include "gui/panel_variables.h"

#include <cstdio>

namespace kv {

namespace {

bool On(const OptimizeProfile& p, std::string_view key) {
  return p.GetOption(key).AsBool();
}

}  // namespace

std::string StatisticsNumbers(const SWFStatistics& st) {
  std::string out = std::to_string(st.storedFileLength) + ";" + std::to_string(st.inputSize);
  for (const int64_t b : st.bytes) out += ";" + std::to_string(b);
  return out;
}

std::string FileInfoVariable(std::string_view captionsPath, const SWFStatistics& st) {
  return std::string(captionsPath) + ";" + (st.compressed ? "1" : "0") + ";" + StatisticsNumbers(st);
}

std::string OptimizingItemsVariable(std::string_view omitted, const OptimizeProfile& p) {
  const bool reduce = On(p, "UseReduceInShapes"), zbuffer = On(p, "ZBuffer");
  // Shapes and morphs also count as optimized when either shared option is on. The fourth flag is
  // fixed at 0 and the last at 1: with only ZBuffer on, the record is the omitted text followed by
  // ";1;1;0;0;0;0;0;1".
  const bool items[kStatCategoryCount] = {
      On(p, "Shapes") || reduce || zbuffer,
      On(p, "Morphs") || reduce || zbuffer,
      On(p, "Fonts") || On(p, "UseReduceInFonts"),
      false,
      On(p, "Pictures"),
      On(p, "Sounds"),
      On(p, "Videos"),
      true,
  };
  std::string out(omitted);
  for (const bool b : items) out += b ? ";1" : ";0";
  return out;
}

std::string PreviewInfoVariable(uint64_t originalSize, uint64_t optimizedSize, std::string_view duration,
                                int32_t errors, int32_t warnings) {
  // The casts keep the low 32 bits and read them as signed, so 3000000000 bytes are written as
  // -1294967296.
  return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(originalSize))) + ";" +
         std::to_string(static_cast<int32_t>(static_cast<uint32_t>(optimizedSize))) + ";" +
         std::string(duration) + ";" + std::to_string(errors) + ";" + std::to_string(warnings);
}

std::string DurationText(int64_t microseconds) {
  if (microseconds < 0) microseconds = 0;
  const int64_t hours = microseconds / 3'600'000'000, minutes = microseconds / 60'000'000 % 60;
  const int64_t seconds = microseconds / 1'000'000 % 60, fraction = microseconds % 1'000'000;
  char full[64];
  std::snprintf(full, sizeof full, "%02lld:%02lld:%02lld.%06lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds),
                static_cast<long long>(fraction));
  std::string_view text(full);
  // Leading zeros and colons go, up to the units digit of the seconds.
  const size_t units = text.find('.') - 1;
  // Stops at the units digit, so 500000 microseconds, "00:00:00.500000", gives "0.500000 seconds",
  // while 65500000 gives "1:05.500000".
  size_t start = 0;
  while (start < units && (text[start] == '0' || text[start] == ':')) ++start;
  std::string out(text.substr(start));
  // Only a time under a minute reads as seconds: "1:00:05.000000" is an hour.
  if (microseconds < 60'000'000) out += " seconds";
  return out;
}

}  // namespace kv
