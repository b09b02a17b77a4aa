// kelvara rewrite IN OUT: the codec round trip, keeping the input's container.
#include <cstdio>
#include <filesystem>

#include "cli/command_line.h"
#include "cli/command_syntax.h"
#include "core/atomic_file.h"
#include "core/core_messages.h"
#include "core/input_file.h"
#include "core/movie.h"

namespace kv {

// Returns 0 when OUT was written, 2 for a wrong command line and 1 for every other failure.
int RunRewriteCommand(std::span<const std::string> args) {
  const CommandSyntax& command = *FindCommandSyntax("rewrite");
  std::string usageError;
  const auto parsed = ParseCommandArguments(command, args, usageError);
  if (!parsed || parsed->operands.size() != 2) {
    if (!parsed) std::fprintf(stderr, "kelvara rewrite: %s\n", usageError.c_str());
    std::fputs(ShortUsage(command).c_str(), stderr);
    return 2;
  }
  const std::filesystem::path in = parsed->operands[0];
  const std::filesystem::path out = parsed->operands[1];
  // Checked before anything is loaded, so a refused pair of paths leaves both files untouched.
  if (SameFile(in, out)) {
    std::fprintf(stderr, "kelvara: %s: refusing to overwrite the input\n", out.c_str());
    return 1;
  }
  // Declared before the stream and the movie, which both get its address, so it is destroyed after
  // them.
  CLowCoreMessages sink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  CSWFStream stream;
  stream.SetSink(&sink);
  if (std::string why; !LoadInputFile(in, stream, why)) {
    std::fprintf(stderr, "kelvara: %s: %s\n", in.c_str(), why.c_str());
    return 1;
  }
  CSWF movie;
  movie.SetSink(&sink);
  if (!movie.Read(stream)) {
    // The sink's last code gives the reason for the failure, so it is read before anything else
    // can report to the sink.
    const std::string_view why = CoreMessageText(sink.LastCode());
    std::fprintf(stderr, "kelvara: %s: not a readable SWF movie (%.*s)\n", in.c_str(),
                 static_cast<int>(why.size()), why.data());
    return 1;
  }
  // The movie is written back into the stream it was read from. OUT is not touched until this has
  // succeeded, so an incomplete result never reaches the disk.
  if (!movie.Write(stream)) {
    std::fprintf(stderr, "kelvara: %s: the movie could not be written completely\n", in.c_str());
    return 1;
  }
  std::string error;
  if (!AtomicWriteFile(out, {stream.Data(), stream.GetSize()}, error)) {
    std::fprintf(stderr, "kelvara: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kv
