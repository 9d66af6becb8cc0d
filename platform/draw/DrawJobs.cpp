/*
 * Runs each added job through a future; wait() collects every outcome before it reports a failure.
 */
#include "platform/draw/DrawJobs.h"

#include <exception>

namespace draw {

DrawJobs::~DrawJobs() {
    for (auto& f : running_)
        if (f.valid()) f.wait();
}

void DrawJobs::add(std::function<void()> job) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // The job runs right here, so the promise only carries its outcome: an exception waits in the
    // future for wait(), as with std::async.
    std::promise<void> done;
    try {
        job();
        done.set_value();
    } catch (...) {
        done.set_exception(std::current_exception());
    }
    running_.push_back(done.get_future());
#else
    running_.push_back(std::async(std::launch::async, std::move(job)));
#endif
}

void DrawJobs::wait() {
    std::exception_ptr first;
    for (auto& f : running_) {
        try {
            f.get();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // get() has used up these futures, so the list is emptied before the rethrow.
    running_.clear();
    if (first) std::rethrow_exception(first);
}

}  // namespace draw
