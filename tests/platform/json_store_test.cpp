#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/common/JsonFileStore.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::Date;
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
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(JsonFileStore, EveryValueTypeSurvivesAReopen) {
    TempDir dir;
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
    for (const char* k : {"n", "list", "obj", "datelike"}) EXPECT_FALSE(store->get(k)) << k;
}

TEST(JsonFileStore, FlushReplacesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    JsonFileStoreProvider stores(dir.path());
    auto store = stores.open("WrenlowSnake");
    store->set("a", std::string("1"));
    store->set("b", std::string("2"));
    ASSERT_TRUE(store->flush());
    store->remove("a");
    store->set("b", std::string("3"));
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "WrenlowSnake.json")), (nlohmann::json{{"b", "3"}}));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"WrenlowSnake.json"});
}

TEST(JsonFileStore, CorruptFilesAreSetAsideAndNeverOverwritten) {
    TempDir dir;
    JsonFileStoreProvider stores(dir.path());
    const std::vector<std::string> bad = {"{\"control_mode\": \"3\"", "", "[1, 2]", "\"text\"",
                                          "{\"a\": \"\xff\"}"};
    for (size_t i = 0; i < bad.size(); ++i) {
        writeFile(dir / "WrenlowSnake.json", bad[i]);
        auto store = stores.open("WrenlowSnake");
        ASSERT_TRUE(store) << i;
        EXPECT_FALSE(store->get("control_mode")) << i;
        EXPECT_FALSE(fs::exists(dir / "WrenlowSnake.json")) << i;
        store->set("control_mode", std::string("2"));
        ASSERT_TRUE(store->flush());
    }
    // Every bad file is still there, each under its own name, next to the good one.
    EXPECT_EQ(readFile(dir / "WrenlowSnake.json.corrupt"), bad[0]);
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
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(nlohmann::json::parse(readFile(data / "WrenlowSnake.json"))["best_score"], "1234");
}

TEST(JsonFileStore, AReadOnlyFolderOpensButDoesNotFlush) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    writeFile(dir / "WrenlowSnake.json", R"({"stgalertdone": "2"})");
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto store = JsonFileStoreProvider(dir.path()).open("WrenlowSnake");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("stgalertdone"), StoreValue(std::string("2")));
    store->set("best_score", std::string("9"));
    EXPECT_FALSE(store->flush());
    fs::permissions(dir.path(), fs::perms::owner_all);
}

}  // namespace
