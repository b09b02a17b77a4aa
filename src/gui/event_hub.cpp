/*
 * Passes events from publishing threads to a queue for each connected page. Publish copies an
 * event into each open queue, and the page's connection takes it out with Next. The hub's lock is
 * taken before a queue's lock, never the other way round. Close and Shutdown decide when a page
 * stops counting as connected.
 */
#include "gui/event_hub.h"

#include <algorithm>

namespace kv {

std::optional<PageEvent> PageQueue::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [&] { return !events_.empty() || closed_; });
  // Events still queued at closing are handed out first, so the last one sent by Shutdown is not
  // lost.
  if (events_.empty()) return std::nullopt;
  PageEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

bool PageQueue::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_ && events_.empty();
}

void PageQueue::Push(const PageEvent& e) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    const auto same = e.coalesceKey.empty()
                          ? events_.end()
                          : std::find_if(events_.begin(), events_.end(),
                                         [&](const PageEvent& q) { return q.coalesceKey == e.coalesceKey; });
    // The newer event takes the old one's place in the queue, so it does not lose its turn.
    if (same != events_.end()) {
      *same = e;
    } else {
      events_.push_back(e);
    }
  }
  ready_.notify_all();
}

void PageQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::shared_ptr<PageQueue> EventHub::Open(const std::vector<PageEvent>& snapshot) {
  auto q = std::make_shared<PageQueue>();
  // Filled before the queue is registered, so the snapshot comes ahead of published events.
  for (const auto& e : snapshot) q->Push(e);
  std::lock_guard lock(mutex_);
  if (shutDown_) {
    q->Close();
    return q;
  }
  queues_.push_back(q);
  lastSeen_ = std::chrono::steady_clock::now();
  return q;
}

void EventHub::Close(const std::shared_ptr<PageQueue>& queue) {
  std::lock_guard lock(mutex_);
  std::erase(queues_, queue);
  lastSeen_ = std::chrono::steady_clock::now();
}

void EventHub::Publish(const PageEvent& e) {
  std::lock_guard lock(mutex_);
  for (const auto& q : queues_) q->Push(e);
}

size_t EventHub::PageCount() const {
  std::lock_guard lock(mutex_);
  return queues_.size();
}

void EventHub::Shutdown(const PageEvent& last) {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  for (const auto& q : queues_) {
    q->Push(last);
    q->Close();
  }
}

std::chrono::steady_clock::time_point EventHub::LastSeen() const {
  std::lock_guard lock(mutex_);
  // With a page connected this is the present moment, so idle time counts from the last
  // disconnect.
  return queues_.empty() ? lastSeen_ : std::chrono::steady_clock::now();
}

}  // namespace kv
