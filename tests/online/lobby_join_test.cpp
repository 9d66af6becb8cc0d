// "MultiPlayer Game" with a lobby's address: the game asks the lobby for an arena and joins the one
// it answers, asks again over a full or restarting arena (three asks in all), never dials what is not
// an arena's address, and after a death reads the day's board for the game-over card. The lobby and
// the arenas are the fixture's fakes; tests/netarena plays the same against real ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "MainData/online/DayBoard.h"
#include "MainData/online/LobbyJoin.h"
#include "tests/online/OnlineFixture.h"

namespace {

using namespace onlinetest;
using Phase = zozi::OnlineMatch::Phase;
using zozi::DayBoard;
using zozi::LobbyJoin;

const char* const kLobby = "http://lobby.test:8080/";
// The tests compare these texts whole, so the spaces around the "!" count as part of the message.
const char* const kUnreachable = "Can't reach the game server. Check your connection and try again ! ";
const char* const kFull = "The arena is full. Try again in a moment ! ";

// The url goes into the JSON as it stands, with no escaping. A backslash pair in a caller's text
// is therefore read as a JSON escape: the row with "\\r\\n" puts a real line break into the
// address once the answer is parsed.
std::string arenaAnswer(const std::string& url) {
    return R"({"id":"a","url":")" + url + R"("})";
}

// The menu is back and works: the single-player game starts.
void expectMenuWorks(Game& g) {
    auto& c = g.c();
    EXPECT_FALSE(c.playing);
    EXPECT_FALSE(c.playbtn.disabled);
    // This leaves a single-player match running, so a caller makes its checks on the ended online
    // match first and calls this last.
    c.pressStartButton(false);
    EXPECT_TRUE(c.playing);
}

TEST(LobbyAddress, TheArenaAndTheDaysBoardAreAskedAtTheLobbysPath) {
    // The rows fix how a path and a query are treated: slashes at the end of the path are dropped
    // before the new part is added, so "/play//" gives "/play/arena". The lobby's own query is
    // kept on the arena request but left off the board's, which carries only its period.
    const struct {
        const char* lobby;
        const char* arena;
        const char* board;
    } cases[] = {
        {"http://lobby.test", "http://lobby.test/arena", "http://lobby.test/leaderboard?period=day"},
        {"https://lobby.test:8443/", "https://lobby.test:8443/arena",
         "https://lobby.test:8443/leaderboard?period=day"},
        {"http://lobby.test/play//", "http://lobby.test/play/arena",
         "http://lobby.test/play/leaderboard?period=day"},
        {"http://[::1]:81/?region=eu", "http://[::1]:81/arena?region=eu",
         "http://[::1]:81/leaderboard?period=day"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(LobbyJoin::isLobbyAddress(c.lobby)) << c.lobby;
        EXPECT_EQ(LobbyJoin::arenaRequest(c.lobby), c.arena) << c.lobby;
        EXPECT_EQ(LobbyJoin::dayBoardRequest(c.lobby), c.board) << c.lobby;
    }
    // The game takes a lobby and a single arena through the same setting (host.arena_server), and
    // this answer is what tells them apart: a ws address is no lobby.
    EXPECT_FALSE(LobbyJoin::isLobbyAddress("ws://lobby.test/"));
}

// What the lobby answers, and what the game makes of it.
struct Answers {
    const char* name;
    // Queues the lobby's replies, in the order the requests will take them. With no time given
    // they are due at once.
    std::function<void(FakeHttp&)> lobby;
    // Requests to the lobby in all, the first one included; a row with 2 asks again once.
    int asks;
    const char* joins;    // the arena's address the game dials; "" none
    const char* message;  // what the player reads when it dials none
};

class LobbyAnswers : public testing::TestWithParam<Answers> {};

// Each row runs from the button to one of two ends, a dialled arena or an alert, and then checks
// that the other one did not happen as well.
TEST_P(LobbyAnswers, TheGameJoinsTheArenaGivenOrSaysWhyNot) {
    const Answers& a = GetParam();
    Game g(true, kLobby);
    // Only the connection is scripted here. The Welcome is sent further down, once the Hello has
    // been counted.
    g.rt.fakeSockets.script = [](FakeArena& arena) { arena.connect(); };
    // The replies have to be queued before the press: a request takes its reply at the moment it
    // is made, and one that finds the queue empty stays unanswered for good.
    a.lobby(g.rt.fakeHttp);
    g.pressMultiPlayer();
    EXPECT_TRUE(g.c().playbtn.disabled);  // the menu waits for the lobby
    // Repeated asks have to fit into these 200 frames of 16 ms, 3.2 seconds on the runtime's
    // clock, along with any pause the game makes between them.
    ASSERT_TRUE(
        g.until([&] { return !g.rt.fakeSockets.opened.empty() || !g.rt.shownAlerts().empty(); }, 200));
    // The socket drops whatever is sent before the game has taken the Connected event, so the
    // Hello needs these frames to get through.
    g.frames(2);
    ASSERT_FALSE(g.rt.fakeHttp.asked.empty());
    for (const std::string& asked : g.rt.fakeHttp.asked) EXPECT_EQ(asked, "http://lobby.test:8080/arena");
    EXPECT_EQ(static_cast<int>(g.rt.fakeHttp.asked.size()), a.asks);
    // An empty string begins with its terminating zero, so a row with "" takes the else branch.
    if (*a.joins) {
        ASSERT_EQ(g.rt.fakeSockets.opened.size(), 1u);
        EXPECT_EQ(g.arena().url, a.joins);
        EXPECT_EQ(g.arena().sentOf<net::Hello>().size(), 1u);
        // The time is the clock's present one, so the message is due at the very next poll.
        g.arena().message(net::encode(welcome()), g.now());
        g.frames(2);
        EXPECT_EQ(g.phase(), Phase::Playing);
        EXPECT_TRUE(g.rt.shownAlerts().empty());
    } else {
        EXPECT_TRUE(g.rt.fakeSockets.opened.empty());
        ASSERT_EQ(g.rt.shownAlerts().size(), 1u);
        EXPECT_EQ(g.rt.shownAlerts()[0].message, a.message);
        EXPECT_EQ(g.c().online_message, a.message);
        expectMenuWorks(g);
    }
}

// The last argument names each case after its row. GoogleTest wants these names unique and made of
// letters and digits, which is why the rows are named in one word.
INSTANTIATE_TEST_SUITE_P(
    Lobby, LobbyAnswers,
    testing::Values(
        Answers{"AnArena", [](FakeHttp& h) { h.answer(200, arenaAnswer("ws://10.1.2.3:9000/play")); }, 1,
                "ws://10.1.2.3:9000/play", ""},
        Answers{"ASecureArena", [](FakeHttp& h) { h.answer(200, arenaAnswer("wss://a1.example.org/")); }, 1,
                "wss://a1.example.org/", ""},
        Answers{"NoRoomThenAnArena",
                [](FakeHttp& h) {
                    // Of the error statuses tried here, 503 is the one that makes the game ask
                    // again; the row with 429 below ends after a single request.
                    h.answer(503, R"({"error":"no arena has room"})");
                    h.answer(200, arenaAnswer("ws://10.1.2.3:9000/"));
                },
                2, "ws://10.1.2.3:9000/", ""},
        Answers{"NoRoomThreeTimes",
                [](FakeHttp& h) {
                    // Four replies for three asks: the game has to stop by its own count, not
                    // because the lobby has gone silent.
                    for (int i = 0; i < 4; ++i) h.answer(503, R"({"error":"no arena has room"})");
                },
                3, "", kFull},
        // A lobby cannot make the game dial anything but an arena.
        Answers{"AWebAddress", [](FakeHttp& h) { h.answer(200, arenaAnswer("http://10.1.2.3/")); }, 1, "",
                kUnreachable},
        Answers{"AFile", [](FakeHttp& h) { h.answer(200, arenaAnswer("file:///etc/passwd")); }, 1, "",
                kUnreachable},
        Answers{"ALineBreakInTheAddress",
                [](FakeHttp& h) { h.answer(200, arenaAnswer("ws://10.1.2.3/a\\r\\nHost: b")); }, 1, "",
                kUnreachable},
        Answers{"AUserInTheAddress", [](FakeHttp& h) { h.answer(200, arenaAnswer("ws://me@10.1.2.3/")); }, 1,
                "", kUnreachable},
        Answers{"NoAddress", [](FakeHttp& h) { h.answer(200, R"({"id":"a"})"); }, 1, "", kUnreachable},
        Answers{"NotJson", [](FakeHttp& h) { h.answer(200, "<html>ws://10.1.2.3/</html>"); }, 1, "",
                kUnreachable},
        Answers{"AnotherStatus", [](FakeHttp& h) { h.answer(429, R"({"error":"slow down"})"); }, 1, "",
                kUnreachable},
        Answers{"NoLobbyThere", [](FakeHttp& h) { h.fail("connect: Connection refused"); }, 1, "",
                kUnreachable}),
    [](const testing::TestParamInfo<Answers>& i) { return std::string(i.param.name); });

// How the arenas the lobby hands out answer, one script a connection in order.
struct Refusals {
    const char* name;
    // The entry at i plays the connection opened i-th; its second argument is the clock's time
    // when the socket is opened, from which the script counts its delays.
    std::vector<std::function<void(FakeArena&, double)>> arenas;
    int asks;             // requests to the lobby
    bool joins;           // the last arena welcomes the player
    const char* message;  // what the player reads when none does
};

// The refusal comes as a message, with the close 10 ms behind it. The order matters, since the
// socket delivers nothing more after a Closed event.
void refuseFull(FakeArena& a, double t) {
    a.connect(t);
    a.message(net::encode(net::Refusal{.reason = net::Reason::ServerFull}), t + 30);
    a.close(1008, "server full", t + 40);
}
// No Refusal message here: the close code and its reason are all the game has to tell that the
// arena is full.
void fullAtTheDoor(FakeArena& a, double t) {
    a.connect(t);
    a.close(1013, "server full", t + 20);
}
void restarting(FakeArena& a, double t) {
    a.connect(t);
    a.close(1001, net::reasonText(net::Reason::ShuttingDown), t + 20);
}
// No close is queued, so the connection stays up until the game or the test ends it.
void welcomes(FakeArena& a, double t) {
    a.connect(t);
    a.message(net::encode(welcome()), t + 30);
}

class ArenaRefusals : public testing::TestWithParam<Refusals> {};

// The lobby names a different arena in each answer, so the addresses dialled show that every new
// try went through the lobby and did not redial the arena that refused.
TEST_P(ArenaRefusals, AFullOrRestartingArenaSendsTheGameBackToTheLobby) {
    const Refusals& r = GetParam();
    Game g(true, kLobby);
    for (size_t i = 0; i < r.arenas.size(); ++i)
        g.rt.fakeHttp.answer(200, arenaAnswer("ws://10.0.0." + std::to_string(i + 1) + ":9000/"));
    size_t next = 0;
    // A script is used up with each connection. One connection more than the row has scripts
    // throws from at() instead of passing unnoticed.
    g.rt.fakeSockets.script = [&](FakeArena& a) { r.arenas.at(next++)(a, g.now()); };
    g.pressMultiPlayer();
    ASSERT_TRUE(g.until([&] { return g.c().playing || !g.rt.shownAlerts().empty(); }, 400));
    g.frames(5);
    EXPECT_EQ(static_cast<int>(g.rt.fakeHttp.asked.size()), r.asks);
    // Each ask is answered with an arena, so there are as many connections as requests. The loop
    // below indexes up to asks, which is why a wrong count stops the test here.
    ASSERT_EQ(g.rt.fakeSockets.opened.size(), static_cast<size_t>(r.asks));
    for (int i = 0; i < r.asks; ++i) {
        EXPECT_EQ(g.arena(i).url, "ws://10.0.0." + std::to_string(i + 1) + ":9000/");
        // Each arena that answered heard the same Hello.
        if (g.arena(i).connected) {
            EXPECT_EQ(g.arena(i).sentOf<net::Hello>().size(), 1u) << i;
        }
    }
    if (r.joins) {
        EXPECT_EQ(g.phase(), Phase::Playing);
        EXPECT_TRUE(g.rt.shownAlerts().empty());  // the refusals on the way were not the player's business
    } else {
        ASSERT_EQ(g.rt.shownAlerts().size(), 1u);
        EXPECT_EQ(g.rt.shownAlerts()[0].message, r.message);
        EXPECT_EQ(g.phase(), Phase::Ended);
        expectMenuWorks(g);
    }
}

// Rows that must not join still end in an arena that would welcome the player: after
// "FullThreeTimes" a fourth ask would get into a match and fail the test. "RestartingLast" shows
// that the message follows the last refusal, not the two before it.
INSTANTIATE_TEST_SUITE_P(
    Lobby, ArenaRefusals,
    testing::Values(
        Refusals{"FullThenJoins", {refuseFull, welcomes}, 2, true, ""},
        Refusals{"FullAtTheDoorThenJoins", {fullAtTheDoor, welcomes}, 2, true, ""},
        Refusals{"RestartingThenJoins", {restarting, welcomes}, 2, true, ""},
        Refusals{"TwoFullThenJoins", {refuseFull, restarting, welcomes}, 3, true, ""},
        Refusals{"FullThreeTimes", {refuseFull, fullAtTheDoor, refuseFull, welcomes}, 3, false, kFull},
        Refusals{"RestartingLast",
                 {refuseFull, refuseFull, restarting, welcomes},
                 3,
                 false,
                 "The game server has closed. Try again later ! "},
        // Another version does not change from arena to arena: no second ask.
        Refusals{"OtherVersion",
                 {[](FakeArena& a, double t) {
                      a.connect(t);
                      // No close follows, so the Refusal message alone has to end the attempt.
                      a.message(net::encode(net::Refusal{.reason = net::Reason::VersionMismatch,
                                                         .server_version = 9}),
                                t + 30);
                  },
                  welcomes},
                 1,
                 false,
                 "This version of the game can't play on that server. Update it and try again ! "},
        Refusals{"NoAnswerFromTheArena",
                 {[](FakeArena& a, double t) { a.close(1006, "connection refused", t); }, welcomes},
                 1,
                 false,
                 kUnreachable}),
    [](const testing::TestParamInfo<Refusals>& i) { return std::string(i.param.name); });

TEST(LobbyDayBoard, ADeathFetchesTheDaysBoardForTheCard) {
    Game g(true, kLobby);
    auto& c = g.c();
    // The name is on none of the entries below, so the score just made counts as a new one beside
    // them.
    c.nick_tf->setText("Wren");
    g.rt.fakeHttp.answer(200, arenaAnswer("ws://10.0.0.1:9000/"));
    g.rt.fakeSockets.script = [&](FakeArena& a) { welcomes(a, g.now()); };
    g.pressMultiPlayer();
    ASSERT_TRUE(g.until([&] { return c.playing; }, 100));
    // -1 stands for no board yet; the waits below rely on it changing when the board comes.
    EXPECT_EQ(c.day_best, -1);
    // The board as the lobby has it a moment after the death: the arena has not recorded it yet.
    g.rt.fakeHttp.answer(200,
                         R"({"period":"day","top":[{"name":"Ana","score":900},{"name":"Bo","score":400},)"
                         R"({"name":"Cy","score":100}]})",
                         g.now() + 200);
    // Queued after the board's reply, because the game may ask for the board as soon as it takes
    // this message. Death and close are both due now and arrive in this order.
    g.arena().message(net::encode(net::Death{.killer = 42, .score = 345}), g.now());
    g.arena().close(1000, "died", g.now());
    ASSERT_TRUE(g.until([&] { return c.day_best != -1; }, 100));
    ASSERT_EQ(g.rt.fakeHttp.asked.size(), 2u);
    EXPECT_EQ(g.rt.fakeHttp.asked[1], "http://lobby.test:8080/leaderboard?period=day");
    EXPECT_EQ(c.day_best, 900);
    // 345 is below 900 and 400 and above 100, so two are ahead and the place is 3.
    EXPECT_EQ(c.day_place, 3);
    EXPECT_EQ(zozi::dayBoardLine(900, 3), "Best today: 900 - you are #3 today");
    EXPECT_TRUE(g.rt.shownAlerts().empty());
    // The next match starts without it.
    ASSERT_TRUE(g.until([&] { return !c.playing && c.dead_mtm == -1 && c.jcfr <= 0; }, 400));
    // No reply is left for this request and no frame is run, so the two checks see what the press
    // itself resets.
    g.pressMultiPlayer();
    EXPECT_EQ(c.day_best, -1);
    EXPECT_EQ(c.day_place, 0);
}

// The board comes after the card is up: the card takes the day's line under its others; Play Again
// asks the lobby again rather than dialling the last arena.
TEST(LobbyDayBoard, TheCardTakesTheDaysLineWhenItComesAndPlayAgainAsksTheLobby) {
    Game g(true, kLobby);
    auto& c = g.c();
    c.nick_tf->setText("Wren");
    g.rt.fakeHttp.answer(200, arenaAnswer("ws://10.0.0.1:9000/"));
    g.rt.fakeSockets.script = [&](FakeArena& a) { welcomes(a, g.now()); };
    g.pressMultiPlayer();
    ASSERT_TRUE(g.until([&] { return c.playing; }, 100));
    // The 300 ms hold the board back until the card is up; a board that came sooner would already
    // have its line in the copy taken below.
    g.rt.fakeHttp.answer(200, R"({"period":"day","top":[{"name":"Ana","score":900}]})", g.now() + 300);
    g.arena().message(net::encode(net::Death{.killer = 0, .score = 345}), g.now());
    ASSERT_TRUE(g.until([&] { return c.death_card; }, 30));
    // A copy, since the list on the card grows when the board arrives.
    const std::vector<std::string> before = c.online_card_lines;
    EXPECT_EQ(before.size(), 4u);

    ASSERT_TRUE(g.until([&] { return c.day_best != -1; }, 100));
    ASSERT_TRUE(c.death_card);
    // Exactly one line more, with the earlier ones unchanged and in their order. Only Ana's 900 is
    // above 345, hence #2.
    ASSERT_EQ(c.online_card_lines.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), c.online_card_lines.begin()));
    EXPECT_EQ(c.online_card_lines.back(), "Best today: 900 - you are #2 today");

