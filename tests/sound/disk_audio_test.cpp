// The desktop's sound through SDL's real audio path, with SDL's disk driver writing the mixed output
// to a file: a match where the player eats is audible and never reaches full scale, and muting makes
// the output silent. Once in process (the game on the headless runtime with SDL's audio device, so
// the file can be read phase by phase) and once through the game binary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/sound/GameSound.h"
#include "Zozi.h"
#include "platform/audio/Mixer.h"
#include "platform/headless/HeadlessRuntime.h"
#include "platform/sdl/SdlAudio.h"
#include "tests/e2e/GameHarness.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using zozi::Number;

constexpr double kFullScale = 32767;

std::vector<int16_t> readSamples(const fs::path& file, size_t fromByte = 0, size_t toByte = SIZE_MAX) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    toByte = std::min(toByte, bytes.size());
    std::vector<int16_t> s;
    for (size_t i = fromByte & ~size_t{1}; i + 1 < toByte; i += 2) {
        int16_t v;
        std::memcpy(&v, &bytes[i], 2);
        s.push_back(v);
    }
    return s;
}

int peakOf(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

size_t sizeOf(const fs::path& f) {
    std::error_code ec;
    const auto n = fs::file_size(f, ec);
    return ec ? 0 : static_cast<size_t>(n);
}

// SDL's disk driver for the life of the object, writing to `file`.
struct DiskDriver {
    explicit DiskDriver(const fs::path& file) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~DiskDriver() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST(DiskAudio, PelletsEatenAreAudibleAndUnclippedAndMutingSilences) {
    TempDir dir;
    const fs::path out = dir / "mix.raw";
    DiskDriver driver(out);
    platform::sdl::SdlAudio audio;
    {
        platform::headless::HeadlessRuntime rt({.dataDir = dir.path(), .audio = &audio});
        Zozi host(rt);
        host.seed = 3;
        host.start();
        zozi::MyZoziPutta& c = *host.main;
        rt.runFrames(12, 16);
        ASSERT_GT(sizeOf(out) + 1, 0u);

        // The device writes in real time; `bytesPerSecond` of it is a second of sound.
        const size_t bytesPerSecond = 2 * platform::sdl::SdlAudio::kRate;
        // Runs frames (with `each` before every one) until the file has grown by `bytes`; bounded.
        const auto runUntilGrown = [&](size_t bytes, const auto& each) {
            const size_t target = sizeOf(out) + bytes;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (sizeOf(out) < target && std::chrono::steady_clock::now() < deadline) {
                each();
                rt.runFrame(16);
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            return sizeOf(out) >= target;
        };

        // A match; past its opening notes.
        const zozi::UiRect r = c.screenBounds(*c.offlinebtn.ii);
        const Number k = c.force_game_scale;
        rt.touchBegin(platform::kMouseTouchId, (r.x + r.w / 2) / k, (r.y + r.h / 2) / k);
        rt.runFrame(16);
        rt.touchEnd(platform::kMouseTouchId, (r.x + r.w / 2) / k, (r.y + r.h / 2) / k);
        ASSERT_TRUE(runUntilGrown(bytesPerSecond, [] {}));
        ASSERT_TRUE(c.playing);

        // Eating: a pellet at the mouth every frame for most of a second.
        const auto feed = [&c] {
            if (!c.snake) return;
            zozi::MyZozi& s = *c.snake;
            const Number reach = (0.36 * s.lsz + 31) * s.sp / 4.8;
            auto f = c.newFood(s.xx + std::cos(s.ang) * reach, s.yy + std::sin(s.ang) * reach, 6, false, 1);
            c.setFoodSector(*f);
        };
        const size_t eatFrom = sizeOf(out);
        ASSERT_TRUE(runUntilGrown(bytesPerSecond * 3 / 4, feed));
        const size_t eatTo = sizeOf(out);
        ASSERT_GT(c.snake->sct, 2) << "the player grew: it ate";

        // Muted, still eating.
        rt.stage().dispatchKey({.name = "M", .down = true});
        ASSERT_TRUE(c.sound->muted());
        const size_t muteFrom = sizeOf(out);
        ASSERT_TRUE(runUntilGrown(bytesPerSecond * 3 / 4, feed));
        const size_t muteTo = sizeOf(out);
        rt.quit();

        const auto eating = readSamples(out, eatFrom, eatTo);
        const int peak = peakOf(eating);
        EXPECT_GT(peak, 0.05 * kFullScale) << "pellets eaten are heard";
        EXPECT_LE(peak, std::ceil(platform::audio::Mixer::kCeiling * kFullScale)) << "and never clip";
        // What the device held when the key came (its buffer and the file's) may still sound; after a
        // tenth of a second everything is silent.
        const auto muted = readSamples(out, muteFrom + bytesPerSecond / 10, muteTo);
        ASSERT_FALSE(muted.empty());
        EXPECT_EQ(peakOf(muted), 0);
    }
}

TEST(DiskAudio, TheGameBinaryIsAudibleUnclippedAndSilentWhenMuted) {
    TempDir dir;
    std::ofstream(dir / "match.txt") << "10 down 1000000 640 610\n12 up 1000000 640 610\n"
                                     << "100 down 5 900 360\n200 move 5 640 600\n";
    std::ofstream(dir / "muted.txt") << "2 key M down\n3 key M up\n10 down 1000000 640 610\n"
                                     << "12 up 1000000 640 610\n100 down 5 900 360\n";
    const struct {
        const char* script;
        bool muted;
    } runs[] = {{"match.txt", false}, {"muted.txt", true}};
    for (const auto& run : runs) {
        const fs::path out = dir / (std::string(run.script) + ".raw");
        const std::string cmd = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + e2e::quoted(out.string()) + " " +
                                e2e::gameBinary() +
                                " --headless --fixed-step 16 --frames 300 --seed 4 --input " +
                                e2e::quoted((dir / run.script).string()) + " --data-dir " +
                                e2e::quoted((dir / run.script).string() + ".d") + " 2>/dev/null";
        ASSERT_EQ(e2e::runCommand(cmd).status, 0) << cmd;
        const auto samples = readSamples(out);
        ASSERT_GT(samples.size(), 4800u) << run.script << ": the device ran";
        const int peak = peakOf(samples);
        if (run.muted) {
            EXPECT_EQ(peak, 0) << run.script;
        } else {
            EXPECT_GT(peak, 0.05 * kFullScale) << run.script;
            EXPECT_LE(peak, std::ceil(platform::audio::Mixer::kCeiling * kFullScale)) << run.script;
        }
    }
}

}  // namespace
