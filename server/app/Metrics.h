#pragma once
// The server's figures for a scraper, in Prometheus' text format (version 0.0.4): counters, gauges
// and histograms, each a fixed family of series registered before the server starts.
//
// Registering takes a lock and returns a reference that stays valid as long as the registry; adding
// to a counter, setting a gauge or observing a histogram is a few relaxed atomic operations and never
// waits, so the tick thread feeds them freely. render() may run on any thread at any time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace server {

using Labels = std::vector<std::pair<std::string, std::string>>;  // name, value; in this order

class Counter {
  public:
    void add(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> value_{0};
};

class Gauge {
  public:
    void set(double v) { value_.store(v, std::memory_order_relaxed); }
    double value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<double> value_{0};
};

// Counts of observations at or below each upper bound (seconds, bytes...), their sum and their
// number. The bounds are given in increasing order; +Inf is implied.
class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double v);
    const std::vector<double>& bounds() const { return bounds_; }
    // Observations in bucket i alone (not cumulative); i == bounds().size() is the +Inf bucket.
    uint64_t bucket(size_t i) const { return counts_[i].load(std::memory_order_relaxed); }
    uint64_t count() const { return count_.load(std::memory_order_relaxed); }
    double sum() const { return sum_.load(std::memory_order_relaxed); }

  private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<uint64_t>[]> counts_;
    std::atomic<uint64_t> count_{0};
    std::atomic<double> sum_{0};
};

class Metrics {
  public:
    // The content type of render()'s text.
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

    // A name is [a-zA-Z_:][a-zA-Z0-9_:]* and a label name [a-zA-Z_][a-zA-Z0-9_]*; a family keeps the
    // kind and help of its first series. A bad name, or a name asked for as another kind, throws
    // std::invalid_argument: both are mistakes in the server, found the first time it starts.
    Counter& counter(const std::string& name, const std::string& help, Labels labels = {});
    Gauge& gauge(const std::string& name, const std::string& help, Labels labels = {});
    Histogram& histogram(const std::string& name, const std::string& help, std::vector<double> bounds,
                         Labels labels = {});
    // A gauge read when the text is made, on the thread that makes it; `read` must not block.
    void gaugeFunction(const std::string& name, const std::string& help, std::function<double()> read,
                       Labels labels = {});

    std::string render() const;

  private:
    enum class Kind { Counter, Gauge, Histogram };
    struct Series {
        Labels labels;
        Counter* counter = nullptr;
        Gauge* gauge = nullptr;
        Histogram* histogram = nullptr;
        std::function<double()> read;
    };
    struct Family {
        std::string name, help;
        Kind kind;
        std::vector<Series> series;
    };
    Family& family(const std::string& name, const std::string& help, Kind kind, const Labels& labels);

    mutable std::mutex mutex_;
    std::deque<Family> families_;  // in registration order
    std::deque<Counter> counters_;
    std::deque<Gauge> gauges_;
    std::deque<Histogram> histograms_;
};

}  // namespace server
