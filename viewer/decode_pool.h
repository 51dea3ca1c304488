#pragma once
// A small pool of worker threads that decodes the items of a run (numbered 0, 1, 2, ...) ahead
// of one consumer that takes the results strictly in number order. Only a bounded number of
// items is started ahead of the consumer, so the memory held stays flat however long the run.
// Cancelling (or starting a new run) drops every pending item at once; items already being
// decoded finish on their worker and their results are thrown away there, so the consumer never
// sees a result of an earlier run. The destructor waits for the workers: after it has returned
// no task and no wake-up call of any run is running or will run.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zol {

class DecodePool {
 public:
  // What a task hands back; the consumer downcasts to its own type.
  struct Result {
    virtual ~Result() = default;
  };
  // Decodes item `index`, on a worker thread. Null (or an exception) means "could not be
  // decoded". It must not touch anything the consumer may destroy during the run.
  using Task = std::function<std::unique_ptr<Result>(std::size_t index)>;
  // Called on a worker thread when the item the consumer waits for has become ready (also when
  // it failed). It must be cheap and thread-safe, e.g. post an event.
  using Wake = std::function<void()>;

  // As many threads as cores, at most four.
  static unsigned defaultThreads();

  DecodePool(unsigned threads, std::size_t ahead);
  ~DecodePool();
  DecodePool(const DecodePool&) = delete;
  DecodePool& operator=(const DecodePool&) = delete;

  // Starts a run of `count` items; a run in progress is cancelled first.
  void start(std::size_t count, Task task, Wake wake);

  enum class Take { kReady, kNotYet, kDone };
  // The consumer's next item: kReady with `out` set (null when the item failed), kNotYet while
  // it is still being decoded, kDone when the run has no more items (or was cancelled).
  Take takeNext(std::unique_ptr<Result>& out);

  // Drops the run: pending items are never started, running ones are discarded when done.
  void cancel();

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
  std::size_t ahead() const { return ahead_; }

 private:
  struct Run;
  void work();

  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<Run> run_;  // the current run; workers hold their own reference while busy
  bool quit_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zol
