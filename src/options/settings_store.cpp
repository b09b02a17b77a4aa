/*
 * Keeps the settings as one JSON tree in memory, filled by Load and written out by Save. Subkeys
 * are nested objects and the other members are values; a StoreKey points straight into the tree,
 * so a change made through a handle is part of the next Save. Load replaces the tree's contents,
 * so subkey handles taken earlier must be opened again afterwards. It also sets the flag that
 * tells Save whether the file may be overwritten.
 */
#include "options/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/bounded_read.h"
#include "options/app_folders.h"

namespace kv {

namespace {

using Json = nlohmann::json;

// Deeper than any layout of ours; refusing it keeps the recursive writer's stack bounded.
constexpr int kMaxDepth = 32;

// Thrown out of the parser callback in Load. It is a type of its own so that Load can tell
// excessive depth from a JSON syntax error.
struct TooDeep {};

// Gives a number only if it is an integer that fits 32 bits; 5.0, true and 2147483648 all give
// nothing instead of a rounded or wrapped value.
std::optional<int32_t> AsNumber(const Json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  // The parser holds non-negative integers as unsigned. Read as int64_t, 18446744073709551615
  // would turn into -1 and pass the range test below, so these are checked in their own type.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(u);
  }
  const auto i = v.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(i);
}

}  // namespace

std::optional<int32_t> StoreKey::GetNumber(std::string_view name) const {
  const auto it = node_->find(name);
  if (it == node_->end()) return std::nullopt;
  return AsNumber(*it);
}

std::optional<std::string> StoreKey::GetText(std::string_view name) const {
  const auto it = node_->find(name);
  if (it == node_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Replaces whatever has this name, including a subkey with everything in it.
void StoreKey::SetNumber(std::string_view name, int32_t value) {
  (*node_)[std::string(name)] = value;
}
void StoreKey::SetText(std::string_view name, std::string_view value) {
  (*node_)[std::string(name)] = std::string(value);
}

void StoreKey::DeleteValue(std::string_view name) {
  const auto it = node_->find(name);
  // A subkey of this name is left alone; DeleteSubkey is the way to remove one.
  if (it != node_->end() && !it->is_object()) node_->erase(it);
}

std::vector<StoreKey::Value> StoreKey::Values() const {
  std::vector<Value> out;
  for (const auto& [name, v] : node_->items()) {
    if (v.is_object()) continue;
    // Starts as "something else", so a fraction, an array or a number too large for 32 bits is
    // still listed by name but carries no data.
    Value value{name, std::monostate{}};
    if (const auto n = AsNumber(v))
      value.data = *n;
    else if (v.is_string())
      value.data = v.get<std::string>();
    out.push_back(std::move(value));
  }
  return out;
}

std::optional<StoreKey> StoreKey::OpenSubkey(std::string_view name) const {
  const auto it = node_->find(name);
  if (it == node_->end() || !it->is_object()) return std::nullopt;
  // The handle points at the node itself, not a copy, so it can be used to write even though this
  // method is const.
  return StoreKey(&*it);
}

StoreKey StoreKey::CreateSubkey(std::string_view name) {
  // Indexing adds a null member when the name is missing; null is not an object, so the next line
  // turns it into an empty key.
  Json& child = (*node_)[std::string(name)];
  if (!child.is_object()) child = Json::object();  // a stray value of that name gives way to the key
  return StoreKey(&child);
}

bool StoreKey::DeleteSubkey(std::string_view name) {
  const auto it = node_->find(name);
  if (it == node_->end() || !it->is_object()) return false;
  // Frees the whole branch; handles to this subkey or to anything below it must not be used
  // afterwards.
  node_->erase(it);
  return true;
}

std::vector<std::string> StoreKey::SubkeyNames() const {
  std::vector<std::string> out;
  for (const auto& [name, v] : node_->items())
    if (v.is_object()) out.push_back(name);
  return out;
}

SettingsStore::SettingsStore(std::filesystem::path file)
    : file_(std::move(file)), root_(std::make_unique<Json>(Json::object())) {}

SettingsStore::~SettingsStore() = default;

StoreKey SettingsStore::Root() {
  return StoreKey(root_.get());
}

std::filesystem::path SettingsStore::SetAsidePath() const {
  std::filesystem::path p = file_;
  // Appended to the full name, not put in place of the extension: "settings.json" becomes
  // "settings.json.bad".
  p += ".bad";
  return p;
}

std::string SettingsStore::Load() {
  *root_ = Json::object();
  // Lifts a refusal left by an earlier Load, since this attempt decides anew.
  mayWrite_ = true;
  if (file_.empty()) return {};
  std::string bytes;
  std::string why;
  bool missing = false;
  if (ReadBoundedFile(file_, kMaxFileSize, bytes, why, &missing)) {
    try {
      const auto depthCheck = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) throw TooDeep{};
        // True tells the parser to keep the element; the callback is there only to watch the
        // depth.
        return true;
      };
      Json parsed = Json::parse(bytes, depthCheck);
      if (parsed.is_object()) {
        *root_ = std::move(parsed);
        return {};
      }
      why = "not a JSON object";
    } catch (const Json::exception& e) {
      why = e.what();
    } catch (const TooDeep&) {
      why = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    }
  } else if (missing) {
    // No file yet is a normal start: there is no warning, and Save may create the file.
    return {};
  }
  const std::filesystem::path aside = SetAsidePath();
  // Reached for unreadable, oversized, malformed and too deeply nested files alike. The rename
  // moves the old content out of the way before a later Save can write to this path.
  if (std::rename(file_.c_str(), aside.c_str()) != 0) {
    mayWrite_ = false;
    return "kelvara: the settings store " + file_.string() + " cannot be read (" + why + ") nor set aside (" +
           std::strerror(errno) + "); defaults are used and it is left untouched";
  }
  return "kelvara: the settings store " + file_.string() + " was damaged (" + why + "); it was kept as " +
         aside.string() + " and the defaults are used";
}

bool SettingsStore::Save(std::string& error) {
  // A store without a file has nothing to write, which counts as success.
  if (file_.empty()) return true;
  if (!mayWrite_) {
    error = "the settings store " + file_.string() + " could not be read at start; it is left untouched";
    return false;
  }
  if (!CreateFolders(file_.parent_path(), error)) return false;
  // Texts that are not valid UTF-8 (a name typed in another encoding) must not stop the save.
  const std::string text = root_->dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  return AtomicWriteFile(file_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
}

}  // namespace kv
