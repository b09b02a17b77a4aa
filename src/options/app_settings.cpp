/*
 * Keeps the named texts and the recent output folders in memory between a Load from the settings
 * store and a Save back into it. Folders are stored as numbered "Recent" values beside a count and
 * the current index, and both directions share the same name format. The folder list and its index
 * change together under one mutex, so each method that touches them takes the lock itself; the
 * named texts are read and written without it.
 */
#include "options/app_settings.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "options/settings_store.h"

namespace kv {

namespace {

constexpr std::string_view kItemCounts = "ItemCounts";
constexpr std::string_view kLastFolder = "LastFolder";
constexpr std::string_view kRecentPrefix = "Recent";

std::string RecentName(size_t index) {
  return std::string(kRecentPrefix) + std::to_string(index);
}

// The index of a "Recent<n>" value written as "%s%d" would write it; -1 otherwise.
int64_t RecentIndex(std::string_view name) {
  // "Recent12" gives 12, while "Recent07", "Recent3x", a bare "Recent" and a number too large for
  // 64 bits give -1. Refusing leading zeros keeps "Recent07" from standing for the same entry as
  // "Recent7". A minus sign does parse, so callers must test for any negative result, not only -1.
  if (!name.starts_with(kRecentPrefix)) return -1;
  const std::string_view digits = name.substr(kRecentPrefix.size());
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return -1;
  int64_t index = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return index;
}

}  // namespace

AppSettings::AppSettings(AppFolders folders) : folders_(std::move(folders)) {}

std::string AppSettings::Entry(std::string_view name) const {
  for (size_t i = 0; i < kEntryNames.size(); ++i)
    if (kEntryNames[i] == name) return entries_[i];
  return {};
}

bool AppSettings::SetEntry(std::string_view name, std::string_view value) {
  for (size_t i = 0; i < kEntryNames.size(); ++i) {
    if (kEntryNames[i] == name) {
      entries_[i] = std::string(value);
      return true;
    }
  }
  return false;
}

std::vector<std::string> AppSettings::RecentFolders() const {
  const std::lock_guard lock(foldersMutex_);
  return recent_;
}

int32_t AppSettings::CurrentFolderIndex() const {
  const std::lock_guard lock(foldersMutex_);
  return current_;
}

std::string AppSettings::CurrentFolder() const {
  const std::lock_guard lock(foldersMutex_);
  // Load takes the stored index without a range check, so it can lie past the end of the list
  // here.
  if (current_ < 0 || static_cast<size_t>(current_) >= recent_.size()) return {};
  return recent_[static_cast<size_t>(current_)];
}

void AppSettings::AddOutputFolder(std::string_view folder) {
  const std::lock_guard lock(foldersMutex_);
  const auto it = std::find(recent_.begin(), recent_.end(), folder);
  if (it != recent_.end()) {
    // Moves the found entry to the front and keeps the order of the rest: choosing C in A, B, C, D
    // gives C, A, B, D.
    std::rotate(recent_.begin(), it, it + 1);
  } else {
    recent_.insert(recent_.begin(), std::string(folder));
    if (recent_.size() >= kMaxRecentFolders) recent_.pop_back();
  }
  current_ = 0;
}

bool AppSettings::ChooseOutputFolder(int32_t index) {
  const std::lock_guard lock(foldersMutex_);
  if (index < 0 || static_cast<size_t>(index) >= recent_.size()) return false;
  current_ = index;
  return true;
}

void AppSettings::UseSourceFolders() {
  const std::lock_guard lock(foldersMutex_);
  current_ = -1;
}

void AppSettings::Load(SettingsStore& store) {
  if (const auto options = store.OpenSection(kStoreOptions)) {
    // Once the section exists, a missing value clears its entry; without the section the entries
    // stay as they were.
    for (size_t i = 0; i < kEntryNames.size(); ++i)
      entries_[i] = options->GetText(kEntryNames[i]).value_or("");
  }
  std::vector<std::string> recent;
  int32_t current = -1;
  if (const auto folders = store.OpenSection(kStoreOutputFolders)) {
    const int32_t count = folders->GetNumber(kItemCounts).value_or(0);
    // Walk the values present rather than 0..count, so a wild count costs nothing.
    std::map<int64_t, std::string> byIndex;
    for (const StoreKey::Value& v : folders->Values()) {
      const int64_t index = RecentIndex(v.name);
      const std::string* text = std::get_if<std::string>(&v.data);
      if (index >= 0 && index < count && text != nullptr && !text->empty()) byIndex.emplace(index, *text);
    }
    // The map yields indexes in numeric order, so Recent10 follows Recent2, and gaps in the
    // numbering close up.
    for (auto& [index, folder] : byIndex) recent.push_back(std::move(folder));
    current = folders->GetNumber(kLastFolder).value_or(-1);
  }
  // The store is read into locals first, so other threads see either the old list and index or the
  // new pair.
  const std::lock_guard lock(foldersMutex_);
  recent_ = std::move(recent);
  current_ = current;
}

bool AppSettings::Save(SettingsStore& store, std::string& error) {
  StoreKey options = store.Section(kStoreOptions);
  for (size_t i = 0; i < kEntryNames.size(); ++i) options.SetText(kEntryNames[i], entries_[i]);
  StoreKey folders = store.Section(kStoreOutputFolders);
  {
    const std::lock_guard lock(foldersMutex_);
    // Values of a longer earlier list would otherwise linger beyond ItemCounts.
    for (const StoreKey::Value& v : folders.Values())
      if (RecentIndex(v.name) >= 0) folders.DeleteValue(v.name);
    for (size_t i = 0; i < recent_.size(); ++i) folders.SetText(RecentName(i), recent_[i]);
    folders.SetNumber(kItemCounts, static_cast<int32_t>(recent_.size()));
    folders.SetNumber(kLastFolder, current_);
  }
  // The lock is already released, so a thread asking for the current folder does not wait for the
  // disk.
  return store.Save(error);
}

}  // namespace kv
