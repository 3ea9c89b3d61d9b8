/*
 * Checks the small concurrency helpers by having eight threads work on one shared value and
 * comparing the final count with the number of operations, so a lost update shows as a total that
 * is too small. The atomic wrappers are also read and written as whole values, and the one-time
 * block is run several times on a single thread.
 */
#include "core/atomic.h"
#include "core/atomic_variable.h"
#include "core/once.h"
#include "core/spin_lock.h"

#include "platform/dispatch/dispatch_labels.h"

#include <QSet>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

constexpr int kThreads = 8;
constexpr int kIncrements = 2000;

// Joins all threads before it returns, so the body and whatever it captures by reference outlive
// them. Each thread gets its own number from 0 to 7.
template <class Body>
void runOnThreads(Body body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&body, t] { body(t); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

TEST(AtomicVariable, MutateIsAtomicAcrossThreads) {
  AtomicVariable<int> counter(0);
  AtomicVariable<QSet<int>> seen(QSet<int>{});
  runOnThreads([&](int t) {
    for (int i = 0; i < kIncrements; ++i) {
      // The increment has to happen inside mutate(). Reading value() and then writing it back
      // would let two threads store the same number.
      counter.mutate([](int& value) { ++value; });
      // The numbers do not overlap: thread 3 at step 5 inserts 6005. The set ends with 8 × 2000 =
      // 16000 members only if no insert is lost.
      seen.mutate([&](QSet<int>& set) { set.insert(t * kIncrements + i); });
    }
  });
  EXPECT_EQ(counter.value(), kThreads * kIncrements);
  EXPECT_EQ(seen.value().size(), kThreads * kIncrements);
}

TEST(AtomicVariable, ReadsAndWritesWholeValues) {
  AtomicVariable<QString> error{QString()};
  EXPECT_TRUE(error.value().isEmpty());
  error.setValue(QStringLiteral("Upload failed"));
  EXPECT_EQ(error.value(), QStringLiteral("Upload failed"));
}

TEST(Atomic, MutateIsAtomicAcrossThreads) {
  Atomic<QSet<int>> states(QSet<int>{}, QString::fromLatin1(kStatesSetQueueLabel));
  EXPECT_EQ(states.label(), QStringLiteral("com.kelvo.statesSetQueue"));
  // The projected value is the object itself, not a copy, so it can be used to mutate the stored
  // value.
  EXPECT_EQ(&states.projectedValue(), &states);
  runOnThreads([&](int t) {
    for (int i = 0; i < 500; ++i) {
      states.mutate([&](QSet<int>& set) { set.insert(t * 500 + i); });
    }
  });
  EXPECT_EQ(states.wrappedValue().size(), kThreads * 500);

  states.setWrappedValue({7});
  EXPECT_EQ(states.wrappedValue(), QSet<int>{7});
}

TEST(Atomic, HoldsValuesWithoutADefaultConstructor) {
  struct Progress {
    explicit Progress(double v) : value(v) {}
    double value;
  };
  Atomic<Progress> progress(Progress(0.5), QString::fromLatin1(kProgressSetQueueLabel));
  progress.mutate([](Progress& p) { p.value += 0.25; });
  EXPECT_DOUBLE_EQ(progress.wrappedValue().value, 0.75);
}

TEST(SpinLock, GuardsASharedCounter) {
  SpinLock lock;
  // A plain integer, so the lock alone keeps the increments apart.
  long long counter = 0;
  runOnThreads([&](int) {
    for (int i = 0; i < kIncrements; ++i) {
      std::lock_guard guard(lock);
      ++counter;
    }
  });
  EXPECT_EQ(counter, kThreads * kIncrements);
}

TEST(Once, RunsItsBlockTheFirstTimeOnly) {
  Once once;
  int runs = 0;
  once.run([&] { ++runs; });
  once.run([&] { ++runs; });
  once.run([&] { runs += 10; });
  EXPECT_EQ(runs, 1);

  // Whether a block has run is remembered per Once object; another one starts afresh.
  Once other;
  other.run([&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace kelvo
