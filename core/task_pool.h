// The threads of one run, shared by the pictures of a batch and the work
// inside each picture (the pieces of a PNG's deflate), so that a run never
// uses more threads than it was given: a batch keeps every thread on a
// picture of its own, a single large picture spreads its pieces over all of
// them.
//
// Work inside a picture goes before pictures, so a picture once begun is
// finished before another begins, and a thread that waits for its
// picture's own work runs queued work meanwhile (never a picture: only the
// pool's threads take pictures, so no more pictures are in flight at once
// than it has threads, and each may use its share of the memory limit).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wt {

class TaskPool {
 public:
  // Starts `threads` threads. With none, pictures cannot be queued and
  // work inside a picture runs on the thread that waits for it.
  explicit TaskPool(unsigned threads);
  // Runs what is queued, then stops the threads.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  // Queues a picture's trim for the pool's threads.
  void PostPicture(std::function<void()> task);

 private:
  friend class TaskGroup;
  void PostWork(std::function<void()> task);
  // Runs one queued piece of work on the calling thread; false when none.
  bool RunQueuedWork(std::unique_lock<std::mutex>& lock);
  void Serve();

  std::mutex lock_;
  std::condition_variable changed_;  // a task queued or ended, or stopping
  std::deque<std::function<void()>> work_;
  std::deque<std::function<void()>> pictures_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: started once the rest is made
};

// Work inside one picture whose end the caller awaits. Without a pool each
// task runs at once, on the calling thread.
class TaskGroup {
 public:
  explicit TaskGroup(TaskPool* pool) : pool_(pool) {}
  // Waits for what was run.
  ~TaskGroup() { Wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // True when tasks may run on other threads than the caller's.
  bool Parallel() const { return pool_ != nullptr && pool_->threads() > 0; }
  // The task must not throw.
  void Run(std::function<void()> task);
  // Returns once every task run so far has ended, running queued work of
  // the pool meanwhile.
  void Wait();

 private:
  TaskPool* pool_;
  size_t pending_ = 0;  // guarded by the pool's lock
};

}  // namespace wt