    // Another address than the first arena's, so that a redial of the old one would show.
    g.rt.fakeHttp.answer(200, arenaAnswer("ws://10.0.0.2:9000/"));
    c.againbtn.clicked();
    ASSERT_TRUE(g.until([&] { return g.rt.fakeSockets.opened.size() == 2; }, 30));
    // The three are the first arena, the day's board and the arena for the new match.
    ASSERT_EQ(g.rt.fakeHttp.asked.size(), 3u);
    EXPECT_EQ(g.rt.fakeHttp.asked[2], "http://lobby.test:8080/arena");
    EXPECT_EQ(g.arena(1).url, "ws://10.0.0.2:9000/");
    ASSERT_TRUE(g.until([&] { return g.phase() == Phase::Playing && c.playing; }, 100));
    EXPECT_FALSE(c.death_card);
    EXPECT_EQ(c.day_best, -1);
}

TEST(DayBoardPlace, TheBestAndThePlaceCountThePlayersOwnScore) {
    auto board = [](std::vector<DayBoard::Entry> top) {
        DayBoard b;
        b.top = std::move(top);
        return b;
    };
    std::vector<DayBoard::Entry> ten;
    // Ten entries from 1000 down to 910 in steps of 10.
    for (uint32_t i = 0; i < 10; ++i) ten.push_back({"P" + std::to_string(i), 1000 - i * 10});
    const struct {
        const char* name;
        DayBoard board;
        uint32_t score;
        uint32_t best;
        // Counted from 1; 0 means that the score falls outside the ten.
        int place;
    } cases[] = {
        {"an empty board", board({}), 50, 50, 1},
        {"the best of the day", board({{"Ana", 900}, {"Bo", 400}}), 950, 950, 1},
        {"below two", board({{"Ana", 900}, {"Bo", 400}}), 345, 900, 3},
        {"already recorded", board({{"Ana", 900}, {"Wren", 345}, {"Bo", 300}}), 345, 900, 2},
        {"an earlier better score", board({{"Ana", 900}, {"Wren", 500}, {"Bo", 400}}), 450, 900, 2},
        {"a tie goes after", board({{"Ana", 900}, {"Bo", 345}}), 345, 900, 3},
        {"below ten", board(ten), 5, 1000, 0},
        {"tenth", board(std::vector<DayBoard::Entry>(ten.begin(), ten.begin() + 9)), 5, 1000, 10},
        {"into ten", board(ten), 925, 1000, 9},
    };
    // The best is the higher of the board's first and the player's own score. The place is one
    // more than the entries ahead, where a tie counts as ahead and an entry under the player's own
    // name does not: with Wren's 500 on the board, 450 is still second behind Ana. In "into ten"
    // the eight scores from 1000 to 930 are above 925, which gives 9.
    for (const auto& c : cases) {
        EXPECT_EQ(c.board.best(c.score), c.best) << c.name;
        EXPECT_EQ(c.board.place("Wren", c.score), c.place) << c.name;
    }
}

