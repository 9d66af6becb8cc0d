// The game's sounds on the recording backend: what a scripted match plays and in what order, the
// volume and mute settings (stored, the M key, the menu's button), bots heard only on screen, silence
// while the application is in the background, and the sounds made at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/TextNumbers.h"
#include "MainData/sound/GameSound.h"
#include "Zozi.h"
#include "platform/audio/RecordingAudio.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"

namespace {

using platform::audio::AudioEvent;
using platform::audio::RecordingAudio;
using testing_support::TempDir;
using zozi::MyZoziPutta;
using zozi::Number;

// The game on the headless runtime with a recording audio backend, past the frames that take no
// touches. `store` is written as the settings store before the start.
struct SoundGame {
    explicit SoundGame(const TempDir& dir, const nlohmann::json& store = nlohmann::json::object())
        : rt(writeStore(dir, store)), host(rt) {
        host.seed = 5;
        host.start();
        frames(12);
    }
    ~SoundGame() { rt.quit(); }

    platform::headless::HeadlessDesc writeStore(const TempDir& dir, const nlohmann::json& store) {
        if (!store.empty()) std::ofstream(dir / "WrenlowSnake.json") << store.dump();
        return {.dataDir = dir.path(), .audio = &audio};
    }
    MyZoziPutta& c() { return *host.main; }
    void frames(int n) { rt.runFrames(n, 16); }
    void tap(const zozi::MyZoziBtn& b) {
        const zozi::UiRect r = c().screenBounds(*b.ii);
        const Number k = c().force_game_scale;
        const Number x = (r.x + r.w / 2) / k, y = (r.y + r.h / 2) / k;
        rt.touchBegin(platform::kMouseTouchId, x, y);
        frames(1);
        rt.touchEnd(platform::kMouseTouchId, x, y);
        frames(1);
    }
    void key(const std::string& name, bool down) { rt.stage().dispatchKey({.name = name, .down = down}); }
    // A pellet of size sz right in front of the player's mouth: eaten at the next world tick.
    void feed(Number sz) {
        zozi::MyZozi& s = *c().snake;
        const Number reach = (0.36 * s.lsz + 31) * s.sp / 4.8;
        auto f = c().newFood(s.xx + std::cos(s.ang) * reach, s.yy + std::sin(s.ang) * reach, sz, false, 0);
        c().setFoodSector(*f);
    }
    // The pellet plays of the recording, from index `from` on.
    std::vector<AudioEvent> plays(const std::string& name, size_t from = 0) const {
        std::vector<AudioEvent> out;
        for (size_t i = from; i < audio.events().size(); ++i) {
            const AudioEvent& e = audio.events()[i];
            if (e.kind == AudioEvent::Kind::Play && e.sound == name) out.push_back(e);
        }
        return out;
    }

