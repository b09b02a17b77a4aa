// The per-user settings store: a hierarchy of keys holding named 32-bit numbers
// and texts, kept in one JSON file and written whole through a temporary file,
// so a crash leaves either the old file or the new one. The section and value
// names are those the program has always used (Options, OutputFolders, Presets…).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

inline constexpr std::string_view kStoreOptions = "Options";
inline constexpr std::string_view kStoreOutputFolders = "OutputFolders";
inline constexpr std::string_view kStorePresets = "Presets";
inline constexpr std::string_view kStoreLocalization = "Localization";

// A handle on one key of a store; valid while the key exists and the store lives.
class StoreKey {
 public:
  // A value as read: a 32-bit number, a text, or something else (skipped by readers).
  using Data = std::variant<std::monostate, int32_t, std::string>;
  struct Value {
    std::string name;
    Data data;
  };

  std::optional<int32_t> GetNumber(std::string_view name) const;
  std::optional<std::string> GetText(std::string_view name) const;
  void SetNumber(std::string_view name, int32_t value);
  void SetText(std::string_view name, std::string_view value);
  void DeleteValue(std::string_view name);
  // Every value (not subkeys) in name order.
  std::vector<Value> Values() const;

  // Nothing when the subkey is missing (or the name holds a value instead).
  std::optional<StoreKey> OpenSubkey(std::string_view name) const;
  // Opens the subkey, creating it when missing.
  StoreKey CreateSubkey(std::string_view name);
  bool DeleteSubkey(std::string_view name);
  // Subkey names in byte order.
  std::vector<std::string> SubkeyNames() const;

 private:
  friend class SettingsStore;
  explicit StoreKey(nlohmann::json* node) : node_(node) {}
  nlohmann::json* node_;
};

class SettingsStore {
 public:
  // Files larger than this are not settings; they are treated as damaged.
  static constexpr uintmax_t kMaxFileSize = 16u << 20;

  // An empty path keeps the store in memory only.
  explicit SettingsStore(std::filesystem::path file = {});
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Reads the file. A missing file gives an empty store. A file that cannot be
  // read or parsed is renamed to "<file>.bad" and the store starts empty; the
  // returned text is then the one warning to show (empty otherwise). When even
  // the rename fails the store refuses to save, so the file is never overwritten
  // unread.
  std::string Load();
  // Writes the whole store atomically, creating the folder when missing.
  bool Save(std::string& error);

  StoreKey Root();
  // Opens a top-level section, creating it when missing.
  StoreKey Section(std::string_view name) { return Root().CreateSubkey(name); }
  std::optional<StoreKey> OpenSection(std::string_view name) { return Root().OpenSubkey(name); }

  const std::filesystem::path& File() const { return file_; }
  std::filesystem::path SetAsidePath() const;

 private:
  std::filesystem::path file_;
  std::unique_ptr<nlohmann::json> root_;
  bool mayWrite_ = true;
};

}  // namespace kv
