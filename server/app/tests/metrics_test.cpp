// The metrics registry: the text a scraper reads, names it refuses, and figures that stay exact while
// several threads feed them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "server/app/Metrics.h"

namespace server {
namespace {

TEST(Metrics, RendersFamiliesInTheTextFormat) {
    Metrics m;
    Counter& full = m.counter("arena_refusals_total", "Turned away, by reason.", {{"reason", "server full"}});
    // The second registration under a name joins the existing family. The help of the first one
    // stands, so "ignored" must not show up in the rendered text.
    Counter& origin = m.counter("arena_refusals_total", "ignored", {{"reason", "origin"}});
    Gauge& players = m.gauge("arena_players", "Players now.");
    // 1/64 is exact in binary, so its decimal text is exactly 0.015625 with no rounding to allow
    // for.
    m.gaugeFunction("arena_budget_seconds", "Read when rendered.", [] { return 1.0 / 64; });
    Histogram& h = m.histogram("arena_tick_seconds", "Tick time.", {0.001, 0.01});
    full.add(3);
    origin.add();
    players.set(42);
    // A value equal to a bound is in that bound's bucket; one above every bound only in +Inf.
    for (double v : {0.0005, 0.001, 0.002, 0.01, 0.5}) h.observe(v);

    // Families come out in the order they were first registered, with one HELP and TYPE pair above
    // all series of a name. Buckets are cumulative: 0.0005 and 0.001 give 2, then 0.002 and 0.01
    // raise it to 4, and 0.5 makes 5 under +Inf.
    EXPECT_EQ(m.render(),
              "# HELP arena_refusals_total Turned away, by reason.\n"
              "# TYPE arena_refusals_total counter\n"
              "arena_refusals_total{reason=\"server full\"} 3\n"
              "arena_refusals_total{reason=\"origin\"} 1\n"
              "# HELP arena_players Players now.\n"
              "# TYPE arena_players gauge\n"
              "arena_players 42\n"
              "# HELP arena_budget_seconds Read when rendered.\n"
              "# TYPE arena_budget_seconds gauge\n"
              "arena_budget_seconds 0.015625\n"
              "# HELP arena_tick_seconds Tick time.\n"
              "# TYPE arena_tick_seconds histogram\n"
              "arena_tick_seconds_bucket{le=\"0.001\"} 2\n"
              "arena_tick_seconds_bucket{le=\"0.01\"} 4\n"
              "arena_tick_seconds_bucket{le=\"+Inf\"} 5\n"
              "arena_tick_seconds_sum 0.5135\n"
              "arena_tick_seconds_count 5\n");
}

TEST(Metrics, EscapesHelpAndLabelValues) {
    Metrics m;
    // The help and the label value both hold a backslash and a newline, which must not break the
    // line-based format. The label value also holds quotes, which would end it early.
    m.counter("c_total", "a \\ back\nslash", {{"path", "say \"hi\"\\\n"}}).add();
    EXPECT_EQ(m.render(),
              "# HELP c_total a \\\\ back\\nslash\n"
              "# TYPE c_total counter\n"
              "c_total{path=\"say \\\"hi\\\"\\\\\\n\"} 1\n");
}

TEST(Metrics, RefusesBadNamesAndClashes) {
    struct Case {
        const char* what;
        void (*make)(Metrics&);
    } cases[] = {
        {"empty name", [](Metrics& m) { m.counter("", "h"); }},
        {"leading digit", [](Metrics& m) { m.gauge("1players", "h"); }},
        {"dash", [](Metrics& m) { m.gauge("arena-players", "h"); }},
        {"label with a colon",
         [](Metrics& m) {
             m.gauge("g", "h", {{"a:b", "v"}});
         }},
        {"reserved label",
         [](Metrics& m) {
             m.gauge("g", "h", {{"__name__", "v"}});
         }},
        {"le on a histogram",
         [](Metrics& m) {
             m.histogram("h", "h", {1}, {{"le", "v"}});
         }},
        {"bounds not increasing",
         [](Metrics& m) {
             m.histogram("h", "h", {2, 1});
         }},
        {"same series twice",
         [](Metrics& m) {
             m.counter("c_total", "h", {{"a", "1"}});
             m.counter("c_total", "h", {{"a", "1"}});
         }},
        {"another kind",
         [](Metrics& m) {
             m.counter("x", "h");
             // The labels differ from the first call's, so this is no duplicate series: only the
             // change of kind can be refused.
             m.gauge("x", "h", {{"a", "1"}});
         }},
    };
    for (const Case& c : cases) {
        // A fresh registry for each case, since names such as "g" and "c_total" recur and a
        // leftover could cause the throw instead.
        Metrics m;
        EXPECT_THROW(c.make(m), std::invalid_argument) << c.what;
    }
    Metrics m;
    // The accepted side of the same rules: a colon in a metric name, a digit after the first
    // character, and a label with a single leading underscore.
    EXPECT_NO_THROW(m.gauge("ns:arena_players_2", "h", {{"_thread", "tick"}}));
}

TEST(Metrics, StayExactWhileThreadsFeedAndRead) {
    Metrics m;
    Counter& c = m.counter("c_total", "h");
    Histogram& h = m.histogram("h_seconds", "h", {0.5});
    constexpr int kThreads = 4, kEach = 20000;
    std::vector<std::thread> feeders;
    // `t` is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        feeders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                c.add();
                // Even threads land in the 0.5 bucket, odd ones only in +Inf.
                h.observe(t % 2 ? 1.0 : 0.25);
            }
        });
    // A scrape in the middle sees a histogram whose +Inf bucket and count agree.
    for (int i = 0; i < 20; ++i) {
        const std::string text = m.render();
        const auto inf = text.find("h_seconds_bucket{le=\"+Inf\"} ");
        const auto count = text.find("h_seconds_count ");
        ASSERT_NE(inf, std::string::npos);
        ASSERT_NE(count, std::string::npos);
        // Offset 27 lands on the space before the value, which stoull skips; 16 lands on the first
        // digit.
        EXPECT_EQ(std::stoull(text.substr(inf + 27)), std::stoull(text.substr(count + 16)));
    }
    // The totals are final only once every feeder has ended.
    for (auto& f : feeders) f.join();
    EXPECT_EQ(c.value(), uint64_t{kThreads} * kEach);
    EXPECT_EQ(h.count(), uint64_t{kThreads} * kEach);
    EXPECT_EQ(h.bucket(0), uint64_t{kThreads / 2} * kEach);
    // Each even and odd pair adds 0.25 + 1.0 per round, so 2 * 20000 * 1.25 = 50000. Both values
    // are exact in binary, so the order of the additions cannot change the sum.
    EXPECT_DOUBLE_EQ(h.sum(), kThreads / 2 * kEach * 1.25);
}

}  // namespace
}  // namespace server