    RecordingAudio audio;  // before rt: the runtime points at it
    platform::headless::HeadlessRuntime rt;
    Zozi host;
};

// The play events with repeats of one name folded: the order the sounds began in.
std::vector<std::string> firstsInOrder(const RecordingAudio& a) {
    std::vector<std::string> out;
    for (const std::string& n : a.played())
        if (out.empty() || out.back() != n) out.push_back(n);
    return out;
}

TEST(SoundScenario, AScriptedMatchPlaysItsSoundsInOrder) {
    TempDir dir;
    SoundGame g(dir);
    MyZoziPutta& c = g.c();
    ASSERT_TRUE(g.audio.opened());
    EXPECT_TRUE(g.audio.played().empty()) << "the menu is quiet until something happens";

    g.tap(c.offlinebtn);
    ASSERT_TRUE(c.playing);
    g.frames(60);

    // Pellets one at a time: one pop each, the big pellet lower than the small one.
    g.feed(3);
    g.frames(10);
    g.feed(14);
    g.frames(10);
    const auto pops = g.plays("pellet");
    ASSERT_EQ(pops.size(), 2u);
    EXPECT_GT(pops[0].pitch, pops[1].pitch);

    // A burst of 40 pellets eaten in one tick is one pop, not forty.
    for (int i = 0; i < 40; ++i) g.feed(5);
    g.frames(10);
    EXPECT_EQ(g.plays("pellet").size(), 3u);

    // The boost: a loop while the space bar is held, its level rising with the speed, then stopped.
    const size_t boostFrom = g.audio.events().size();
    g.key("Space", true);
    g.frames(12);
    g.key("Space", false);
    g.frames(20);
    std::vector<AudioEvent> boost;
    for (size_t i = boostFrom; i < g.audio.events().size(); ++i)
        if (g.audio.events()[i].sound == "boost") boost.push_back(g.audio.events()[i]);
    ASSERT_GE(boost.size(), 3u);
    EXPECT_EQ(boost.front().kind, AudioEvent::Kind::Play);
    EXPECT_TRUE(boost.front().loop);
    EXPECT_EQ(boost.back().kind, AudioEvent::Kind::Stop);
    const auto loudest = std::max_element(
        boost.begin(), boost.end(), [](const AudioEvent& a, const AudioEvent& b) { return a.gain < b.gain; });
    EXPECT_GT(loudest->gain, boost.front().gain) << "the rush grows with the speed";
    EXPECT_EQ(std::count_if(boost.begin(), boost.end(),
                            [](const AudioEvent& e) { return e.kind == AudioEvent::Kind::Stop; }),
              1);

    // The player's death over the border, then the game-over notes a little later.
    c.snake->xx = c.grd + c.grd98 + 5;
    c.snake->yy = c.grd;
    g.frames(2);
    ASSERT_NE(c.dead_mtm, -1);
    ASSERT_EQ(g.plays("death").size(), 1u);
    EXPECT_TRUE(g.plays("game_over").empty());
    g.frames(60);
    ASSERT_EQ(g.plays("game_over").size(), 1u);

    const std::vector<std::string> want = {"button", "match_start", "pellet", "boost", "death", "game_over"};
    EXPECT_EQ(firstsInOrder(g.audio), want);
    const auto death = g.plays("death")[0];
    EXPECT_GT(death.gain, 0.8) << "the player's death is the loudest sound";
}

TEST(SoundScenario, ABotDiesAudiblyOnlyOnScreen) {
    TempDir dir;
    SoundGame g(dir);
    MyZoziPutta& c = g.c();
    g.tap(c.offlinebtn);
    g.frames(60);
    const struct {
        Number dx;
        size_t heard;
    } cases[] = {{300, 1}, {4000, 0}};
    for (const auto& k : cases) {
        const size_t from = g.audio.events().size();
        zozi::SnakePtr bot = c.newSnake(9000 + static_cast<int>(k.dx), c.view_xx + k.dx, c.view_yy, 3, 0);
        c.applyDeathRule(*bot);
        g.frames(1);
        const auto deaths = g.plays("death", from);
        ASSERT_EQ(deaths.size(), k.heard) << "bot " << k.dx << " units from the camera";
        if (k.heard) {
            EXPECT_LT(deaths[0].gain, 0.5) << "a bot's death is softer than the player's";
        }
    }
}

TEST(SoundScenario, VolumeAndMuteComeFromTheStoreTheKeyAndTheButton) {
    // The stored volume, read at start; what is not a number keeps the default.
    const struct {
        const char* stored;
        double master;
    } volumes[] = {{"50", 0.5}, {"100", 1}, {"250", 1}, {"-4", 0}, {"loud", 0.8}};
    for (const auto& v : volumes) {
        TempDir dir;
        SoundGame g(dir, {{"sound_volume", v.stored}});
        EXPECT_DOUBLE_EQ(g.audio.volume(), v.master) << v.stored;
        EXPECT_FALSE(g.audio.muted());
    }

    TempDir dir;
    {
        SoundGame g(dir, {{"sound_volume", "50"}});
        MyZoziPutta& c = g.c();
        // Heard at gain x volume.
        g.tap(c.skinbtn);
        g.frames(120);
        const auto click = g.plays("button");
        ASSERT_EQ(click.size(), 1u);
        EXPECT_DOUBLE_EQ(click[0].level, click[0].gain * 0.5);
        g.tap(c.skinokbtn);
        g.frames(200);

        // M mutes: the next sound is silent, and the button shows the crossed-out speaker.
        g.key("M", true);
        g.key("M", false);
        EXPECT_TRUE(g.audio.muted());
        EXPECT_TRUE(c.sound->muted());
        g.tap(c.offlinebtn);
        ASSERT_TRUE(c.playing);
        const auto start = g.plays("match_start");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].level, 0);
        EXPECT_TRUE(c.sound->mutebtn.disabled) << "the mute button is the menu's, not the match's";

