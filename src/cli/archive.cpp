/*
 * Digests, shard choice, per-output records and a shared log of JSON lines let a long batch be
 * split, stopped and resumed. Failure travels as an empty string through the digest helpers, so
 * callers compare digests only after ruling out empty ones. WriteSidecar stores a record that
 * DoneEarlier later checks against the current input, options, program version and the output's
 * own bytes. Manifest appends records as lines, and ReadManifest folds one or more such logs into
 * a ManifestContents, keeping the newest record of each name. That choice relies on the
 * fixed-width text that UtcTimestamp produces.
 */
#include "cli/archive.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

#include "cli/optimize_report.h"
#include "core/atomic_file.h"
#include "texts/program_version.h"

namespace kv {

namespace {

constexpr size_t kReadChunk = 1 << 16;

// Owns one OpenSSL digest context. If creation or initialization fails, ctx is null and both
// Update and Final report failure, so callers need no separate check after construction.
struct DigestContext {
  DigestContext() : ctx(EVP_MD_CTX_new()) {
    if (ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(ctx);
      ctx = nullptr;
    }
  }
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;

  bool Update(const void* data, size_t size) {
    return ctx != nullptr && EVP_DigestUpdate(ctx, data, size) == 1;
  }
  // Raw bytes; empty on failure.
  std::string Final() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (ctx == nullptr || EVP_DigestFinal_ex(ctx, md, &n) != 1) return {};
    return std::string(reinterpret_cast<const char*>(md), n);
  }
  EVP_MD_CTX* ctx;
};

// Empty input gives an empty result, which lets a failed digest stay recognizable after
// conversion.
std::string Hex(std::string_view raw) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : raw) {
    // Plain char may be signed, and a negative value would index outside kDigits. The byte 0xe3
    // becomes 14 and 3, written "e3".
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// An empty result means failure and nothing else: the digest of empty input is still 32 bytes
// long.
std::string RawSha256(std::string_view bytes) {
  DigestContext d;
  if (!d.Update(bytes.data(), bytes.size())) return {};
  return d.Final();
}

// A missing key and a value that is not a string both give an empty string, so get cannot throw on
// a record of unexpected form.
std::string Text(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  return Hex(RawSha256({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
}

std::string Sha256OfFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  DigestContext d;
  std::vector<char> buffer(kReadChunk);
  while (f) {
    f.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The final read usually sets the fail state yet still delivers bytes, so gcount decides, not
    // the stream state. A file of 100000 bytes arrives as 65536 and then 34464.
    if (f.gcount() > 0 && !d.Update(buffer.data(), static_cast<size_t>(f.gcount()))) return {};
  }
  // A read error ends the loop just as the end of the file does; without this test the digest of a
  // part would pass for that of the whole file.
  if (f.bad()) return {};
  return Hex(d.Final());
}

// The order and spelling of the settings are part of the digest: a=1 then b=2 hashes "a=1\nb=2\n".
// Changing either makes DoneEarlier reject existing sidecars.
std::string OptionsDigest(std::span<const std::pair<std::string, std::string>> settings) {
  std::string text;
  for (const auto& [key, value] : settings) text += key + "=" + value + "\n";
  return Hex(RawSha256(text));
}

std::string InputName(std::string_view namedPath) {
  std::string name = std::filesystem::path(namedPath).lexically_normal().string();
  // "dir/" and "dir" are one folder.
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

bool IsInsideName(std::string_view name) {
  const std::filesystem::path p(name);
  if (p.empty() || p.is_absolute()) return false;
  // Whole path elements are compared, so "a..b" passes while "a/../b" is refused.
  return std::none_of(p.begin(), p.end(), [](const auto& part) { return part == ".."; });
}

std::optional<Shard> ParseShard(std::string_view text, std::string& error) {
  const size_t slash = text.find('/');
  auto number = [](std::string_view digits, uint32_t& out) {
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // from_chars stops at the first character that is no digit, so the end position must be
    // checked too: "3x" fails, and so does "1/2/3", whose second part is "2/3". A value beyond 32
    // bits sets ec.
    return !digits.empty() && ec == std::errc() && p == digits.data() + digits.size();
  };
  Shard s;
  if (slash == std::string_view::npos || !number(text.substr(0, slash), s.index) ||
      !number(text.substr(slash + 1), s.count)) {
    error = "--shard takes K/N, two whole numbers (shard K of N, K counted from 0), not \"" +
            std::string(text) + "\"";
    return std::nullopt;
  }
  // Tested before the range check, whose message computes count - 1 and would wrap around for
  // zero.
  if (s.count == 0) {
    error = "--shard " + std::string(text) + ": N, the number of shards, must be at least 1";
    return std::nullopt;
  }
  if (s.index >= s.count) {
    error = "--shard " + std::string(text) + ": K must be less than N (the shards of " +
            std::to_string(s.count) + " are 0 to " + std::to_string(s.count - 1) + ")";
    return std::nullopt;
  }
  return s;
}

uint32_t ShardOf(std::string_view name, uint32_t count) {
  const std::string raw = RawSha256(name);
  uint64_t v = 0;
  // The bytes are combined with the first as the highest, so the result does not depend on the
  // machine's byte order. If the eight bytes are seven zeros and a 10, v is 10 and shard 2 of 4 is
  // chosen.
  for (size_t i = 0; i < 8 && i < raw.size(); ++i) v = v << 8 | static_cast<unsigned char>(raw[i]);
  return count == 0 ? 0 : static_cast<uint32_t>(v % count);
}

std::filesystem::path SidecarPath(const std::filesystem::path& output) {
  std::filesystem::path p = output;
  // Appends to the full file name instead of replacing the extension, so "a.swf" gets
  // "a.swf.kvrec" and outputs that differ only in extension keep separate records.
  p += ".kvrec";
  return p;
}

bool WriteSidecar(const std::filesystem::path& output, const nlohmann::json& record, std::string& error) {
  const std::string text = record.dump() + "\n";
  return AtomicWriteFile(SidecarPath(output), {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                         error);
}

std::optional<nlohmann::json> DoneEarlier(const std::filesystem::path& output, std::string_view inputSha,
                                          std::string_view optionsDigest) {
  std::ifstream f(SidecarPath(output), std::ios::binary);
  if (!f) return std::nullopt;
  std::string line;
  std::getline(f, line);
  // With exceptions turned off, malformed text yields a discarded value, which leads to the file
  // being done again.
  nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
  // The inputSha.empty() test matters because an unreadable input and a record without the field
  // both give empty strings, which would otherwise match. These cheap comparisons come before the
  // output is hashed.
  if (!IsUsableFileRecord(record) || !IsWrittenStatus(Text(record, "status")) ||
      Text(record, "version") != ProgramVersion() || Text(record, "options_digest") != optionsDigest ||
      inputSha.empty() || Text(record, "input_sha256") != inputSha)
    return std::nullopt;
  const std::string recorded = Text(record, "output_sha256");
  // A missing output also digests to an empty string, so an empty recorded digest must be refused
  // first.
  if (recorded.empty() || Sha256OfFile(output) != recorded) return std::nullopt;
  return record;
}

std::unique_ptr<Manifest> Manifest::Open(const std::filesystem::path& path, std::string& error) {
  // Read access is needed for the pread of the last byte below; O_CLOEXEC keeps the descriptor
  // from programs the process starts.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the manifest " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // A line cut by a killed writer is ended, so the next record starts a line of its own.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      if (::write(fd, "\n", 1) != 1) {
        // The message is built before close, which may change errno.
        error = "cannot write to the manifest " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
      }
    }
  }
  return std::unique_ptr<Manifest>(new Manifest(fd, path));
}

Manifest::~Manifest() {
  ::close(fd_);
}

bool Manifest::Append(const nlohmann::json& record, std::string& error) {
  // dump without indentation escapes line breaks inside strings, so one record is exactly one
  // line.
  const std::string line = record.dump() + "\n";
  // One write: with O_APPEND the line lands whole after every other process's lines.
  const ssize_t n = ::write(fd_, line.data(), line.size());
  if (n != static_cast<ssize_t>(line.size()) || ::fdatasync(fd_) != 0) {
    error = "cannot write to the manifest " + path_.string() + ": " +
            (n < 0 || errno != 0 ? std::strerror(errno) : "short write");
    return false;
  }
  return true;
}

bool PathOrder::operator()(std::string_view a, std::string_view b) const {
  // '/' before every other byte: "a/x" (in folder a) comes before "a-b".
  auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return rank(a[i]) < rank(b[i]);
  return a.size() < b.size();
}

// Adds to what `into` already holds, so several manifests can be read in turn. An error may leave
// earlier entries in place, so the caller must look at `error` first.
void ReadManifest(const std::filesystem::path& path, ManifestContents& into) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    into.error = path.string() + ": cannot read the manifest";
    return;
  }
  size_t lineNumber = 0;
  for (std::string line; std::getline(f, line);) {
    ++lineNumber;
    // getline reaches the end of the file here only when the line has no terminator; after a
    // complete last line, the next getline fails and the loop ends.
    const bool last = f.eof();  // no line break after it
    if (line.empty()) continue;
    const std::string where = path.string() + ":" + std::to_string(lineNumber);
    auto skip = [&](const std::string& why) {
      into.warnings.push_back(where + ": " + why);
      ++into.skipped;
    };
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    // Covers both unparsable text, which gives a discarded value, and valid JSON that is not an
    // object.
    if (!j.is_object()) {
      skip(last ? "the last line is cut short (a run was stopped while writing it); skipped"
                : "not a JSON record; skipped");
      continue;
    }
    const std::string type = Text(j, "type");
    if (type != "file" && type != "run") {
      skip("not a record of kelvara optimize; skipped");
      continue;
    }
    // Checked after the type, so a foreign line is only skipped, while a file or run record of
    // another version stops the reading.
    if (const std::string version = Text(j, "version"); version != ProgramVersion()) {
      into.error = where + ": written by kelvara " + (version.empty() ? "of unknown version" : version) +
                   ", and this is kelvara " + std::string(ProgramVersion()) +
                   "; outputs of another version may differ, so its records are not merged";
      return;
    }
    if (type == "run") {
      ++into.runs;
      if (const auto it = j.find("duration_us"); it != j.end() && it->is_number_integer())
        into.runMicroseconds += it->get<int64_t>();
      continue;
    }
    const std::string name = Text(j, "name");
    if (name.empty()) {
      skip("a file record without an input name; skipped");
      continue;
    }
    if (!IsUsableFileRecord(j)) {
      skip("a file record with a field of the wrong kind; skipped");
      continue;
    }
    std::string finished = Text(j, "finished");
    const auto it = into.latest.find(name);
    if (it == into.latest.end()) {
      into.latest.emplace(name, ManifestContents::Latest{std::move(finished), std::move(line)});
    } else if (finished >= it->second.finished) {
      it->second = {std::move(finished), std::move(line)};
    }
  }
  if (f.bad()) into.error = path.string() + ": cannot read the manifest";
}

std::string UtcTimestamp() {
  // The clock is read once, so the seconds and the microseconds belong to the same instant.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm t{};
  gmtime_r(&seconds, &t);
  char buf[96];
  // Zero padding keeps the fields at a fixed width, which text comparison needs: 5 microseconds is
  // written "000005".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(micros));
  return buf;
}

}  // namespace kv
