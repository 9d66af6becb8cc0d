#include "server/app/WorkerPool.h"

#include <algorithm>

namespace server {

namespace {
// Indices a worker takes at a time: small enough that a slow client does not hold up the rest,
// large enough that the counter is not fought over.
constexpr size_t kChunk = 8;
}  // namespace

WorkerPool::WorkerPool(unsigned workers) {
    for (unsigned w = 1; w < std::max(1u, workers); ++w) threads_.emplace_back([this, w] { loop(w); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(size_t count, const Job& job) {
    // Too few for more than one chunk: not worth waking anyone.
    if (threads_.empty() || count <= kChunk) {
        for (size_t i = 0; i < count; ++i) job(0, i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_ = static_cast<unsigned>(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    share(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void WorkerPool::loop(unsigned worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        share(worker);
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            last = --busy_ == 0;
        }
        if (last) done_.notify_one();
    }
}

void WorkerPool::share(unsigned worker) {
    // job_ and count_ were set under the mutex this thread took since, and stay until run() returns.
    for (;;) {
        const size_t begin = next_.fetch_add(kChunk, std::memory_order_relaxed);
        if (begin >= count_) return;
        const size_t end = std::min(count_, begin + kChunk);
        for (size_t i = begin; i < end; ++i) (*job_)(worker, i);
    }
}

}  // namespace server
