/*
 * Drives JsonFileStoreProvider and JsonFileStore against real files in temporary folders, checking
 * both what a store returns and what is on disk afterwards. The usual path is to plant a file or
 * set values, open and flush a store, and then parse the JSON directly, so the store's reader
 * cannot hide a mistake of its writer. The failure tests change the disk between those steps, and
 * Said gathers the provider's messages to show how often a failure was told.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/common/JsonFileStore.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::Date;
using platform::JsonFileStore;
using platform::JsonFileStoreProvider;
using platform::StoreValue;
using testing_support::TempDir;

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    // The iterator also returns names that start with a dot, so a forgotten temporary file shows
    // up here. Its order is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(JsonFileStore, EveryValueTypeSurvivesAReopen) {
    TempDir dir;
    // The string "2" must not return as a number. The literal 9007199254740993.0 is 2^53 + 1,
    // which a double rounds to 9007199254740992, so that entry checks that the double survives,
    // not the written digits.
    const std::vector<std::pair<std::string, StoreValue>> values = {
        {"text", std::string("2")},
        {"empty", std::string("")},
        {"unicode", std::string("Zo\xc3\xab \xe2\x98\x83 \"quoted\"\n")},
        {"number", 1234.5},
        {"negative", -0.125},
        {"big", 9007199254740993.0},
        {"zero", 0.0},
        {"yes", true},
        {"no", false},
        {"date", Date{1717171717171.25}},
        {"old date", Date{-86400000.0}},
    };
    {
        JsonFileStoreProvider stores(dir.path());
        auto store = stores.open("WrenlowSnake");
        ASSERT_TRUE(store);
        for (const auto& [k, v] : values) store->set(k, v);
        store->set("gone", std::string("x"));
        store->remove("gone");
        ASSERT_TRUE(store->flush());
    }
    // The provider is a temporary that is gone after this statement, so a store has to stay usable
    // without it.
    auto store = JsonFileStoreProvider(dir.path()).open("WrenlowSnake");
    ASSERT_TRUE(store);
    for (const auto& [k, v] : values) {
        const auto got = store->get(k);
        ASSERT_TRUE(got) << k;
        EXPECT_EQ(*got, v) << k;
    }
    EXPECT_FALSE(store->get("gone"));
    // Dates are tagged objects, so they never read back as plain numbers.
    const auto doc = nlohmann::json::parse(readFile(dir / "WrenlowSnake.json"));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(doc["date"], (nlohmann::json{{"$date", 1717171717171.25}}));
    EXPECT_EQ(doc["text"], "2");
}

TEST(JsonFileStore, FileValuesOfOtherShapesAreSkipped) {
    TempDir dir;
    writeFile(dir / "S.json",
              R"({"ok": "1", "n": null, "list": [1], "obj": {"a": 1}, "datelike": {"$date": "x"}, "i": 7})");
    auto store = JsonFileStoreProvider(dir.path()).open("S");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("ok"), StoreValue(std::string("1")));
    EXPECT_EQ(store->get("i"), StoreValue(7.0));
    // An entry that fits no value type is dropped by itself and its neighbours still load. The
    // datelike entry has the $date key, but a string where a number belongs.
    for (const char* k : {"n", "list", "obj", "datelike"}) EXPECT_FALSE(store->get(k)) << k;
}

TEST(JsonFileStore, FlushReplacesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    JsonFileStoreProvider stores(dir.path());
    auto store = stores.open("WrenlowSnake");
    store->set("a", std::string("1"));
    store->set("b", std::string("2"));
    ASSERT_TRUE(store->flush());
    // After the next flush the file must hold b alone, with "3": a flush that merged into the old
    // file would bring a back.
    store->remove("a");
    store->set("b", std::string("3"));
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "WrenlowSnake.json")), (nlohmann::json{{"b", "3"}}));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"WrenlowSnake.json"});
}

TEST(JsonFileStore, CorruptFilesAreSetAsideAndNeverOverwritten) {
    TempDir dir;
    JsonFileStoreProvider stores(dir.path());
    // In order: an object cut short, an empty file, two valid JSON texts whose root is not an
    // object, and a string holding 0xff, a byte that UTF-8 never uses.
    const std::vector<std::string> bad = {"{\"control_mode\": \"3\"", "", "[1, 2]", "\"text\"",
                                          "{\"a\": \"\xff\"}"};
    for (size_t i = 0; i < bad.size(); ++i) {
        writeFile(dir / "WrenlowSnake.json", bad[i]);
        auto store = stores.open("WrenlowSnake");
        ASSERT_TRUE(store) << i;
        EXPECT_FALSE(store->get("control_mode")) << i;
        EXPECT_FALSE(fs::exists(dir / "WrenlowSnake.json")) << i;
        // Saving now puts a good file at the plain name, which the next round replaces with bad
        // content. The value saved here must not show up in that round's get.
        store->set("control_mode", std::string("2"));
        ASSERT_TRUE(store->flush());
    }
    // Every bad file is still there, each under its own name, next to the good one.
    EXPECT_EQ(readFile(dir / "WrenlowSnake.json.corrupt"), bad[0]);
    // Numbering starts at 2 for the second bad file: i = 1 gives WrenlowSnake.json.2.corrupt and i
    // = 4 gives WrenlowSnake.json.5.corrupt.
    for (size_t i = 1; i < bad.size(); ++i)
        EXPECT_EQ(readFile(dir / ("WrenlowSnake.json." + std::to_string(i + 1) + ".corrupt")), bad[i]) << i;
    EXPECT_EQ(filesIn(dir.path()).size(), bad.size() + 1);
}

TEST(JsonFileStore, AFolderThatCannotBeMadeGivesNoStore) {
    TempDir dir;
    writeFile(dir / "file", "not a folder");
    EXPECT_FALSE(JsonFileStoreProvider(dir / "file" / "data").open("WrenlowSnake"));
    EXPECT_FALSE(JsonFileStoreProvider("").open("WrenlowSnake"));
    EXPECT_FALSE(JsonFileStoreProvider(dir.path()).open("../escape"));
}

TEST(JsonFileStore, AFailedFlushKeepsTheDataForTheNextTry) {
    TempDir dir;
    const fs::path data = dir / "data";
    auto store = JsonFileStoreProvider(data).open("WrenlowSnake");
    ASSERT_TRUE(store);
    store->set("best_score", std::string("1234"));
    fs::remove_all(data);  // the folder is gone (an unplugged disk, a cleaned-up home)
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(store->get("best_score"), StoreValue(std::string("1234")));
    fs::create_directories(data);
    // Nothing was set since the failure, so the store must still count its data as unsaved for
    // this flush to write it.
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(nlohmann::json::parse(readFile(data / "WrenlowSnake.json"))["best_score"], "1234");
}

TEST(JsonFileStore, AReadOnlyFolderOpensButDoesNotFlush) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    writeFile(dir / "WrenlowSnake.json", R"({"stgalertdone": "2"})");
    // Read and search rights let the store file be found and read, while creating a temporary file
    // beside it needs the missing write right.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto store = JsonFileStoreProvider(dir.path()).open("WrenlowSnake");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("stgalertdone"), StoreValue(std::string("2")));
    store->set("best_score", std::string("9"));
    EXPECT_FALSE(store->flush());
    fs::permissions(dir.path(), fs::perms::owner_all);
}

// What a provider said, line by line.
struct Said {
    std::vector<std::string> lines, boxes;
    platform::StoreMessages messages() {
        // Both callbacks hold this object's address, so a Said must outlive the provider using it
        // and must not be moved.
        return {.say = [this](const std::string& m) { lines.push_back(m); },
                .firstUnsaved = [this](const std::string& m) { boxes.push_back(m); }};
    }
    size_t count(const std::string& part) const {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }
};

TEST(JsonFileStore, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    TempDir dir, outside;
    const fs::path target = outside / "precious.txt";
    writeFile(target, "untouched");
    for (const char* store : {"WrenlowSnake", "RateGame"}) {
        SCOPED_TRACE(store);
        const fs::path file = dir / (std::string(store) + ".json");
        // The name every earlier version used, and this process's first names under the new scheme.
        fs::create_symlink(target, dir / ("." + std::string(store) + ".json.tmp"));
        // For process 500 and the first store these links run from .WrenlowSnake.json.500-0.tmp to
        // .WrenlowSnake.json.500-49.tmp, so a flush that opened such a name and followed the link
        // would overwrite the target.
        for (int n = 0; n < 50; ++n)
            fs::create_symlink(target, dir / ("." + std::string(store) + ".json." + std::to_string(getpid()) +
                                              "-" + std::to_string(n) + ".tmp"));
        // Opened without a provider, because a provider's start clears leftover temporary names,
        // links included, and the planted ones are needed at the flush.
        auto s = JsonFileStore::open(file);
        ASSERT_TRUE(s);
        s->set("best_score", std::string("77"));
        ASSERT_TRUE(s->flush()) << s->lastError();
        EXPECT_EQ(readFile(target), "untouched");
        // symlink_status looks at the entry itself, so a link at the store's name would fail here
        // even if it led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(nlohmann::json::parse(readFile(file))["best_score"], "77");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST(JsonFileStore, LeftoverTemporaryFilesAreRemovedAtTheNextStartAndNothingElse) {
    TempDir dir;
    writeFile(dir / ".WrenlowSnake.json.tmp", "{\"half");
    writeFile(dir / ".WrenlowSnake.json.4242-7.tmp", "{");
    // Cleaning has to remove the link and not its target. RateGame is not opened here, so the
    // cleaning covers more than the opened store's leftovers.
    fs::create_symlink("/etc/hostname", dir / ".RateGame.json.99-0.tmp");
    writeFile(dir / "notes.tmp", "mine");
    writeFile(dir / "WrenlowSnake.json", R"({"a": "1"})");
    JsonFileStoreProvider stores(dir.path());
    ASSERT_TRUE(stores.open("WrenlowSnake"));
    // Capitals sort before small letters, so WrenlowSnake.json comes first. notes.tmp stays
    // because an ending of .tmp alone does not mark a leftover.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"WrenlowSnake.json", "notes.tmp"}));
    EXPECT_TRUE(fs::exists("/etc/hostname"));
}

TEST(JsonFileStore, SomethingOtherThanARegularFileInAStoresPlaceIsLeftAloneAndSaid) {
    TempDir dir, outside;
    writeFile(outside / "real.json", R"({"control_mode": "3"})");
    // Reading would block on a FIFO without a writer and never end on /dev/zero, so the kind of
    // entry has to be settled before any read. A link is refused even when its target would load.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"a link to a good store", [&](const fs::path& f) { fs::create_symlink(outside / "real.json", f); }},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        TempDir d;
        make(d / "WrenlowSnake.json");
        Said said;
        JsonFileStoreProvider stores(d.path(), said.messages());
        EXPECT_FALSE(stores.open("WrenlowSnake"));  // returns at once: nothing waits on the FIFO
        ASSERT_EQ(said.lines.size(), 1u);
        EXPECT_NE(said.lines[0].find((d / "WrenlowSnake.json").string()), std::string::npos) << said.lines[0];
        EXPECT_FALSE(stores.saveAtQuit());
        EXPECT_TRUE(fs::exists(fs::symlink_status(d / "WrenlowSnake.json")));
    }
    EXPECT_EQ(readFile(outside / "real.json"), R"({"control_mode": "3"})");
}

TEST(JsonFileStore, AStoreOverTheSizeLimitIsSetAsideAndSaid) {
    TempDir dir;
    // The text around the filler adds 14 bytes to kMaxFileBytes. It is valid JSON, so size is the
    // one reason to set it aside.
    const std::string big = "{\"filler\": \"" + std::string(JsonFileStore::kMaxFileBytes, 'x') + "\"}";
    writeFile(dir / "WrenlowSnake.json", big);
    Said said;
    JsonFileStoreProvider stores(dir.path(), said.messages());
    auto store = stores.open("WrenlowSnake");
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->get("filler"));
    EXPECT_EQ(fs::file_size(dir / "WrenlowSnake.json.corrupt"), big.size());
    ASSERT_EQ(said.lines.size(), 1u);
    EXPECT_NE(said.lines[0].find("larger than 8 MB"), std::string::npos) << said.lines[0];
    EXPECT_NE(said.lines[0].find("WrenlowSnake.json.corrupt"), std::string::npos) << said.lines[0];
}

TEST(JsonFileStore, AFailingFlushIsSaidOnceAndTheQuitTriesOnceMore) {
    TempDir dir;
    const fs::path data = dir / "data";
    Said said;
    JsonFileStoreProvider stores(data, said.messages());
    auto store = stores.open("WrenlowSnake");
    ASSERT_TRUE(store);
    store->set("best_score", std::string("1234"));
    fs::remove_all(data);
    // The failure is told at the first flush; the second and third repeat neither the line nor the
    // box.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(store->flush());
    EXPECT_EQ(said.count("cannot save the settings in " + (data / "WrenlowSnake.json").string()), 1u);
    EXPECT_EQ(said.boxes.size(), 1u);
    EXPECT_FALSE(stores.saveAtQuit());
    EXPECT_EQ(said.count("were not saved"), 1u);
    // The folder back: the quit's try saves it.
    fs::create_directories(data);
    // The value is still in memory after four failed tries, and the quit writes it without another
    // set or flush by the caller.
    EXPECT_TRUE(stores.saveAtQuit());
    EXPECT_EQ(nlohmann::json::parse(readFile(data / "WrenlowSnake.json"))["best_score"], "1234");
    EXPECT_EQ(said.boxes.size(), 1u);
}

TEST(JsonFileStore, UnusableDataDirsAreSaidWithTheirPathAndReason) {
    TempDir dir;
    writeFile(dir / "file", "not a folder");
    Said said;
    JsonFileStoreProvider stores(dir / "file", said.messages());
    EXPECT_FALSE(stores.open("WrenlowSnake"));
    EXPECT_FALSE(stores.open("RateGame"));
    ASSERT_EQ(said.lines.size(), 1u);
    EXPECT_NE(said.lines[0].find((dir / "file").string()), std::string::npos) << said.lines[0];
    EXPECT_FALSE(stores.saveAtQuit());

    // Every name for setting a broken store aside taken.
    TempDir full;
    writeFile(full / "WrenlowSnake.json", "{broken");
    writeFile(full / "WrenlowSnake.json.corrupt", "");
    // Hard links to one empty file fill the names from 2 to 9999; with the plain .corrupt name
    // that makes 9,999 taken.
    for (int n = 2; n <= 9999; ++n)
        ASSERT_EQ(::link((full / "WrenlowSnake.json.corrupt").c_str(),
                         (full / ("WrenlowSnake.json." + std::to_string(n) + ".corrupt")).c_str()),
                  0);
    Said fullSaid;
    JsonFileStoreProvider fullStores(full.path(), fullSaid.messages());
    EXPECT_FALSE(fullStores.open("WrenlowSnake"));
    ASSERT_EQ(fullSaid.lines.size(), 1u);
    EXPECT_NE(fullSaid.lines[0].find("is taken"), std::string::npos) << fullSaid.lines[0];
    EXPECT_EQ(readFile(full / "WrenlowSnake.json"), "{broken");
}

TEST(JsonFileStore, ASecondCopyOnTheSameDataDirReadsButNeverWrites) {
    TempDir dir;
    Said firstSaid, secondSaid;
    // A pointer lets the test end the first provider halfway. Both providers live in one process,
    // so the lock has to conflict between two holders in the same process, which fcntl record
    // locks do not do.
    auto first = std::make_unique<JsonFileStoreProvider>(dir.path(), firstSaid.messages());
    auto mine = first->open("WrenlowSnake");
    mine->set("best_score", std::string("10"));
    ASSERT_TRUE(mine->flush());

    JsonFileStoreProvider second(dir.path(), secondSaid.messages());
    EXPECT_TRUE(second.open("WrenlowSnake"));  // opened first: the lock is taken with the folder
    auto theirs = second.open("RateGame");
    EXPECT_TRUE(second.readOnly());
    auto again = second.open("WrenlowSnake");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get("best_score"), StoreValue(std::string("10")));
    again->set("best_score", std::string("3"));
    EXPECT_FALSE(again->flush());
    EXPECT_EQ(secondSaid.count("another copy of the game is using"), 1u);
    EXPECT_EQ(secondSaid.boxes.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "WrenlowSnake.json"))["best_score"], "10");
    EXPECT_FALSE(second.saveAtQuit());
    EXPECT_TRUE(firstSaid.lines.empty());

    // The first copy gone, the next one owns the folder.
    mine.reset();
    first.reset();
    JsonFileStoreProvider third(dir.path());
    auto next = third.open("WrenlowSnake");
    EXPECT_FALSE(third.readOnly());
    next->set("best_score", std::string("11"));
    EXPECT_TRUE(next->flush());
}

}  // namespace
