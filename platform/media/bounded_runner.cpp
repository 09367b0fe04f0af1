#include "platform/media/bounded_runner.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Shared with the thread, which outlives the runner when it was abandoned.
struct BoundedRunner::Shared {
  std::mutex mutex;
  std::condition_variable wake, finished;
  Job job, whenAbandoned;
  bool pending = false;    // a job has been given and has not finished
  bool abandoned = false;  // ... and its caller stopped waiting
  bool quit = false;
};

// One thread for the runner's life: starting one per job would cost the
// loop's restarts their time.
BoundedRunner::BoundedRunner() : shared_(std::make_shared<Shared>()) {
  std::thread([shared = shared_] { serve(*shared); }).detach();
}

BoundedRunner::~BoundedRunner() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->wake.notify_all();
}

bool BoundedRunner::run(Job job, std::chrono::milliseconds bound, Job whenAbandoned) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.pending) return false;
  s.job = std::move(job);
  s.whenAbandoned = std::move(whenAbandoned);
  s.abandoned = false;
  s.pending = true;
  s.wake.notify_all();
  if (s.finished.wait_for(lock, bound, [&] { return !s.pending; })) return true;
  s.abandoned = true;
  return false;
}

bool BoundedRunner::stuck() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->pending;
}

void BoundedRunner::serve(Shared& s) {
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.pending || s.quit; });
    if (!s.pending) return;
    Job job = std::exchange(s.job, nullptr);
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    // Decided under the lock: a caller that gave up has handed over what
    // `whenAbandoned` releases, and must get it run.
    if (s.abandoned) {
      Job after = std::exchange(s.whenAbandoned, nullptr);
      lock.unlock();
      if (after) after();
      after = nullptr;
      lock.lock();
    }
    s.whenAbandoned = nullptr;
    s.pending = false;
    s.finished.notify_all();
  }
}

}  // namespace platform
