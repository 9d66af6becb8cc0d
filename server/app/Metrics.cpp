/*
 * Keeps named families of counters, gauges and histograms and writes them out as text for a
 * scraper. Registration checks the names and labels under the registry's mutex, finds or creates
 * the family, and adds a series that points at a value object or holds a callback. The threads
 * that feed a value then use the returned reference without that mutex, through relaxed atomics.
 * Rendering takes the mutex again, so the list of series cannot change while it is walked, though
 * the values in it may.
 */
#include "server/app/Metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace server {

namespace {

// Compares against ASCII ranges, so the locale has no say. A digit passes only after the first
// character: "a1" is valid, "1a" is not. Colons are let through for metric names but not for label
// names.
bool validName(const std::string& name, bool colons) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colons && c == ':');
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Help text escapes backslashes and line breaks; label values quotes as well.
std::string escaped(const std::string& text, bool quotes) {
    // Each input character is handled once, so a backslash added here is never escaped again.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (quotes && c == '"') {
            out += "\\\"";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string number(double v) {
    // to_chars would spell these "nan" and "inf", while the text format wants NaN, +Inf and -Inf.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[32];  // the shortest text that reads back as the same double
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    // to_chars writes no terminating zero, so the string is built from the range it filled.
    return std::string(buf, end);
}

// `{a="1",b="2"}`, with `extra` last (a histogram's le); nothing for no labels.
std::string labelText(const Labels& labels, const std::string& extraName = {},
                      const std::string& extra = {}) {
    if (labels.empty() && extraName.empty()) return {};
    std::string out = "{";
    for (const auto& [name, value] : labels) {
        // A size above 1 means a pair already follows the opening brace, so a comma is due.
        if (out.size() > 1) out += ',';
        out += name + "=\"" + escaped(value, true) + "\"";
    }
    if (!extraName.empty()) {
        if (out.size() > 1) out += ',';
        // `extra` goes in unescaped: the one caller that passes it gives a formatted number or
        // "+Inf".
        out += extraName + "=\"" + extra + "\"";
    }
    return out + "}";
}

}  // namespace

Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)) {
    if (!std::is_sorted(bounds_.begin(), bounds_.end()) ||
        std::adjacent_find(bounds_.begin(), bounds_.end()) != bounds_.end() ||
        std::any_of(bounds_.begin(), bounds_.end(), [](double b) { return !std::isfinite(b); }))
        throw std::invalid_argument("histogram bounds must be finite and increasing");
    // One slot more than there are bounds, for values above the last one. make_unique
    // value-initializes the array, so the counts start at zero.
    counts_ = std::make_unique<std::atomic<uint64_t>[]>(bounds_.size() + 1);
}

void Histogram::observe(double v) {
    // With bounds {1, 5}, a value of 1 lands in slot 0, 3 in slot 1, and 9 gets end(), which is
    // slot 2, the +Inf bucket.
    const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), v);  // the first bound >= v
    counts_[static_cast<size_t>(at - bounds_.begin())].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(v, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
}

// The caller must hold mutex_. Everything is checked before a family is added, and a name already
// present returns its family with the first help text kept.
Metrics::Family& Metrics::family(const std::string& name, const std::string& help, Kind kind,
                                 const Labels& labels) {
    if (!validName(name, true)) throw std::invalid_argument("bad metric name '" + name + "'");
    for (const auto& [label, value] : labels)
        if (!validName(label, false) || label.rfind("__", 0) == 0 ||
            (kind == Kind::Histogram && label == "le"))
            throw std::invalid_argument("bad label name '" + label + "' of " + name);
    for (Family& f : families_) {
        if (f.name != name) continue;
        if (f.kind != kind) throw std::invalid_argument(name + " is registered as another kind");
        for (const Series& s : f.series)
            if (s.labels == labels) throw std::invalid_argument(name + " has these labels already");
        return f;
    }
    // Growing a deque at its end leaves references to its elements valid; the value deques rely on
    // the same for the references handed out.
    return families_.emplace_back(Family{name, help, kind, {}});
}

Counter& Metrics::counter(const std::string& name, const std::string& help, Labels labels) {
    std::lock_guard lock(mutex_);
    Family& f = family(name, help, Kind::Counter, labels);
    Counter& c = counters_.emplace_back();
    f.series.push_back(Series{
        .labels = std::move(labels), .counter = &c, .gauge = nullptr, .histogram = nullptr, .read = {}});
    return c;
}

Gauge& Metrics::gauge(const std::string& name, const std::string& help, Labels labels) {
    std::lock_guard lock(mutex_);
    Family& f = family(name, help, Kind::Gauge, labels);
    Gauge& g = gauges_.emplace_back();
    f.series.push_back(Series{
        .labels = std::move(labels), .counter = nullptr, .gauge = &g, .histogram = nullptr, .read = {}});
    return g;
}

Histogram& Metrics::histogram(const std::string& name, const std::string& help, std::vector<double> bounds,
                              Labels labels) {
    std::lock_guard lock(mutex_);
    Family& f = family(name, help, Kind::Histogram, labels);
    Histogram& h = histograms_.emplace_back(std::move(bounds));
    f.series.push_back(Series{
        .labels = std::move(labels), .counter = nullptr, .gauge = nullptr, .histogram = &h, .read = {}});
    return h;
}

void Metrics::gaugeFunction(const std::string& name, const std::string& help, std::function<double()> read,
                            Labels labels) {
    std::lock_guard lock(mutex_);
    Family& f = family(name, help, Kind::Gauge, labels);
    // The three pointers stay null, which is how render() knows to call `read` instead.
    f.series.push_back(Series{.labels = std::move(labels), .read = std::move(read)});
}

std::string Metrics::render() const {
    // Held while the `read` callbacks run too, so a callback must not register or render on this
    // registry: the mutex is not recursive.
    std::lock_guard lock(mutex_);
    std::string out;
    for (const Family& f : families_) {
        // Indexed by the value of Kind, so the order must match that enum.
        static constexpr const char* kKinds[] = {"counter", "gauge", "histogram"};
        out += "# HELP " + f.name + " " + escaped(f.help, false) + "\n";
        out += "# TYPE " + f.name + " " + kKinds[static_cast<int>(f.kind)] + "\n";
        for (const Series& s : f.series) {
            if (s.counter) {
                out += f.name + labelText(s.labels) + " " + std::to_string(s.counter->value()) + "\n";
            } else if (s.gauge || s.read) {
                out +=
                    f.name + labelText(s.labels) + " " + number(s.gauge ? s.gauge->value() : s.read()) + "\n";
            } else {
                // Read the buckets first and the count from them, so the +Inf bucket and _count agree
                // even while the tick thread observes.
                const Histogram& h = *s.histogram;
                // Slots hold separate counts but the format wants running totals: slots of 2, 3
                // and 1 are written as 2, 5 and 6.
                uint64_t cumulative = 0;
                for (size_t i = 0; i <= h.bounds().size(); ++i) {
                    cumulative += h.bucket(i);
                    const std::string le = i < h.bounds().size() ? number(h.bounds()[i]) : "+Inf";
                    out += f.name + "_bucket" + labelText(s.labels, "le", le) + " " +
                           std::to_string(cumulative) + "\n";
                }
                // The sum is loaded apart from the buckets, so it may differ from them by
                // observations made meanwhile.
                out += f.name + "_sum" + labelText(s.labels) + " " + number(h.sum()) + "\n";
                out += f.name + "_count" + labelText(s.labels) + " " + std::to_string(cumulative) + "\n";
            }
        }
    }
    return out;
}

}  // namespace server
