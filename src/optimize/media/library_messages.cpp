#include "optimize/media/library_messages.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <mutex>
#include <string>

#include "core/core_messages.h"

namespace kv {

namespace {

// The one piece of state the callbacks need: the sink of the movie this thread
// works on (null outside a run's file).
thread_local CLowCoreInterface* tCurrentSink = nullptr;

// Errors and warnings are kept; FFmpeg's information and debug lines are dropped.
void FfmpegLine(void* context, int level, const char* format, va_list args) {
  if (tCurrentSink == nullptr || level > AV_LOG_WARNING) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::string_view line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return;
  std::string library = "FFmpeg";
  const AVClass* cls = context != nullptr ? *static_cast<const AVClass* const*>(context) : nullptr;
  if (cls != nullptr && cls->item_name != nullptr)
    library += std::string(" (") + cls->item_name(context) + ")";
  ReportLibraryMessage(library, level <= AV_LOG_ERROR ? kSeverityError : kSeverityWarning, line);
}

}  // namespace

void RouteFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&FfmpegLine); });
}

LibraryMessageScope::LibraryMessageScope(CLowCoreInterface* sink) : previous_(tCurrentSink) {
  RouteFfmpegLog();
  tCurrentSink = sink;
}

LibraryMessageScope::~LibraryMessageScope() {
  tCurrentSink = previous_;
}

void ReportLibraryMessage(std::string_view library, uint8_t severity, std::string_view text) {
  if (tCurrentSink == nullptr) return;
  std::string line(library);
  line += ": ";
  line += text;
  tCurrentSink->ReportText(severity, line);
}

}  // namespace kv
