/*
 * Rows and the key index change together under one mutex, so a key is indexed exactly while its
 * row is listed. Adding collects the movie between two locked checks of the key. Readers get
 * copies of the rows, but the tasks in them are shared with the list. Removing rows raises the
 * generation and adding leaves it alone, so a page can keep its copy and fetch just the new tail.
 */
#include "gui/batch_list.h"

#include <algorithm>

#include "analysis/movie_files.h"

namespace kv {

Refusal BatchList::Add(const std::filesystem::path& file, const std::filesystem::path& searched,
                       int64_t* id) {
  if (!HasEnding(file, ".swf") && !HasEnding(file, ".exe")) return Refusal::kWrongEnding;
  const std::string key = MovieKey(file);
  {
    // Held for this block alone, so that readers need not wait while the movie is collected. This
    // check merely spares a known file that work; the one before the insert decides.
    std::lock_guard lock(mutex_);
    if (index_.contains(key)) return Refusal::kDuplicate;
  }
  CollectedMovie m;
  if (const Refusal r = CollectMovie(file, searched, temp_, m); r != Refusal::kNone) return r;
  BatchRow row;
  // With "/films" searched, "/films/a/intro.swf" shows as "a/intro.swf"; added by itself it shows
  // as "intro.swf".
  row.text = searched.empty() ? file.filename().string() : file.lexically_relative(searched).string();
  row.task = std::make_shared<OptimizationTask>(m.input, m.source, m.source, m.outputFolder, m.outputName);
  row.defaultName = m.outputName;
  std::error_code ec;
  row.size = std::filesystem::file_size(m.input, ec);
  // On failure file_size returns the largest value of its type, so 0 replaces it and the row is
  // still added.
  if (ec) row.size = 0;
  std::lock_guard lock(mutex_);
  // Another thread may have taken the same file meanwhile.
  if (index_.contains(key)) return Refusal::kDuplicate;
  // Ids are not reused after a removal, so an old id cannot reach a newer row.
  row.id = nextId_++;
  row.key = key;
  index_.insert(key);
  if (id != nullptr) *id = row.id;
  rows_.push_back(std::move(row));
  return Refusal::kNone;
}

bool BatchList::SetTarget(int64_t id, const std::string& folder, const std::string& name) {
  std::lock_guard lock(mutex_);
  for (auto& r : rows_)
    if (r.id == id) {
      r.task->SetOutput(folder, name);
      return true;
    }
  return false;
}

size_t BatchList::Remove(std::span<const int64_t> ids) {
  const std::set<int64_t> gone(ids.begin(), ids.end());
  std::lock_guard lock(mutex_);
  const size_t before = rows_.size();
  std::erase_if(rows_, [&](const BatchRow& r) {
    if (!gone.contains(r.id)) return false;
    // The key goes with its row, or the same file would be refused as a duplicate later.
    index_.erase(r.key);
    return true;
  });
  if (rows_.size() != before) ++generation_;
  return before - rows_.size();
}

size_t BatchList::RemoveAll() {
  std::lock_guard lock(mutex_);
  const size_t n = rows_.size();
  rows_.clear();
  index_.clear();
  // Raised even when the list was already empty, unlike in the other removals.
  ++generation_;
  return n;
}

size_t BatchList::RemoveFinished() {
  std::lock_guard lock(mutex_);
  const size_t before = rows_.size();
  std::erase_if(rows_, [&](const BatchRow& r) {
    if (!r.task->done.load()) return false;
    index_.erase(r.key);
    return true;
  });
  if (rows_.size() != before) ++generation_;
  return before - rows_.size();
}

std::vector<BatchRow> BatchList::Rows(size_t from) const {
  std::lock_guard lock(mutex_);
  // `from` is a position, not an id: of five rows, 3 gives the last two, and 5 or more gives none.
  if (from >= rows_.size()) return {};
  return {rows_.begin() + static_cast<std::ptrdiff_t>(from), rows_.end()};
}

std::vector<TaskRef> BatchList::Tasks() const {
  std::lock_guard lock(mutex_);
  std::vector<TaskRef> out;
  for (const auto& r : rows_) out.push_back(r.task);
  return out;
}

TaskRef BatchList::Task(int64_t id) const {
  std::lock_guard lock(mutex_);
  for (const auto& r : rows_)
    if (r.id == id) return r.task;
  return nullptr;
}

size_t BatchList::Size() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

bool BatchList::AnyFinished() const {
  std::lock_guard lock(mutex_);
  return std::any_of(rows_.begin(), rows_.end(), [](const BatchRow& r) { return r.task->done.load(); });
}

uint64_t BatchList::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace kv
