// What the media libraries say while a movie is processed (FFmpeg, LAME,
// libpng) goes to that movie's run log as lines of its message sink, at the
// severity the library gave, and never to the terminal. The libraries report
// through callbacks that carry no pointer of ours (FFmpeg's is one for the
// whole process), so each thread keeps the sink of the movie it works on.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

class CLowCoreInterface;

// While it lives, library messages of this thread go to `sink`; the sink of an
// enclosing scope comes back at its end. Installs the libraries' callbacks.
class LibraryMessageScope {
 public:
  explicit LibraryMessageScope(CLowCoreInterface* sink);
  ~LibraryMessageScope();
  LibraryMessageScope(const LibraryMessageScope&) = delete;
  LibraryMessageScope& operator=(const LibraryMessageScope&) = delete;

 private:
  CLowCoreInterface* previous_;
};

// "library: text" to the sink of this thread's scope; dropped outside a scope.
void ReportLibraryMessage(std::string_view library, uint8_t severity, std::string_view text);

// FFmpeg's log goes through ReportLibraryMessage from now on (once per process).
void RouteFfmpegLog();

}  // namespace kv