        // Letters typed into the name field do not mute.
        g.c().snake->xx = c.grd + c.grd98 + 5;
        g.frames(400);
        ASSERT_FALSE(c.playing);
        ASSERT_FALSE(c.sound->mutebtn.disabled);
        g.c().nick_tf->setFocus(true);
        g.key("M", true);
        g.key("M", false);
        g.c().nick_tf->setFocus(false);
        EXPECT_TRUE(g.audio.muted());

        // The menu's button unmutes.
        g.tap(c.sound->mutebtn);
        EXPECT_FALSE(g.audio.muted());
        g.key("M", true);
        g.frames(80);  // past the store's one-second flush
    }
    std::ifstream in(dir / "WrenlowSnake.json");
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc.value("sound_muted", ""), "yes");
    SoundGame again(dir);
    EXPECT_TRUE(again.audio.muted()) << "muting is remembered";
    EXPECT_DOUBLE_EQ(again.audio.volume(), 0.5);
}

// The settings panel's volume row: the keys step it a segment at a time, a click on a segment sets
// that level, its speaker mutes, and turning the level up unmutes. Each change is stored under
// sound_volume and is the mix's master level at once; closed, the panel takes no keys or clicks.
TEST(SoundScenario, TheSettingsPanelsVolumeRowSetsTheStoredLevelAndTheMix) {
    TempDir dir;
    {
        SoundGame g(dir);
        MyZoziPutta& c = g.c();
        zozi::GameSound& sound = *c.sound;
        g.key("Right", true);  // on the menu the arrows are no volume keys
        EXPECT_DOUBLE_EQ(sound.volume(), 80);
        g.tap(c.settingsbtn);
        g.frames(30);
        ASSERT_TRUE(c.settings_shown);
        const struct {
            const char* what;
            std::function<void()> act;
            double volume;
            bool muted;
        } steps[] = {
            {"Right", [&] { g.key("Right", true); }, 90, false},
            {"Right", [&] { g.key("Right", true); }, 100, false},
            {"Right at the top", [&] { g.key("Right", true); }, 100, false},
            {"Left", [&] { g.key("Left", true); }, 90, false},
            {"-", [&] { g.key("-", true); }, 80, false},
            {"the third segment", [&] { g.tap(sound.volumebtns[2]); }, 30, false},
            {"the speaker", [&] { g.tap(sound.panelmutebtn); }, 30, true},
            {"Up, unmuting", [&] { g.key("Up", true); }, 40, false},
            {"the first segment", [&] { g.tap(sound.volumebtns[0]); }, 10, false},
            {"Down to nothing", [&] { g.key("Down", true); }, 0, false},
            {"the last segment", [&] { g.tap(sound.volumebtns[9]); }, 100, false},
            {"the fifth segment", [&] { g.tap(sound.volumebtns[4]); }, 50, false},
        };
        for (const auto& s : steps) {
            s.act();
            EXPECT_DOUBLE_EQ(sound.volume(), s.volume) << s.what;
            EXPECT_DOUBLE_EQ(g.audio.volume(), s.volume / 100) << s.what;
            EXPECT_EQ(g.audio.muted(), s.muted) << s.what;
            EXPECT_EQ(c.getSo("sound_volume"), zozi::numberToText(s.volume)) << s.what;
        }
        // The lit segments follow the level.
        for (int i = 0; i < zozi::GameSound::kVolumeSteps; ++i)
            EXPECT_EQ(sound.volumebtns[i].ii->alpha == 1, i < 5) << "segment " << i;
        g.tap(c.settingsokbtn);
        g.key("Right", true);  // fading out: no longer the panel's
        g.frames(30);
        ASSERT_FALSE(c.settings_shown);
        g.tap(sound.volumebtns[9]);
        EXPECT_DOUBLE_EQ(sound.volume(), 50);
        EXPECT_TRUE(sound.volumebtns[9].disabled);
        g.frames(80);  // past the store's one-second flush
    }
    SoundGame again(dir);
    EXPECT_DOUBLE_EQ(again.audio.volume(), 0.5) << "the level is remembered";
}

