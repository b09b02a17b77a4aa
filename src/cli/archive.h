// Runs over whole archives, spread over processes and machines: digests that
// tie a result to its input, options and program version; shards that split a
// tree the same way on every machine; records that outlive a killed run (a
// sidecar beside each output, an append-only manifest of JSON lines).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

// Lower-case hex SHA-256.
std::string Sha256Hex(std::span<const uint8_t> bytes);
// Of a file's bytes; empty when the file cannot be read.
std::string Sha256OfFile(const std::filesystem::path& path);

// The digest of the settings that shape an output, each "key=value" line in
// the order given.
std::string OptionsDigest(std::span<const std::pair<std::string, std::string>> settings);

// The name an input is known by across runs and machines: its path as named,
// lexically normalized ("./a//b.swf" is "a/b.swf").
std::string InputName(std::string_view namedPath);
// Whether a name stays below the folder it is taken from (relative, no "..").
bool IsInsideName(std::string_view name);

// Shard K of N, K counted from 0.
struct Shard {
  uint32_t index = 0;
  uint32_t count = 1;
};
// "K/N" with 0 <= K < N; nothing (and `error` says why) otherwise.
std::optional<Shard> ParseShard(std::string_view text, std::string& error);
// The shard of an input name: the first 8 bytes of its SHA-256, modulo N, so
// the split depends on nothing but the name and N.
uint32_t ShardOf(std::string_view name, uint32_t count);

// The record of a written output, kept beside it as OUTPUT.kvrec.
std::filesystem::path SidecarPath(const std::filesystem::path& output);
bool WriteSidecar(const std::filesystem::path& output, const nlohmann::json& record, std::string& error);
// The sidecar's record when the output is there, unchanged since it was
// written, and was made from an input of this digest with these options by
// this version; nothing otherwise (the file is to be done again).
std::optional<nlohmann::json> DoneEarlier(const std::filesystem::path& output, std::string_view inputSha,
                                          std::string_view optionsDigest);

// An append-only file of JSON lines shared by any number of processes: each
// line goes out in one write to a file opened for appending, then is synced,
// so a crash loses at most the line being written.
class Manifest {
 public:
  static std::unique_ptr<Manifest> Open(const std::filesystem::path& path, std::string& error);
  ~Manifest();
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  bool Append(const nlohmann::json& record, std::string& error);
  const std::filesystem::path& Path() const { return path_; }

 private:
  Manifest(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

// Input names in the order a folder search visits them: element by element.
struct PathOrder {
  bool operator()(std::string_view a, std::string_view b) const;
};

// Manifests read back and merged as they are read, so that memory holds one
// line per input, not every line. Lines that do not parse are skipped with a
// warning (a cut last line is what a killed writer leaves); a record of another
// program version is an error.
struct ManifestContents {
  struct Latest {
    std::string finished;
    std::string line;  // the record, as written
  };
  // The latest record of each input name: the later "finished", then the later line.
  std::map<std::string, Latest, PathOrder> latest;
  int64_t runMicroseconds = 0;  // the runs' own durations, added up
  int runs = 0;
  size_t skipped = 0;  // lines not taken
  std::vector<std::string> warnings;
  std::string error;  // set: nothing may be merged
};
void ReadManifest(const std::filesystem::path& path, ManifestContents& into);

// "2026-12-14T10:46:45.123456Z": sorts as text in time order.
std::string UtcTimestamp();

}  // namespace kv
