#pragma once
// WorkerPool: threads started once that share out a list of jobs with the thread that asks. run()
// hands out the indices [0, count) in small chunks to whichever worker is free, does its own share
// on the calling thread, and returns once every index was done, each by exactly one worker. The
// tick thread uses it for the clients' snapshots after the world has stepped: the world is not
// touched again until run() returns.
//
// Once the threads are started a run takes no allocation: the job is the caller's, the chunks are
// one shared counter.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkerPool {
  public:
    // worker: 0 for the thread that called run(), 1 .. size() - 1 for the pool's own.
    using Job = std::function<void(unsigned worker, size_t index)>;

    // `workers` in all, the caller of run() counted: 1 starts no thread and runs every job in place.
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }
    // job(worker, i) for every i below count; one caller at a time.
    void run(size_t count, const Job& job);

  private:
    void loop(unsigned worker);
    void share(unsigned worker);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;  // a new run, or the end
    std::condition_variable done_;  // the last of the pool's threads finished its share
    uint64_t generation_ = 0;       // runs so far
    unsigned busy_ = 0;             // the pool's threads still on this run
    bool stopping_ = false;
    const Job* job_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};  // the first index not yet handed out
};

}  // namespace server
