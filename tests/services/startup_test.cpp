/*
 * Starts the game on a fixture whose services write their calls to one shared log, then checks the
 * content or order of that log. The cases cover the keys chosen by device maker, the place of the
 * rating alert, and a device that supports none of the services. Two further tests do without the
 * fixture and check the shipped identifiers and the reading of settings files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "MobileData/MatchServices.h"
#include "MobileData/ServiceSettings.h"
#include "platform/common/BuiltInDeviceServices.h"
#include "tests/services/ServicesFixture.h"

namespace services_test {
namespace {

using ServicesStartUp = ServicesTest;

TEST_F(ServicesStartUp, ServicesStartInOrderWithTheShippedKeysOfThePlatform) {
    struct Case {
        const char* maker;
        const char* chartboostInit;
    };
    const Case cases[] = {
        {"Android Linux",
         "chartboost.init a00000000000000000000001 a000000000000000000000000000000000000001"},
        {"iOS Apple", "chartboost.init b00000000000000000000001 b000000000000000000000000000000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        rt.device_.maker = c.maker;
        // Both makers share one runtime, so entries left from the first would break the exact
        // comparison below.
        rt.log.clear();
        freshInstall();
        launch(at(0, 8));
        // The whole log is compared, so a missing, extra or reordered call fails. Only the
        // chartboost.init entry differs between the makers.
        EXPECT_EQ(rt.log, (Log{c.chartboostInit, "chartboost.listen",
                               "admob.ids ca-app-pub-0000000000000001/0000000001 "
                               "ca-app-pub-0000000000000001/0000000002",
                               "admob.listen interstitial", "admob.listen banner",
                               "analytics.tracker UA-00000001-1", "page MenuPage"}));
    }
}

TEST_F(ServicesStartUp, TheRatePromptComesBetweenTheAdNetworksAndAnalytics) {
    launch(at(0, 8));
    launch(at(0, 9));
    // The alert is expected on the third launch, so the entries of the first two are dropped and
    // the positions below belong to this launch alone.
    rt.log.clear();
    launch(at(0, 10));
    const auto pos = [&](const std::string& entry) { return std::find(rt.log.begin(), rt.log.end(), entry); };
    // A missing entry is found at end(), which lies after every real position, so without this
    // check an absent alert would still pass the banner comparison.
    ASSERT_NE(pos("alert Rate Us!"), rt.log.end());
    EXPECT_LT(pos("admob.listen banner"), pos("alert Rate Us!"));
    EXPECT_LT(pos("alert Rate Us!"), pos("page MenuPage"));
}

TEST_F(ServicesStartUp, AnUnsupportedDeviceGetsNoKeysNoHandlersAndNoTracker) {
    rt.admob.supported = false;
    rt.cb.supported = false;
    rt.analyticsFake.supported = false;
    launch(at(0, 8));
    EXPECT_TRUE(rt.log.empty());
    EXPECT_EQ(game->tracker, nullptr);
    // The game still plays: later calls are passed on for the services to ignore.
    bool whichAdd = false;
    EXPECT_TRUE(zozi::startButtonPressed(game.get(), zozi::StartButton::SinglePlayer, rt.network_));
    zozi::gameOverInterstitial(game.get(), whichAdd);
    zozi::gameOverInterstitial(game.get(), whichAdd);
    // The log was empty after start-up, so both entries come from the three calls above.
    EXPECT_EQ(rt.log, (Log{"admob.load", "chartboost.cache"}));
}

// The desktop: a runtime without native services gets the built-in set, which reads the identifiers
// shipped in config/services.json beside the binary.
TEST(DesktopServices, NothingIsSupportedAndTheShippedIdentifiersHaveTheirForm) {
    ServicesRuntime desktop;
    platform::DeviceServices& services = desktop.deviceServices();
    EXPECT_FALSE(services.adMob().isSupported());
    EXPECT_FALSE(services.chartboost().isSupported());
    EXPECT_FALSE(services.analytics().isSupported());
    EXPECT_EQ(services.analytics().getTracker("x"), nullptr);

    const auto ids = zozi::ServiceSettings::from(services.shippedSettings("services"));
    // regex_match needs the whole text to fit, so a stray space fails. The package form needs at
    // least one dot: a.b fits, a alone does not.
    const std::regex adUnit("ca-app-pub-[0-9]{16}/[0-9]{10}"), appId("[0-9a-f]{24}"), sign("[0-9a-f]{40}"),
        package("[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*)+"), property("UA-[0-9]+-[0-9]+");
    const std::pair<const std::string*, const std::regex*> forms[] = {
        {&ids.bannerID, &adUnit},     {&ids.fullID, &adUnit},
        {&ids.Android_AppID, &appId}, {&ids.Android_AppSIGN, &sign},
        {&ids.iOS_AppID, &appId},     {&ids.iOS_AppSIGN, &sign},
        {&ids.APP_PNAME, &package},   {&ids.analyticsProperty, &property}};
    for (const auto& [value, form] : forms) EXPECT_TRUE(std::regex_match(*value, *form)) << *value;
    EXPECT_NE(ids.Android_AppID, ids.iOS_AppID);

    // Start-up on the desktop runs through without any of them.
    auto zozi = std::make_unique<Zozi>(desktop);
    zozi->startServices();
    EXPECT_EQ(zozi->tracker, nullptr);
    EXPECT_TRUE(desktop.alerts_.shown.empty());
    endRun(desktop, zozi);
}

TEST(SettingsFile, NestedTextValuesAreJoinedWithDotsAndBrokenFilesReadEmpty) {
    const std::string dir = ::testing::TempDir();
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is handed to the reader.
        std::ofstream(path) << text;
        return path;
    };
    // The nested b becomes a.b, while n is left out because its value is a number, not text.
    EXPECT_EQ(platform::readSettingsFile(write("good.json", R"({"a": {"b": "x", "n": 3}, "c": "y"})")),
              (platform::ShippedSettings{{"a.b", "x"}, {"c", "y"}}));
    EXPECT_TRUE(platform::readSettingsFile(write("bad.json", R"({"a": )")).empty());
    EXPECT_TRUE(platform::readSettingsFile(dir + "/missing.json").empty());
}

}  // namespace
}  // namespace services_test