TEST(DayBoardPlace, OnlyTheDaysBoardIsTaken) {
    const auto b =
        DayBoard::parse(R"({"period":"day","top":[{"name":"Bo","score":400},{"name":"Ana","score":900}]})");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->top.size(), 2u);
    EXPECT_EQ(b->top[0].name, "Ana");  // best first, whatever the answer's order
    // One wrong entry rejects the whole board, not just itself. Text that is empty or breaks off
    // must also come back as no board, without an exception, which would fail the test too.
    for (const char* bad : {R"({"period":"all","top":[]})", R"({"period":"day"})",
                            R"({"period":"day","top":{}})", R"({"period":"day","top":[{"name":"Ana"}]})",
                            R"({"period":"day","top":[7]})", "", "[]", "{\"period\":\"day\",\"top\":["})
        EXPECT_FALSE(DayBoard::parse(bad)) << bad;
    // A long board is the first ten.
    std::string many = R"({"period":"day","top":[)";
    // The comma goes before every entry but the first, and the closing brackets are added at the
    // parse.
    for (int i = 0; i < 30; ++i)
        many += std::string(i ? "," : "") + R"({"name":"P","score":)" + std::to_string(i) + "}";
    const auto cut = DayBoard::parse(many + "]}");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->top.size(), DayBoard::kTop);
}

}  // namespace
