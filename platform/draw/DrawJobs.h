#pragma once
// Independent drawing work that may run at the same time as the caller: the start-up art rasterizes a
// handful of large pictures, each on its own. On the desktop every job runs on a worker thread of its
// own from the moment it is added; a build without threads runs it at once, inside add(). A job may use
// only what it owns: its own bitmaps, its own pictures (SvgClip) and canvases without text (the text
// faces and their measuring context are shared and not locked). Everything else stays on the caller's
// thread. The caller must wait() before it reads what the jobs wrote; the destructor waits too.
#include <functional>
#include <future>
#include <vector>

namespace draw {

class DrawJobs {
  public:
    DrawJobs() = default;
    ~DrawJobs();
    DrawJobs(const DrawJobs&) = delete;
    DrawJobs& operator=(const DrawJobs&) = delete;

    void add(std::function<void()> job);
    // Returns once every job added so far has finished; rethrows the first exception a job threw.
    void wait();

  private:
    std::vector<std::future<void>> running_;
};

}  // namespace draw
