// A process killed at any moment while it flushes must leave the store file either as it was or as
// the newest flush wrote it: never empty, never half written, never unreadable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "platform/common/JsonFileStore.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each write holds a counter and a filler whose length and contents follow from the counter, so a
// file mixing two writes or cut short is recognised.
std::string fillerFor(int n) {
    return std::string(static_cast<size_t>(n % 53) * 40000 + 1, static_cast<char>('a' + n % 26));
}

// Runs in the child: tells the parent through `ready` when the loop starts, then flushes until killed.
[[noreturn]] void flushForever(const fs::path& dir, int ready) {
    auto store = platform::JsonFileStoreProvider(dir).open("WrenlowSnake");
    if (!store) _exit(3);
    const auto last = store->get("counter");
    if (!last) _exit(5);
    if (write(ready, "r", 1) != 1) _exit(6);
    for (int n = static_cast<int>(std::get<double>(*last)) + 1;; ++n) {
        store->set("counter", static_cast<double>(n));
        store->set("filler", fillerFor(n));
        if (!store->flush()) _exit(4);
    }
}

TEST(JsonFileStore, KillingAFlushingProcessNeverLeavesABrokenFile) {
    testing_support::TempDir dir;
    {
        auto store = platform::JsonFileStoreProvider(dir.path()).open("WrenlowSnake");
        store->set("counter", 0.0);
        store->set("filler", fillerFor(0));
        ASSERT_TRUE(store->flush());
    }
    std::mt19937 rng(12345);
    double highest = 0;
    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) flushForever(dir.path(), ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child could not start flushing";
        close(ready[0]);
        close(ready[1]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << WEXITSTATUS(status);

        std::ifstream in(dir / "WrenlowSnake.json");
        std::stringstream text;
        text << in.rdbuf();
        const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "round " << round << ": unreadable file";
        const int n = doc.at("counter").get<int>();
        EXPECT_EQ(doc.at("filler").get<std::string>(), fillerFor(n)) << "round " << round;
        EXPECT_GE(n, highest) << "round " << round << ": an older write came back";
        highest = n;
        // Opening it again must find nothing to set aside.
        auto reopened = platform::JsonFileStoreProvider(dir.path()).open("WrenlowSnake");
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->get("counter"), platform::StoreValue(static_cast<double>(n)));
        EXPECT_FALSE(fs::exists(dir / "WrenlowSnake.json.corrupt"));
    }
    EXPECT_GT(highest, 0) << "no child ever finished a flush";
}

// Two processes flushing one store file in a loop (two copies of the game that both write, as one
// without the folder's lock would): every read in between finds a whole file from one of them.
std::string smallFillerFor(int n) {
    return std::string(static_cast<size_t>(n % 29) * 4000 + 1, static_cast<char>('a' + n % 26));
}

[[noreturn]] void flushAsWriter(const fs::path& file, int writer, int ready) {
    auto store = platform::JsonFileStore::open(file);
    if (!store) _exit(3);
    for (int n = 1;; ++n) {
        store->set("writer", static_cast<double>(writer));
        store->set("counter", static_cast<double>(n));
        store->set("filler", smallFillerFor(n * 2 + writer));
        if (!store->flush()) _exit(4);
        if (n == 1 && write(ready, "r", 1) != 1) _exit(6);  // the file exists from here on
    }
}

TEST(JsonFileStore, TwoProcessesFlushingOneFileNeverLeaveABrokenOne) {
    testing_support::TempDir dir;
    const fs::path file = dir / "WrenlowSnake.json";
    pid_t writers[2] = {0, 0};
    // A failed check returns early: the writers never outlive the test.
    struct Reaper {
        pid_t* pids;
        ~Reaper() {
            for (int i = 0; i < 2; ++i)
                if (pids[i] > 0 && kill(pids[i], SIGKILL) == 0) waitpid(pids[i], nullptr, 0);
        }
    } reaper{writers};
    for (int w = 0; w < 2; ++w) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) flushAsWriter(file, w, ready[1]);
        close(ready[1]);  // so that a writer that fails before it is ready ends the wait
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        ASSERT_TRUE(started) << "writer " << w << " could not start";
    }
    int whole = 0;
    for (int i = 0; i < 300; ++i) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << "read " << i << ": no file";
        std::stringstream text;
        text << in.rdbuf();
        const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "read " << i << ": unreadable file of " << text.str().size()
                                     << " bytes";
        const int n = doc.at("counter").get<int>(), w = doc.at("writer").get<int>();
        ASSERT_EQ(doc.at("filler").get<std::string>(), smallFillerFor(n * 2 + w)) << "read " << i;
        ++whole;
    }
    for (pid_t& p : writers) {
        kill(p, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFSIGNALED(status)) << "a writer stopped by itself with status " << WEXITSTATUS(status);
        p = 0;
    }
    EXPECT_GT(whole, 0);
}

}  // namespace
