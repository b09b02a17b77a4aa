// Server-sent events for the open pages: one queue per page. The worker thread
// publishes and never waits for a page; progress of the same kind replaces the
// copy still waiting in a queue, while end states and texts are always kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct PageEvent {
  std::string type;  // the SSE event name
  std::string data;  // one line of JSON
  // Events with the same non-empty key replace each other while queued.
  std::string coalesceKey;
};

class PageQueue {
 public:
  // The next event, or nothing when `wait` passed first or the queue was closed.
  std::optional<PageEvent> Next(std::chrono::milliseconds wait);
  bool Closed() const;

 private:
  friend class EventHub;
  void Push(const PageEvent& e);
  void Close();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PageEvent> events_;
  bool closed_ = false;
};

class EventHub {
 public:
  // A queue for a newly connected page; it starts with the events of `snapshot`.
  std::shared_ptr<PageQueue> Open(const std::vector<PageEvent>& snapshot = {});
  void Close(const std::shared_ptr<PageQueue>& queue);
  void Publish(const PageEvent& e);
  size_t PageCount() const;
  // Sends `last` to every page and closes every queue; later Opens get closed queues.
  void Shutdown(const PageEvent& last);
  // Time of the last moment a page was connected (or of construction).
  std::chrono::steady_clock::time_point LastSeen() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PageQueue>> queues_;
  bool shutDown_ = false;
  std::chrono::steady_clock::time_point lastSeen_ = std::chrono::steady_clock::now();
};

}  // namespace kv
