// The slow link the latency test plays over: its delay as ping measures it, and nothing left behind.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/e2e/GameHarness.h"
#include "tests/netarena/NetArena.h"

namespace {

namespace fs = std::filesystem;
using netarena::DelayedLink;

// Processes whose command line mentions `text`.
std::vector<std::string> processesMentioning(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) found.push_back(pid + ": " + cmdline);
    }
    return found;
}

TEST(DelayedLink, DelaysEveryRoundTripAndLeavesNothingBehind) {
    if (const std::string why = DelayedLink::unavailable(); !why.empty()) GTEST_SKIP() << why;
    std::string name, dir;
    {
        DelayedLink link("75+10");
        ASSERT_TRUE(link.ok()) << link.error();
        name = link.name();
        dir = link.dir();
        EXPECT_FALSE(processesMentioning(dir).empty()) << "the switches and the filter run";

        // 65 to 85 ms each way: every round trip between 130 and 170 ms, plus what a busy machine
        // adds; spread over most of that range.
        std::vector<double> rtt = netarena::pingTimes(link, 25);
        ASSERT_GE(rtt.size(), 24u) << "pings were lost";
        std::sort(rtt.begin(), rtt.end());
        const double median = rtt[rtt.size() / 2];
        EXPECT_GE(rtt.front(), 128) << "no round trip is shorter than the delay";
        EXPECT_GE(median, 140);
        EXPECT_LE(median, 200);
        EXPECT_GE(rtt.back() - rtt.front(), 10) << "the delay varies";
        std::printf("round trips: min %.1f median %.1f max %.1f ms\n", rtt.front(), median, rtt.back());
    }
    const e2e::CommandResult namespaces = e2e::runCommand("ip netns list");
    EXPECT_EQ(namespaces.out.find(name), std::string::npos) << namespaces.out;
    EXPECT_TRUE(processesMentioning(dir).empty());
    EXPECT_FALSE(fs::exists(dir));
    const e2e::CommandResult links = e2e::runCommand("ip -o link show");
    EXPECT_EQ(links.out.find("wl" + std::to_string(getpid()) + "n"), std::string::npos) << links.out;
}

}  // namespace
