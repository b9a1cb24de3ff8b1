/*
 * Runs a fixed set of worker threads that take tasks from two queues under one mutex: pieces of
 * work first, then pictures. A TaskGroup counts its queued pieces in pending_ under the pool's
 * lock, and its Wait runs queued work on the calling thread until that count is zero, sleeping on
 * the shared condition variable when there is none. The destructor sets stopping_, wakes every
 * thread and joins them; a thread returns only once both queues are empty.
 */
#include "core/task_pool.h"

#include <utility>

namespace wt {

TaskPool::TaskPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // threads() reports the size of threads_, so it counts only the threads that started.
      break;  // the threads that did start carry on
    }
  }
}

TaskPool::~TaskPool() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Each join returns only after both queues are empty, because Serve checks stopping_ last.
  for (std::thread& thread : threads_) thread.join();
  // Left only when no thread started.
  for (auto& task : pictures_) task();
}

void TaskPool::PostPicture(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    pictures_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void TaskPool::PostWork(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    work_.push_back(std::move(task));
  }
  changed_.notify_all();
}

bool TaskPool::RunQueuedWork(std::unique_lock<std::mutex>& lock) {
  if (work_.empty()) return false;
  std::function<void()> task = std::move(work_.front());
  work_.pop_front();
  // The lock is let go while the task runs so that other threads can post and take tasks. The task
  // may also take the lock itself, as a TaskGroup piece does to lower pending_.
  lock.unlock();
  task();
  lock.lock();
  return true;
}

void TaskPool::Serve() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    // Work goes before pictures, so a picture's pieces are taken before another picture is begun.
    if (RunQueuedWork(lock)) continue;
    if (!pictures_.empty()) {
      std::function<void()> task = std::move(pictures_.front());
      pictures_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (stopping_) return;
    // There is no predicate; after any wake-up the loop checks every queue again.
    changed_.wait(lock);
  }
}

void TaskGroup::Run(std::function<void()> task) {
  if (!Parallel()) {
    task();
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(pool_->lock_);
    // Raised before the piece is posted, so Wait cannot see zero while the piece is still queued.
    ++pending_;
  }
  // Once pending_ drops to 0 the group may be gone: only the pool is
  // touched after that.
  pool_->PostWork([this, pool = pool_, task = std::move(task)] {
    task();
    {
      const std::lock_guard<std::mutex> hold(pool->lock_);
      --pending_;
    }
    pool->changed_.notify_all();
  });
}

void TaskGroup::Wait() {
  if (!Parallel()) return;
  std::unique_lock<std::mutex> lock(pool_->lock_);
  while (pending_ != 0) {
    // Any group's queued piece may run here, not just this group's; pending_ is checked again
    // after each one.
    if (!pool_->RunQueuedWork(lock)) pool_->changed_.wait(lock);
  }
}

}  // namespace wt
