// kelvara info FILE [--json]: the statistics scan of a movie.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/command_syntax.h"
#include "core/input_file.h"
#include "core/statistics.h"
#include "core/swf_stream.h"

namespace kv {

namespace {

// Each category gets an entry, even with a count of zero, so a reader finds the same set of keys
// for every movie.
nlohmann::json ToJson(const SWFStatistics& st) {
  nlohmann::json categories = nlohmann::json::object();
  for (int c = 0; c < kStatCategoryCount; ++c)
    categories[std::string(StatCategoryName(c))] = {{"count", st.counts[static_cast<size_t>(c)]},
                                                    {"bytes", st.bytes[static_cast<size_t>(c)]}};
  // nlohmann::json keeps object keys sorted, so the printed order is alphabetical and not the one
  // written here.
  nlohmann::json j = {
      {"signature", std::string(1, SignatureLetter(st.container)) + "WS"},
      {"version", st.version},
      {"storedLength", st.storedFileLength},
      {"fileSize", st.inputSize},
      {"uncompressedSize", st.uncompressedSize},
      {"frameSize",
       {{"xMin", st.frameSize.xMin},
        {"xMax", st.frameSize.xMax},
        {"yMin", st.frameSize.yMin},
        {"yMax", st.frameSize.yMax}}},
      {"frameRate", st.frameRate},
      {"frameCount", st.frameCount},
      {"tagCount", st.totalCount},
      {"categories", categories},
  };
  if (st.hasBackground) {
    // Room for `#`, six hex digits and the terminating NUL.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", st.bgRed, st.bgGreen, st.bgBlue);
    j["background"] = hex;
  } else {
    // A movie without a background colour keeps the key, with null as its value.
    j["background"] = nullptr;
  }
  return j;
}

void PrintText(const std::string& path, const SWFStatistics& st) {
  std::printf("%s\n", path.c_str());
  std::printf("  signature       %cWS\n", SignatureLetter(st.container));
  std::printf("  version         %u\n", st.version);
  std::printf("  stored length   %u\n", st.storedFileLength);
  std::printf("  real length     %lld (file %u bytes)\n", static_cast<long long>(st.uncompressedSize),
              st.inputSize);
  // The frame's edges are in twips, 20 to a pixel: xMin 0 and xMax 11000 print as 550.00 px.
  std::printf("  frame size      %.2f x %.2f px (twips %d..%d, %d..%d)\n",
              (st.frameSize.xMax - st.frameSize.xMin) / 20.0, (st.frameSize.yMax - st.frameSize.yMin) / 20.0,
              st.frameSize.xMin, st.frameSize.xMax, st.frameSize.yMin, st.frameSize.yMax);
  std::printf("  frame rate      %.2f fps\n", st.frameRate);
  std::printf("  frame count     %u\n", st.frameCount);
  if (st.hasBackground)
    std::printf("  background      #%02X%02X%02X\n", st.bgRed, st.bgGreen, st.bgBlue);
  else
    std::printf("  background      (none)\n");
  std::printf("  tags            %d\n", st.totalCount);
  std::printf("  %-10s %8s %12s\n", "category", "count", "bytes");
  for (int c = 0; c < kStatCategoryCount; ++c) {
    const std::string_view name = StatCategoryName(c);
    // A string_view need not end in NUL, so the precision passes its length; the width of 10 pads
    // shorter names to the heading's column.
    std::printf("  %-10.*s %8d %12lld\n", static_cast<int>(name.size()), name.data(),
                st.counts[static_cast<size_t>(c)], static_cast<long long>(st.bytes[static_cast<size_t>(c)]));
  }
}

}  // namespace

// Loads the file into a stream, scans it and prints the result in one of two forms. Nothing goes
// to standard output before both steps have succeeded, so a script that reads it gets no partial
// result from a bad file. Status 2 means a wrong command line, 1 a file that could not be loaded
// or scanned.
int RunInfoCommand(std::span<const std::string> args) {
  const CommandSyntax& command = *FindCommandSyntax("info");
  std::string error;
  const auto parsed = ParseCommandArguments(command, args, error);
  // A failed parse has a message to print first; a wrong number of operands is answered with the
  // usage alone.
  if (!parsed || parsed->operands.size() != 1) {
    if (!parsed) std::fprintf(stderr, "kelvara info: %s\n", error.c_str());
    std::fputs(ShortUsage(command).c_str(), stderr);
    return 2;
  }
  const std::string& path = parsed->operands[0];
  const bool json = !parsed->options.empty();  // --json, its only option
  CSWFStream stream;
  if (std::string why; !LoadInputFile(path, stream, why)) {
    std::fprintf(stderr, "kelvara: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  SWFStatistics st;
  if (!ScanStatistics(stream, st)) {
    std::fprintf(stderr, "kelvara: %s: not a readable SWF movie\n", path.c_str());
    return 1;
  }
  if (json) {
    nlohmann::json j = ToJson(st);
    // ToJson sees just the statistics, so the path is added here.
    j["file"] = path;
    std::printf("%s\n", j.dump(2).c_str());
  } else {
    PrintText(path, st);
  }
  return 0;
}

}  // namespace kv
