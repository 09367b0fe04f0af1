// The runner that bounds the media device's waits: a job within its bound is
// waited for, one past it is left to finish on its own, and the runner
// refuses work until then.
#include "platform/media/bounded_runner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Events in the order the runner's thread saw them.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> events;
  // Takes the lock because the runner's thread writes here while the test's thread may be reading.
  void note(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  // Hands back a copy made under the lock, so the caller compares a list that no later note can
  // change.
  std::vector<std::string> read() {
    std::lock_guard lock(mutex);
    return events;
  }
};

TEST(BoundedRunner, AJobWithinItsBoundIsWaitedForAndWhatItHoldsIsReleasedFirst) {
  BoundedRunner runner;
  auto held = std::make_shared<int>(0);
  int ran = 0;
  // The job may write to a local by reference because a true result means it has already ended.
  EXPECT_TRUE(runner.run([held, &ran] { ran = ++*held; }, 2000ms, [] { ADD_FAILURE() << "not abandoned"; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(held.use_count(), 1) << "the job's copy outlived the run";
  EXPECT_FALSE(runner.stuck());
  EXPECT_TRUE(runner.run([&ran] { ++ran; }, 2000ms)) << "the thread stays for the next job";
  EXPECT_EQ(ran, 2);
}

TEST(BoundedRunner, AJobPastItsBoundIsAbandonedAndTheRunnerRefusesWorkUntilItEnds) {
  BoundedRunner runner;
  auto journal = std::make_shared<Journal>();
  std::promise<void> release;
  // A shared future can be copied into the job, which then blocks until the test sets the promise.
  std::shared_future<void> released = release.get_future().share();
  auto held = std::make_shared<int>(0);

  QElapsedTimer clock;
  clock.start();
  // Everything is captured by value, since the job goes on after this call returns. held is there
  // only so that its use count shows when the job's captures are destroyed.
  const bool done = runner.run(
      [journal, released, held] {
        released.wait();
        journal->note("job");
      },
      100ms, [journal] { journal->note("abandoned"); });
  EXPECT_FALSE(done);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(runner.stuck());
  auto refusedRan = std::make_shared<bool>(false);
  clock.restart();
  EXPECT_FALSE(runner.run([refusedRan] { *refusedRan = true; }, 2000ms));
  EXPECT_LT(clock.elapsed(), 500) << "refused at once, not waited for";

  release.set_value();
  // Polls for about 2 s at most (400 times 5 ms). The checks below wait no further, so stuck() may
  // turn false only once the abandoned callback has run and the job's captures are gone.
  for (int i = 0; i < 400 && runner.stuck(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(runner.stuck());
  EXPECT_EQ(journal->read(), (std::vector<std::string>{"job", "abandoned"}));
  EXPECT_EQ(held.use_count(), 1) << "the abandoned job kept what it held";
  EXPECT_FALSE(*refusedRan) << "a refused job is never run";
  EXPECT_TRUE(runner.run([journal] { journal->note("next"); }, 2000ms));
  EXPECT_EQ(journal->read().back(), "next");
}

TEST(BoundedRunner, ARunnerDestroyedWhileItsJobIsAbandonedStillFinishesIt) {
  auto journal = std::make_shared<Journal>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  std::future<void> whenFinished = finished.get_future();
  {
    BoundedRunner runner;
    EXPECT_FALSE(runner.run(
        [journal, released] {
          released.wait();
          journal->note("job");
        },
        50ms,
        [journal, finished = std::make_shared<std::promise<void>>(std::move(finished))] {
          journal->note("abandoned");
          finished->set_value();
        }));
  }
  // Set only after the runner's scope has closed: a destructor that waited for the job would hang
  // there.
  release.set_value();
  // The callback notes its event before it sets the promise, so once this is ready the journal
  // holds both entries.
  ASSERT_EQ(whenFinished.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(journal->read(), (std::vector<std::string>{"job", "abandoned"}));
}

}  // namespace
