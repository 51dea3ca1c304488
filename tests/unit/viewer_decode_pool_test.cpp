#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/unit/decode_gate.h"
#include "viewer/decode_pool.h"

namespace zol {
namespace {

using Take = DecodePool::Take;

std::atomic<int> liveResults{0};

struct Numbered : DecodePool::Result {
  int run, index;
  Numbered(int r, int i) : run(r), index(i) { ++liveResults; }
  ~Numbered() override { --liveResults; }
};

// The consumer's side of a run: takes every item in order, waiting on the wake-ups.
struct Consumer {
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
  std::atomic<int> wakes{0};
  DecodePool::Wake wake() {
    return [this] {
      ++wakes;
      std::lock_guard<std::mutex> lock(m);
      woken = true;
      cv.notify_all();
    };
  }
  // Every remaining item in order: its index, or -1 for a failed one. Fails on a lost wake-up.
  std::vector<int> takeAll(DecodePool& pool) {
    std::vector<int> got;
    for (;;) {
      std::unique_ptr<DecodePool::Result> r;
      const Take t = pool.takeNext(r);
      if (t == Take::kDone) return got;
      if (t == Take::kReady) {
        auto* n = dynamic_cast<Numbered*>(r.get());
        got.push_back(n ? n->index : -1);
        continue;
      }
      std::unique_lock<std::mutex> lock(m);
      if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return woken; })) {
        ADD_FAILURE() << "no wake-up for item " << got.size();
        return got;
      }
      woken = false;
    }
  }
};

using test::Gate;

TEST(DecodePool, ThreadsFollowTheCoresUpToFour) {
  const unsigned n = DecodePool::defaultThreads();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 4u);
  if (std::thread::hardware_concurrency() >= 1) {
    EXPECT_EQ(n, std::min(std::thread::hardware_concurrency(), 4u));
  }
}

TEST(DecodePool, ResultsComeInOrderWithFailuresInTheirPlace) {
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    DecodePool pool(threads, 8);
    EXPECT_EQ(pool.threads(), threads);
    Consumer consumer;
    std::atomic<int> running{0}, mostRunning{0};
    pool.start(
        300,
        [&](std::size_t i) -> std::unique_ptr<DecodePool::Result> {
          const int now = ++running;
          for (int s = mostRunning; now > s && !mostRunning.compare_exchange_weak(s, now);) {
          }
          std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 500));
          --running;
          if (i % 37 == 5) return nullptr;
          if (i % 41 == 3) throw std::runtime_error("bad picture");
          return std::make_unique<Numbered>(0, static_cast<int>(i));
        },
        consumer.wake());
    const std::vector<int> got = consumer.takeAll(pool);
    ASSERT_EQ(got.size(), 300u);
    for (int i = 0; i < 300; ++i) {
      const bool failed = i % 37 == 5 || i % 41 == 3;
      EXPECT_EQ(got[static_cast<std::size_t>(i)], failed ? -1 : i);
    }
    EXPECT_LE(mostRunning.load(), static_cast<int>(threads));
    EXPECT_EQ(liveResults, 0);
  }
}

TEST(DecodePool, StartsNoMoreThanTheBoundAheadOfTheConsumer) {
  DecodePool pool(4, 6);
  Consumer consumer;
  std::atomic<int> started{0};
  pool.start(
      1000,
      [&](std::size_t i) {
        ++started;
        return std::make_unique<Numbered>(0, static_cast<int>(i));
      },
      consumer.wake());
  // Nobody takes: the workers stop after the bound, whatever the length of the run.
  // Waits until `n` decodes started and the bound's worth of results is held.
  auto settle = [&](int n) {
    for (int i = 0; i < 20000 && (started < n || liveResults < 6); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to overshoot, if it would
  };
  settle(6);
  EXPECT_EQ(started, 6);
  EXPECT_EQ(liveResults, 6);
  std::unique_ptr<DecodePool::Result> r;
  ASSERT_EQ(pool.takeNext(r), Take::kReady);
  r.reset();
  settle(6 + 1);
  EXPECT_EQ(started, 7);  // one taken, one more started
  EXPECT_EQ(liveResults, 6);
  pool.cancel();
  EXPECT_EQ(liveResults, 0);
}

TEST(DecodePool, CancelDropsPendingAndDiscardsWhatIsInFlight) {
  DecodePool pool(3, 16);
  Consumer consumer;
  Gate gate;
  std::atomic<int> started{0};
  pool.start(
      100,
      [&](std::size_t i) {
        ++started;
        gate.pass();
        return std::make_unique<Numbered>(1, static_cast<int>(i));
      },
      consumer.wake());
  ASSERT_TRUE(gate.holding(3));
  const int wakesBefore = consumer.wakes;
  pool.cancel();
  std::unique_ptr<DecodePool::Result> r;
  EXPECT_EQ(pool.takeNext(r), Take::kDone);
  gate.release();
  // The three in flight finish and are thrown away on their threads; nothing else starts.
  for (int i = 0; i < 20000 && liveResults > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(started, 3);
  EXPECT_EQ(liveResults, 0);
  EXPECT_EQ(consumer.wakes, wakesBefore);  // no wake-up from a cancelled run
  EXPECT_EQ(pool.takeNext(r), Take::kDone);
}

TEST(DecodePool, ANewRunNeverSeesResultsOfTheOldOne) {
  DecodePool pool(2, 4);
  Consumer first, second;
  Gate gate;
  pool.start(
      50,
      [&](std::size_t i) {
        gate.pass();
        return std::make_unique<Numbered>(1, static_cast<int>(i));
      },
      first.wake());
  ASSERT_TRUE(gate.holding(2));
  std::atomic<int> wrongRun{0};
  pool.start(
      20, [&](std::size_t i) { return std::make_unique<Numbered>(2, static_cast<int>(i)); },
      second.wake());
  gate.release();
  std::vector<int> got;
  for (;;) {
    std::unique_ptr<DecodePool::Result> r;
    const Take t = pool.takeNext(r);
    if (t == Take::kDone) break;
    if (t == Take::kNotYet) {
      std::unique_lock<std::mutex> lock(second.m);
      ASSERT_TRUE(second.cv.wait_for(lock, std::chrono::seconds(20), [&] { return second.woken; }));
      second.woken = false;
      continue;
    }
    auto* n = dynamic_cast<Numbered*>(r.get());
    ASSERT_NE(n, nullptr);
    if (n->run != 2) ++wrongRun;
    got.push_back(n->index);
  }
  EXPECT_EQ(got.size(), 20u);
  for (int i = 0; i < 20 && i < static_cast<int>(got.size()); ++i)
    EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(wrongRun, 0);
  EXPECT_EQ(first.wakes, 0);
}

TEST(DecodePool, DestructorWaitsForDecodesInFlightAndNoWakeUpFollows) {
  Consumer consumer;
  Gate gate;
  std::atomic<int> finished{0};
  auto pool = std::make_unique<DecodePool>(4, 16);
  pool->start(
      100,
      [&](std::size_t i) {
        // The item the consumer waits for is ready at once; the others are in flight.
        if (i != 0) gate.pass();
        ++finished;
        return std::make_unique<Numbered>(1, static_cast<int>(i));
      },
      consumer.wake());
  ASSERT_TRUE(gate.holding(4));  // every worker holds one: nothing else can start
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate.release();
  });
  pool.reset();  // returns only once the four in flight have ended
  const int wakesAfter = consumer.wakes;
  EXPECT_EQ(finished, 5);
  EXPECT_EQ(liveResults, 0);
  opener.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(consumer.wakes, wakesAfter);
}

}  // namespace
}  // namespace zol
