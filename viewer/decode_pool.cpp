#include "viewer/decode_pool.h"

#include <algorithm>

namespace zol {

struct DecodePool::Run {
  std::size_t count = 0;
  Task task;
  Wake wake;
  std::size_t nextStart = 0;                             // the next item a worker takes up
  std::size_t nextTake = 0;                              // the item the consumer waits for
  std::map<std::size_t, std::unique_ptr<Result>> ready;  // finished, not yet taken (null: failed)
  bool cancelled = false;
};

unsigned DecodePool::defaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 4u);
}

DecodePool::DecodePool(unsigned threads, std::size_t ahead)
    : ahead_(std::max<std::size_t>(ahead, 1)) {
  threads = std::max(threads, 1u);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

DecodePool::~DecodePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    if (run_) run_->cancelled = true;
  }
  changed_.notify_all();
  for (auto& t : workers_) t.join();
  // A cancelled run's leftovers are freed here, after the workers have gone.
}

void DecodePool::start(std::size_t count, Task task, Wake wake) {
  auto run = std::make_shared<Run>();
  run->count = count;
  run->task = std::move(task);
  run->wake = std::move(wake);
  std::shared_ptr<Run> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run_) run_->cancelled = true;
    old = std::move(run_);
    run_ = std::move(run);
  }
  changed_.notify_all();
  // `old` (with results nobody will take) is freed here, outside the lock.
}

void DecodePool::cancel() {
  std::shared_ptr<Run> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run_) run_->cancelled = true;
    old = std::move(run_);
  }
  changed_.notify_all();
}

DecodePool::Take DecodePool::takeNext(std::unique_ptr<Result>& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!run_ || run_->nextTake >= run_->count) return Take::kDone;
  const auto it = run_->ready.find(run_->nextTake);
  if (it == run_->ready.end()) return Take::kNotYet;
  out = std::move(it->second);
  run_->ready.erase(it);
  ++run_->nextTake;
  lock.unlock();
  changed_.notify_all();  // one more item may be started ahead
  return Take::kReady;
}

void DecodePool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return quit_ ||
             (run_ && run_->nextStart < run_->count && run_->nextStart < run_->nextTake + ahead_);
    });
    if (quit_) return;
    std::shared_ptr<Run> run = run_;
    const std::size_t index = run->nextStart++;
    lock.unlock();

    std::unique_ptr<Result> result;
    try {
      result = run->task(index);
    } catch (...) {
      result.reset();  // a failed item, like a null result
    }

    lock.lock();
    if (run->cancelled) {
      // Nobody takes this result; free it without holding the lock.
      lock.unlock();
      result.reset();
      run.reset();
      lock.lock();
      continue;
    }
    run->ready.emplace(index, std::move(result));
    const bool awaited = index == run->nextTake;
    if (awaited && run->wake) {
      // Called under the lock: a cancel or the destructor cannot slip in between, so the wake-up
      // never reaches a consumer that has already let the run go.
      run->wake();
    }
  }
}

}  // namespace zol
