/*
 * Checks a list of delegates that passes a call on to its members in the order they were added. By
 * default the list holds them weakly, so its members live only as long as their owners keep them;
 * a constructor argument makes it hold them strongly. Listeners write into a shared log, which
 * shows who was told, in what order and how often.
 */
#include "core/multicast_delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvo {
namespace {

class RecordingEvents {
 public:
  virtual ~RecordingEvents() = default;
  virtual void didFinish(int id) = 0;
};

class Listener : public RecordingEvents {
 public:
  Listener(std::vector<int>* log, int tag) : log_(log), tag_(tag) {}
  // The tag goes into the hundreds, so listener 2 told of id 7 logs 207.
  void didFinish(int id) override { log_->push_back(tag_ * 100 + id); }

 private:
  std::vector<int>* log_;
  int tag_;
};

TEST(MulticastDelegate, TellsEveryDelegateOnceInOrder) {
  std::vector<int> log;
  MulticastDelegate<RecordingEvents> delegates;
  EXPECT_TRUE(delegates.isEmpty());
  auto first = std::make_shared<Listener>(&log, 1);
  auto second = std::make_shared<Listener>(&log, 2);
  delegates.add(first);
  delegates.add(second);
  // Adding the same object again neither doubles its calls nor moves it to the end.
  delegates.add(first);
  EXPECT_FALSE(delegates.isEmpty());

  delegates.invoke([](RecordingEvents& d) { d.didFinish(7); });
  EXPECT_EQ(log, (std::vector<int>{107, 207}));
}

TEST(MulticastDelegate, WeakEntriesVanishWhenReleased) {
  std::vector<int> log;
  MulticastDelegate<RecordingEvents> delegates;
  auto kept = std::make_shared<Listener>(&log, 1);
  auto released = std::make_shared<Listener>(&log, 2);
  delegates.add(kept);
  delegates.add(released);
  released.reset();

  delegates.invoke([](RecordingEvents& d) { d.didFinish(1); });
  EXPECT_EQ(log, std::vector<int>{101});
  EXPECT_FALSE(delegates.isEmpty());
  kept.reset();
  // No round runs between the release and this check, so isEmpty() itself has to disregard entries
  // whose object is gone.
  EXPECT_TRUE(delegates.isEmpty());
}

TEST(MulticastDelegate, StrongTableKeepsItsObjectsAlive) {
  std::vector<int> log;
  MulticastDelegate<RecordingEvents> delegates(true);
  auto listener = std::make_shared<Listener>(&log, 3);
  std::weak_ptr<Listener> watch = listener;
  delegates.add(listener);
  // The list now holds the only strong reference.
  listener.reset();
  EXPECT_FALSE(watch.expired());
  delegates.invoke([](RecordingEvents& d) { d.didFinish(2); });
  EXPECT_EQ(log, std::vector<int>{302});
}

TEST(MulticastDelegate, ChangesDuringARoundWaitForTheNextOne) {
  std::vector<int> log;
  MulticastDelegate<RecordingEvents> delegates;
  auto first = std::make_shared<Listener>(&log, 1);
  auto second = std::make_shared<Listener>(&log, 2);
  auto late = std::make_shared<Listener>(&log, 3);
  delegates.add(first);
  delegates.add(second);

  // The flag limits the changes to the first callback, which is the one for the first listener.
  bool changed = false;
  delegates.invoke([&](RecordingEvents& d) {
    if (!changed) {
      changed = true;
      second.reset();  // Still told in this round: the round holds it.
      delegates.add(late);
    }
    d.didFinish(0);
  });
  EXPECT_EQ(log, (std::vector<int>{100, 200}));

  log.clear();
  delegates.invoke([](RecordingEvents& d) { d.didFinish(0); });
  // The second listener has expired by now, and the late one gets its first call.
  EXPECT_EQ(log, (std::vector<int>{100, 300}));
}

}  // namespace
}  // namespace kelvo
