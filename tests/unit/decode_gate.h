#pragma once
// A gate for decodes run on worker threads: each decode waits at it until the test opens it,
// so a test decides when the decodes in flight may finish.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zol::test {

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> waiting{0};
  void pass() {
    ++waiting;
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return open; });
    --waiting;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  // Waits (up to 20 s) until `n` decodes are held at the gate.
  bool holding(int n) {
    for (int i = 0; i < 20000 && waiting < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return waiting >= n;
  }
};

}  // namespace zol::test
