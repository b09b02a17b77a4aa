/*
 * Checks how the hub hands events to the pages that are open. Each page has a queue from Open,
 * Publish adds to the open queues, and a page takes events out with Next. Shutdown puts in a last
 * event and closes the queues.
 */
#include "gui/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv {
namespace {

// Takes what is waiting, in order, as "type:data"; the zero wait makes Next come back empty
// instead of blocking once the queue has run out.
std::vector<std::string> Drain(PageQueue& q) {
  std::vector<std::string> out;
  while (auto e = q.Next(std::chrono::milliseconds(0))) out.push_back(e->type + ":" + e->data);
  return out;
}

TEST(EventHubTest, ProgressIsCoalescedWhileEndStatesAndTextsAreAllKept) {
  EventHub hub;
  auto slow = hub.Open();
  // Events with the same key, the third field, replace each other in place: 100 arrives last but
  // stands before "half", where progress was first queued.
  for (int i = 0; i <= 100; ++i) {
    hub.Publish({"progress", std::to_string(i), "progress"});
    if (i == 50) hub.Publish({"status", "half", {}});
  }
  hub.Publish({"complete", "done", {}});
  hub.Publish({"status", "Ready", {}});
  EXPECT_EQ(Drain(*slow),
            (std::vector<std::string>{"progress:100", "status:half", "complete:done", "status:Ready"}));
}

TEST(EventHubTest, EveryPageGetsItsOwnQueueStartingWithTheSnapshot) {
  EventHub hub;
  auto first = hub.Open();
  hub.Publish({"status", "a", {}});
  auto second = hub.Open({{"status", "snapshot", {}}});
  hub.Publish({"status", "b", {}});
  EXPECT_EQ(hub.PageCount(), 2u);
  EXPECT_EQ(Drain(*first), (std::vector<std::string>{"status:a", "status:b"}));
  EXPECT_EQ(Drain(*second), (std::vector<std::string>{"status:snapshot", "status:b"}));
  hub.Close(first);
  EXPECT_EQ(hub.PageCount(), 1u);
}

TEST(EventHubTest, ShutdownDeliversTheLastEventAndWakesAWaitingPage) {
  EventHub hub;
  auto q = hub.Open();
  std::optional<PageEvent> got;
  // The wait is far longer than a test run, so join returns in time only if Shutdown wakes the
  // reader or its event is already there.
  std::thread reader([&] { got = q->Next(std::chrono::hours(1)); });
  hub.Shutdown({"ended", "{}", {}});
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type, "ended");
  EXPECT_TRUE(q->Closed());
  // A page that connects after the shutdown gets a closed queue, so it does not wait for events
  // that cannot come.
  EXPECT_TRUE(hub.Open()->Closed());
}

}  // namespace
}  // namespace kv
