/*
 * Checks a container that builds shared services by key on first use and keeps them until they are
 * released. Small service types record their construction or destruction, so the tests can follow
 * creation under concurrent access, the order of release, and cycles between services. The last
 * test covers misuse, which is expected to end the process with the key in the message.
 */
#include "platform/container/container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

struct Counter {
  // Static, and so shared by each test in this process that builds a Counter; the concurrency test
  // sets it to zero before it starts.
  static inline std::atomic<int> created{0};
  Counter() {
    ++created;
    // Widen the window in which a second thread could create another one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

TEST(ContainerTest, SingletonIsCreatedOnceUnderConcurrentFirstResolution) {
  Container container;
  Counter::created = 0;
  container.registerFactory<Counter>(QStringLiteral("counter"), [] { return std::make_shared<Counter>(); });
  EXPECT_FALSE(container.isResolved(QStringLiteral("counter")));

  constexpr int threads = 8;
  // Holds the workers until all eight have arrived, so that their first calls to resolve() fall
  // together inside the 20 ms the constructor takes.
  std::barrier start(threads);
  // Sized up front so that each thread writes only its own element and the vector needs no lock.
  std::vector<std::shared_ptr<Counter>> results(threads);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    // The index is captured by value because the loop goes on changing i while the threads run.
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = container.resolve<Counter>(QStringLiteral("counter"));
    });
  }
  // The results may only be read after the joins, which also make the threads' writes visible
  // here.
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(Counter::created, 1);
  for (const auto& result : results) EXPECT_EQ(result, results.front());
  EXPECT_TRUE(container.isResolved(QStringLiteral("counter")));
}

// Two services that need each other: the first injects the second eagerly,
// the second reaches the first only through a weak lazy injection; a third
// holds the first lazily.
struct SecondService;
struct FirstService {
  // The container is passed on because the injected member resolves "second" while this
  // constructor runs.
  explicit FirstService(Container& c) : second(QStringLiteral("second"), c) {}
  Injected<SecondService> second;
};
struct SecondService {
  // Resolving "first" already here would ask for a service whose factory is still running, so only
  // the key and the container are kept until first use.
  explicit SecondService(Container& c) : first(QStringLiteral("first"), c) {}
  WeakLazyInjected<FirstService> first;
};
struct ThirdService {
  explicit ThirdService(Container& c) : first(QStringLiteral("first"), c) {}
  LazyInjected<FirstService> first;
};

// Appends its name to `gone` when destroyed; a `resolveOnDestruction` key
// is resolved from the destructor.
struct Named {
  Named(QString name, std::vector<QString>& gone, Container& container, QString resolveOnDestruction = {})
      : name(std::move(name)), gone(gone), container(container), resolveOnDestruction(std::move(resolveOnDestruction)) {}
  ~Named() {
    // Recorded before the resolve below, so a service made by this destructor appears in the list
    // after its maker.
    gone.push_back(name);
    if (!resolveOnDestruction.isEmpty()) container.resolve<Named>(resolveOnDestruction);
  }
  QString name;
  std::vector<QString>& gone;
  Container& container;
  QString resolveOnDestruction;
};

TEST(ContainerTest, ReleasingLetsGoOfTheServicesNewestFirstAndOfThoseMadeMeanwhile) {
  Container container;
  std::vector<QString> gone;
  // The two pointers are captured by value in the factory, since the parameters are gone by the
  // time it runs.
  const auto named = [&](const char* name, const char* resolves = "") {
    container.registerFactory<Named>(QString::fromLatin1(name), [&, name, resolves] {
      return std::make_shared<Named>(QString::fromLatin1(name), gone, container, QString::fromLatin1(resolves));
    });
  };
  named("first");
  named("second", "late");
  named("third");
  named("held");
  named("late");
  // Registered but not resolved, so it must not show up among the destroyed: releasing does not
  // build services.
  named("never");
  container.resolve<Named>(QStringLiteral("first"));
  container.resolve<Named>(QStringLiteral("second"));
  std::shared_ptr<Named> held = container.resolve<Named>(QStringLiteral("held"));
  container.resolve<Named>(QStringLiteral("third"));

  container.releaseInstances();
  // Creation order was first, second, held, third. Going backwards, third is destroyed, held
  // survives through the local pointer, and second makes late while being destroyed. That newcomer
  // is then let go of before first.
  EXPECT_EQ(gone, (std::vector<QString>{QStringLiteral("third"), QStringLiteral("second"), QStringLiteral("late"),
                                        QStringLiteral("first")}))
      << "made by the second one's destructor, let go of in turn";
  // The container has given up its reference even though the object is still alive, so resolving
  // the key again would run the factory anew.
  EXPECT_FALSE(container.isResolved(QStringLiteral("held")));
  EXPECT_EQ(held->name, QStringLiteral("held")) << "a service held elsewhere goes with its holder";
  held.reset();
  EXPECT_EQ(gone.back(), QStringLiteral("held"));
  EXPECT_TRUE(container.hasFactory(QStringLiteral("first"))) << "the factories stay";
}

TEST(ContainerTest, LazyAndWeakLazyInjectionsBreakACycle) {
  Container container;
  container.registerFactory<FirstService>(QStringLiteral("first"),
                                          [&] { return std::make_shared<FirstService>(container); });
  container.registerFactory<SecondService>(QStringLiteral("second"),
                                           [&] { return std::make_shared<SecondService>(container); });
  container.registerFactory<ThirdService>(QStringLiteral("third"),
                                          [&] { return std::make_shared<ThirdService>(container); });

  // Resolved before anything else, so that the next check can tell whether building the third
  // service also built the first.
  auto third = container.resolve<ThirdService>(QStringLiteral("third"));
  EXPECT_FALSE(container.isResolved(QStringLiteral("first"))) << "a lazy injection resolves on first use only";

  auto first = container.resolve<FirstService>(QStringLiteral("first"));
  EXPECT_TRUE(container.isResolved(QStringLiteral("second")));
  // The weak injection is looked up only now, when the first service is complete, and finds that
  // same instance rather than making another.
  EXPECT_EQ(first->second->first.get(), first);
  EXPECT_EQ(third->first.get(), first);
}

// Needs itself eagerly, so its factory is entered again before the first call has finished.
struct Looping {
  explicit Looping(Container& c) : self(QStringLiteral("looping"), c) {}
  Injected<Looping> self;
};

using ContainerDeathTest = ::testing::Test;

// EXPECT_DEATH runs its statement in a child process and matches the pattern against what that
// process writes to standard error, so each failure leaves this container as it was for the next
// check.
TEST_F(ContainerDeathTest, ProgrammingErrorsStopWithTheKeyInTheMessage) {
  Container container;
  container.registerFactory<Counter>(QStringLiteral("counter"), [] { return std::make_shared<Counter>(); });
  container.registerFactory<Looping>(QStringLiteral("looping"),
                                     [&] { return std::make_shared<Looping>(container); });

  EXPECT_DEATH(container.resolve<Counter>(QStringLiteral("missingService")), "missingService");
  // The key exists but was registered for another type, which must stop the program instead of
  // returning a wrongly typed pointer.
  EXPECT_DEATH(container.resolve<FirstService>(QStringLiteral("counter")), "counter");
  EXPECT_DEATH(container.resolve<Looping>(QStringLiteral("looping")), "Cycle.*looping");
  EXPECT_DEATH(container.registerFactory<Counter>(QStringLiteral("counter"), [] { return nullptr; }),
               "already registered.*counter");
}

}  // namespace
}  // namespace kelvo
