/*
 * Pins how numbers become text and how stored settings are read, changed and brought to disk on
 * the fake runtime. The reading tests seed the fake disk before the game starts, then look at the
 * fields or at getSo. The flush tests write through setSo, which only marks the store as pending;
 * a later frame, a deactivation or the end of the host brings it to disk. sso_lsmtm tells the two
 * states apart: it is -1 when nothing waits to be flushed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MainData/core/TextNumbers.h"
#include "tests/core/FakeRuntime.h"

using namespace zozi;

namespace {

// A game whose settings store starts with the given contents; the first frame runs rootCreated.
coretest::Game gameWithStore(coretest::StoreData contents) {
    // The lambda holds contents by reference, so the setup has to run inside the constructor,
    // before this function returns.
    return coretest::Game(1, [&](coretest::FakeRuntime& rt) { rt.stores_.disks["WrenlowSnake"] = contents; });
}

}  // namespace

TEST(NumberText, WritesTheShortestExactForm) {
    // The pairs sit on both sides of each switch to exponent form: 0.000001 stays plain but 1e-7
    // does not, and 21 digits stay plain but 1e21 does not. Minus zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        {3, "3"},
        {2.5, "2.5"},
        {-2, "-2"},
        {0.1, "0.1"},
        {100, "100"},
        {1.0 / 3, "0.3333333333333333"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e21, "1e+21"},
        {123456789012345680000.0, "123456789012345680000"},
        {-0.0, "0"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(numberToText(x), text) << text;
}

TEST(StoredSettings, ControlModeAcceptsOnlyItsOwnDecimalFormFromOneToThree) {
    // The fallback passed below is 2, so a rejected text shows up as 2. "1.5" is cut to 1, while
    // "3.5" lies above the range and is rejected rather than cut to 3. "03", "3.0" and "3e0" all
    // equal 3 but are not how 3 is written, so they fail too.
    const std::pair<const char*, Int> cases[] = {
        {"3", 3},   {"1", 1},   {"2", 2},   {"1.5", 1}, {"2.5", 2}, {"03", 2},
        {" 3", 2},  {"3 ", 2},  {"4", 2},   {"0", 2},   {"3.5", 2}, {"3.0", 2},
        {"3e0", 2}, {"abc", 2}, {"NaN", 2}, {"-1", 2},  {"", 2},    {"0x3", 2},
    };
    for (const auto& [text, mode] : cases) EXPECT_EQ(MyZoziPutta::controlModeFromText(text, 2), mode) << text;

    auto g = gameWithStore({{"control_mode", std::string("3")}, {"flipped_controls", std::string("yes")}});
    g.rt.frame(16);
    EXPECT_EQ(g.c().control_mode, 3);
    EXPECT_TRUE(g.c().flipped_controls);
    // Only the exact lower-case "yes" switches the flag on.
    auto h = gameWithStore({{"control_mode", std::string("03")}, {"flipped_controls", std::string("Yes")}});
    h.rt.frame(16);
    EXPECT_EQ(h.c().control_mode, 2);
    EXPECT_FALSE(h.c().flipped_controls);
}

TEST(StoredSettings, FalseLikeValuesReadAsEmpty) {
    auto g = gameWithStore({{"a", 0.0}, {"b", 7.0}, {"c", false}, {"d", std::string("")}, {"e", true}});
    auto& c = g.c();
    // No frame has run yet, so the store must already be open once the game is constructed.
    EXPECT_EQ(c.getSo("a"), "");
    EXPECT_EQ(c.getSo("b"), "7");
    EXPECT_EQ(c.getSo("c"), "");
    EXPECT_EQ(c.getSo("d"), "");
    EXPECT_EQ(c.getSo("e"), "true");
    EXPECT_EQ(c.getSo("missing"), "");
}

TEST(StoredSettings, EveryStartMarksTheAlertDone) {
    auto g = gameWithStore({{"stgalertdone", std::string("1")}});
    g.rt.frame(16);
    EXPECT_EQ(g.c().getSo("stgalertdone"), "2");
    // getSo sees the new value at once, the disk only after the flush delay: 70 frames of 16 ms
    // make 1120 ms.
    for (int f = 0; f < 70; ++f) g.rt.frame(16);
    EXPECT_EQ(std::get<std::string>(g.rt.stores_.disks["WrenlowSnake"].at("stgalertdone")), "2");
}

TEST(StoredSettings, NoStoreMeansDefaultsAndNothingRemembered) {
    coretest::Game g(1, [](coretest::FakeRuntime& rt) { rt.stores_.openFails = true; });
    auto& c = g.c();
    EXPECT_EQ(c.sso, nullptr);
    for (int f = 0; f < 100; ++f) g.rt.frame(16);
    // With no store the write is dropped, and it must not leave a flush pending either.
    c.setSo("best_score", "10");
    EXPECT_EQ(c.getSo("best_score"), "");
    EXPECT_EQ(c.sso_lsmtm, -1);
    EXPECT_EQ(c.control_mode, 2);
    EXPECT_TRUE(c.built_game);
}

// Frames of 50 ms; writes land between frames, as from a touch handler.
TEST(SettingsFlush, WritesWithinASecondShareOneFlushASecondAfterTheFirst) {
    coretest::Game g;
    for (int f = 0; f < 40; ++f) g.rt.frame(50);  // start-up's own write is flushed by now
    auto* store = g.store();
    const int before = store->flushes;

    const double t0 = g.rt.clock_.nowMs();
    g.c().setSo("best_score", "10");
    int flushedAt = -1;
    for (int f = 1; f <= 40; ++f) {
        g.rt.frame(50);
        // If this second write restarted the wait, the flush would come at frame 33 instead of 21.
        if (f == 12) g.c().setSo("snakercv123", "7");  // 0.6 s after the first write
        if (store->flushes > before && flushedAt < 0) flushedAt = f;
    }
    EXPECT_EQ(store->flushes - before, 1);
    // Frame 20 ends exactly 1000 ms after the write, which is not yet enough.
    EXPECT_EQ(flushedAt, 21);  // the first frame more than 1000 ms after t0
    EXPECT_GT(g.rt.clock_.nowMs(), t0 + 1000);
    EXPECT_EQ(std::get<std::string>(store->disk.at("best_score")), "10");
    EXPECT_EQ(std::get<std::string>(store->disk.at("snakercv123")), "7");
    EXPECT_EQ(g.c().sso_lsmtm, -1);
}

TEST(SettingsFlush, AFailedFlushKeepsTheWritePendingAndRetriesAPeriodLater) {
    coretest::Game g;
    Int frames = 0;
    g.c().external_oef = [&] { ++frames; };
    for (int f = 0; f < 40; ++f) g.rt.frame(50);
    auto* store = g.store();
    store->failFlush = true;
    const int attempts = store->flushAttempts;

    g.c().setSo("best_score", "10");
    for (int f = 0; f < 21; ++f) g.rt.frame(50);
    EXPECT_EQ(store->flushAttempts - attempts, 1);
    EXPECT_NE(g.c().sso_lsmtm, -1);
    // The failed attempt starts a new wait, so the next try comes 21 frames after it, not on the
    // following frame.
    for (int f = 0; f < 20; ++f) g.rt.frame(50);
    EXPECT_EQ(store->flushAttempts - attempts, 1);  // not every frame
    g.rt.frame(50);
    EXPECT_EQ(store->flushAttempts - attempts, 2);

    store->failFlush = false;
    for (int f = 0; f < 21; ++f) g.rt.frame(50);
    EXPECT_EQ(g.c().sso_lsmtm, -1);
    EXPECT_EQ(std::get<std::string>(store->disk.at("best_score")), "10");
    EXPECT_EQ(frames, 40 + 21 + 21 + 21);  // every frame ran through
}

TEST(SettingsFlush, PendingWritesAreSavedAtDeactivationAndAtTheEnd) {
    // Declared outside the block so that the fake disk outlives the host and can be read after its
    // destruction.
    coretest::FakeRuntime rt;
    {
        Zozi host(rt);
        host.start();
        rt.frame(16);
        host.main->setSo("best_score", "10");
        rt.stage_.dispatchDeactivate();
        EXPECT_EQ(std::get<std::string>(rt.stores_.disks["WrenlowSnake"].at("best_score")), "10");
        EXPECT_EQ(host.main->sso_lsmtm, -1);
        // No frame runs after this write, so only the host's destruction can save it.
        host.main->setSo("best_score", "11");
    }
    EXPECT_EQ(std::get<std::string>(rt.stores_.disks["WrenlowSnake"].at("best_score")), "11");
}
