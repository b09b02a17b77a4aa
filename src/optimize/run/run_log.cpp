/*
 * Formats log texts as HTML lines and writes them to one file, which a mutex guards against calls
 * from several threads. Lines sent while no log is open are dropped. OrderedLog sits on top of
 * RunLog and holds back the lines of later files, so that files processed at once still appear in
 * queue order.
 */
#include "optimize/run/run_log.h"

#include <cctype>
#include <cstdint>

#include "core/markup_escape.h"

namespace kv {

namespace {

// Length of the well-formed UTF-8 sequence at `p` (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
size_t SequenceLength(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    // Narrowing the second byte is enough to shut out the remaining bad forms: ED A0 80, which
    // would be U+D800, fails because A0 is above 9F.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < n || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = SequenceLength(p + i, text.size() - i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a bad byte survives; ED A0 80
      // becomes three replacement characters.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

// A core message's " Data 3 class CSWFItem" tells a developer where it came from,
// not the user: it is kept in a span the page does not show.
std::string MarkWhere(std::string line) {
  constexpr std::string_view kData = " Data ";
  constexpr std::string_view kClass = " class C";
  const size_t at = line.find(kData);
  if (at == std::string::npos) return line;
  size_t i = at + kData.size();
  if (i < line.size() && line[i] == '-') ++i;
  const size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0) ++i;
  if (i == digits || line.compare(i, kClass.size(), kClass) != 0) return line;
  i += kClass.size();
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) != 0 || line[i] == '_')) ++i;
  // The closing tag goes in first, because inserting at the earlier position would shift i.
  line.insert(i, "</span>");
  line.insert(at, "<span class=\"where\">");
  return line;
}

}  // namespace

std::tm RunLog::LocalTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

std::string RunLog::FormatLine(const std::tm& time, std::string_view text) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", time.tm_hour % 100, time.tm_min % 100,
                time.tm_sec % 100);
  std::string line = "<pre>";
  line += stamp;
  // The order matters: escaping after MarkWhere would turn its span tags into visible text.
  line += MarkWhere(EscapeMarkup(ToValidUtf8(text), Markup::kHtml));
  line += "</pre>";
  return line;
}

bool RunLog::Open(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  // A log that is already open stays on its first path, and the new path is ignored.
  if (file_ != nullptr) return true;
  if (path.empty()) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  path_ = path;
  WriteLocked(kRunLogHead);
  return true;
}

void RunLog::Line(std::string_view text) {
  WriteFormatted(FormatNow(text));
}

void RunLog::WriteFormatted(std::string_view line) {
  std::lock_guard lock(mutex_);
  WriteLocked(line);
}

// The caller must hold mutex_; Open and Close come here directly because they already have the
// lock.
void RunLog::WriteLocked(std::string_view bytes) {
  if (file_ == nullptr) return;
  // A failed write (a full disk) loses the line; the run goes on.
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  // Flushed at once so the log can be read while it grows.
  std::fflush(file_);
}

void RunLog::Close() {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr) return;
  WriteLocked(kRunLogTail);
  std::fclose(file_);
  file_ = nullptr;
}

bool RunLog::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

OrderedLog::OrderedLog(RunLog& log, size_t files) : log_(log), held_(files), finished_(files, false) {}

void OrderedLog::Line(size_t file, std::string_view text) {
  // The time is stamped now, so a held line shows when it happened, not when it was written.
  std::string line = log_.FormatNow(text);
  std::lock_guard lock(mutex_);
  if (file == head_ || file >= held_.size()) {
    log_.WriteFormatted(line);
  } else {
    held_[file].push_back(std::move(line));
  }
}

void OrderedLog::Finish(size_t file) {
  std::lock_guard lock(mutex_);
  if (file >= finished_.size()) return;
  finished_[file] = true;
  // If file 1 finishes while file 0 is the head, nothing moves. When file 0 finishes, the held
  // lines of file 1 are written, then those file 2 has so far, and file 2 writes directly from
  // then on. A file that never gets its Finish holds back those after it.
  while (head_ < finished_.size() && finished_[head_]) {
    ++head_;
    if (head_ < held_.size()) {
      for (const auto& line : held_[head_]) log_.WriteFormatted(line);
      held_[head_].clear();
      held_[head_].shrink_to_fit();
    }
  }
}

}  // namespace kv
