/*
 * Condenses the samples a run's profiler has kept into medians, 99th percentiles and a maximum,
 * and writes them as JSON. main parses that text again to append its own figures.
 */
#include "app/RunStats.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace platform {
// Takes a copy, so sorting leaves the caller's order alone. With 10 samples, p = 99 gives rank
// 9.9, rounded up to 10, hence index 9; p = 0 is raised to rank 1, the smallest.
double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
    const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(samples.size()))) - 1;
    return samples[index];
}

std::optional<double> peakRssMb() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux counts kilobytes
}

// The ordered JSON type keeps the fields in the order they are added here.
std::string runStatsJson(const RunResult& run, const Profiler& profiler) {
    nlohmann::ordered_json j;
    j["frames"] = run.frames;
    if (run.firstFrameMs) j["first_frame_ms"] = *run.firstFrameMs;
    const auto section = [&](FrameSection s, const char* name, bool withMax) {
        // A section that was never used adds no fields, while one used without samples reports 0.
        if (!profiler.used(s)) return;
        const auto& samples = profiler.samples(s);
        const std::string n = name;
        j[n + "_ms_median"] = percentile(samples, 50);
        j[n + "_ms_p99"] = percentile(samples, 99);
        if (withMax)
            j[n + "_ms_max"] = samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end());
    };
    section(FrameSection::Simulation, "sim", true);
    section(FrameSection::Redraw, "redraw", false);
    section(FrameSection::Submit, "submit", false);
    if (const auto rss = peakRssMb()) j["peak_rss_mb"] = *rss;
    return j.dump();
}

}  // namespace platform
