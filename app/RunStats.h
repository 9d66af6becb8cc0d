#pragma once
// The figures of a run that --stats prints: one JSON object on one line. Figures that nobody measured
// are left out, so a field's presence means it is real.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Profiler.h"
#include "platform/runtime/RunLoop.h"

namespace platform {

// Median and 99th percentile by nearest rank; 0 for no samples.
double percentile(std::vector<double> samples, double p);

// Peak resident memory of this process in MiB, when the system tells it.
std::optional<double> peakRssMb();

std::string runStatsJson(const RunResult& run, const Profiler& profiler);

}  // namespace platform
