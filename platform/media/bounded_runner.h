#pragma once
// Runs jobs on a lasting thread of its own, so that the caller waits for each
// only so long: the media device's calls that may wait on the sound server
// (state changes, queries that reach the sound sink's clock).
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class BoundedRunner {
 public:
  using Job = std::function<void()>;

  BoundedRunner();
  // The thread ends once idle: a job it is still running finishes first.
  ~BoundedRunner();
  BoundedRunner(const BoundedRunner&) = delete;
  BoundedRunner& operator=(const BoundedRunner&) = delete;

  // Runs `job` on the thread and waits for it at most `bound`; true when it
  // finished within it. What the job holds (its captures) is released on the
  // thread before the caller learns that it finished. Past the bound the job
  // is abandoned: it goes on with what it holds, `whenAbandoned` follows it
  // on the thread, and until both are done the runner is stuck: it refuses
  // (false) every other job without running it. A job must therefore never
  // refer to the caller's stack.
  bool run(Job job, std::chrono::milliseconds bound, Job whenAbandoned = {});
  // An abandoned job has not finished yet.
  bool stuck() const;

 private:
  struct Shared;
  static void serve(Shared& s);

  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