TEST(SoundScenario, NothingPlaysInTheBackgroundOrWhileTheMatchIsPaused) {
    const struct {
        const char* how;
        void (*pause)(SoundGame&);
        void (*resume)(SoundGame&);
    } pauses[] = {
        {"in the background", [](SoundGame& g) { g.rt.deactivate(); }, [](SoundGame& g) { g.rt.activate(); }},
        {"paused with Esc", [](SoundGame& g) { g.key("Escape", true), g.key("Escape", false), g.frames(1); },
         [](SoundGame& g) { g.key("Escape", true), g.key("Escape", false), g.frames(1); }},
    };
    for (const auto& p : pauses) {
        TempDir dir;
        SoundGame g(dir);
        MyZoziPutta& c = g.c();
        g.tap(c.offlinebtn);
        g.frames(60);
        g.key("Space", true);
        g.frames(3);
        ASSERT_EQ(g.plays("boost").size(), 1u) << p.how;

        p.pause(g);
        EXPECT_TRUE(g.audio.paused()) << p.how;
        const size_t from = g.audio.events().size();
        for (int i = 0; i < 5; ++i) g.feed(8);
        g.frames(30);
        for (size_t i = from; i < g.audio.events().size(); ++i)
            ADD_FAILURE() << p.how << ": " << g.audio.events()[i].sound << " while paused";

        p.resume(g);
        EXPECT_FALSE(g.audio.paused()) << p.how;
        g.frames(15);
        EXPECT_GE(g.plays("pellet", from).size(), 1u)
            << p.how << ": the pellets eaten after the pause are heard";
        EXPECT_TRUE(g.plays("boost", from).empty()) << p.how << ": the rush goes on, it does not start again";
        g.key("Space", false);
    }
}

TEST(SoundScenario, TheSoundsMadeAtStartUpAreWholeAndWithinFullScale) {
    TempDir dir;
    SoundGame g(dir);
    const std::vector<std::string> names = {"pellet", "boost", "death", "button", "match_start", "game_over"};
    ASSERT_EQ(g.audio.sounds().size(), names.size());
    for (const std::string& n : names) {
        const RecordingAudio::Sound* s = g.audio.sound(n);
        ASSERT_TRUE(s) << n;
        ASSERT_GT(s->samples.size(), static_cast<size_t>(s->rate / 50)) << n << " lasts at least 20 ms";
        float peak = 0;
        double energy = 0;
        for (float x : s->samples) {
            ASSERT_TRUE(std::isfinite(x)) << n;
            peak = std::max(peak, std::fabs(x));
            energy += static_cast<double>(x) * x;
        }
        EXPECT_LE(peak, 1.0f) << n;
        EXPECT_GT(std::sqrt(energy / static_cast<double>(s->samples.size())), 0.02) << n << " is audible";
        // A one-shot ends near silence, so it stops without a click.
        if (n != "boost") {
            EXPECT_LT(std::fabs(s->samples.back()), 0.05f) << n;
        }
    }
    // The loop joins without a step: its last sample is close to its first.
    const auto& rush = g.audio.sound("boost")->samples;
    EXPECT_LT(std::fabs(rush.back() - rush.front()), 0.1f);
}

}  // namespace
