// The reader of the lobby's JSON answers: what it takes, and the texts it must refuse whole.
#include <gtest/gtest.h>

#include <random>

#include "net/Json.h"

namespace {

using net::json::parse;
using Kind = net::json::Value::Kind;

TEST(Json, ReadsTheLobbysAnswers) {
    // The name holds a surrogate pair, d83d then de00, which joins to 10000 + (3d << 10) + 200 =
    // 1f600 in hex, the four UTF-8 bytes f0 9f 98 80 expected below. White space around the value
    // is allowed.
    const auto v = parse(
        " {\"period\":\"day\",\"top\":[{\"name\":\"A\\\"b\\u00e9\\ud83d\\ude00\",\"score\":-1.5e2},"
        "{\"name\":\"\",\"score\":0}],\"ok\":true,\"none\":null,\"url\":\"ws:\\/\\/a\"}\r\n");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->isObject());
    EXPECT_EQ(v->find("period")->text, "day");
    EXPECT_EQ(v->find("url")->text, "ws://a");
    EXPECT_EQ(v->find("ok")->kind, Kind::Boolean);
    EXPECT_TRUE(v->find("ok")->boolean);
    EXPECT_EQ(v->find("none")->kind, Kind::Null);
    // A missing key gives a null pointer, while a key whose value is null gives a Value of
    // Kind::Null, so callers can tell them apart.
    EXPECT_EQ(v->find("missing"), nullptr);
    const auto& top = v->find("top")->items;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].find("name")->text, "A\"b\xc3\xa9\xf0\x9f\x98\x80");  // é and a face, in UTF-8
    EXPECT_EQ(top[0].find("score")->number, -150);
    EXPECT_EQ(top[1].find("score")->number, 0);
}

TEST(Json, RefusesWhatIsNotOneValue) {
    // Nesting of exactly kMaxDepth is taken and one level more is refused, with balanced brackets
    // in both, so only the depth can be the reason.
    std::string deep(net::json::kMaxDepth + 1, '[');
    deep += std::string(net::json::kMaxDepth + 1, ']');
    std::string deepEnough(net::json::kMaxDepth, '[');
    deepEnough += std::string(net::json::kMaxDepth, ']');
    EXPECT_TRUE(parse(deepEnough));
    // The string with a NUL is built with its length, 5; without it the constructor would stop at
    // the NUL and leave an unclosed string, which another entry already covers. 1e999 is well
    // formed but beyond a double.
    for (const std::string& bad :
         std::vector<std::string>{"",          " ",          "{",           "{\"a\":1",
                                  "{\"a\" 1}", "{\"a\":1,}", "[1,]",        "[1 2]",
                                  "{a:1}",     "'a'",        "\"a",         "\"a\nb\"",
                                  "\"\\x\"",   "\"\\u12\"",  "\"\\ud800\"", "\"\\udc00\"",
                                  "01",        "1.",         ".5",          "-",
                                  "1e",        "+1",         "1e999",       "tru",
                                  "nul",       "{} {}",      "{}x",         std::string("\"a\0b\"", 5),
                                  deep})
        EXPECT_FALSE(parse(bad)) << bad;
}

// Seeded mutations of a lobby's answers (bytes changed, cut, repeated): the reader reads only within
// the text, whatever it holds (the sanitizers watch), and some mutations stay answers it takes.
TEST(Json, MutatedAnswersAreReadWithinTheirBytes) {
    const std::vector<std::string> seeds = {
        R"({"id":"a1","url":"wss://arena.example.org:8443/a1"})",
        R"({"period":"day","top":[{"name":"Ana","score":900},{"name":"B\u00e9","score":1.5e3}]})",
        R"({"error":"no arena has room"})",
    };
    std::mt19937 rng(7);
    const std::string alphabet = "{}[]\",:\\u0123456789eE+-.tfnrl \t\n\"";
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string t = seeds[rng() % seeds.size()];
        // One to four edits; the empty check matters because a cut at 0 leaves nothing for the
        // modulo below.
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0 && !t.empty(); --k) {
            const size_t at = rng() % t.size();
            switch (rng() % 4) {
                case 0:
                    t[at] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    t.resize(at);
                    break;
                case 2:
                    // substr stops at the end of the text and returns a copy, so the repeat is 0
                    // to 7 bytes.
                    t.insert(at, t.substr(at, rng() % 8));
                    break;
                default:
                    t[at] = static_cast<char>(rng());
            }
        }
        if (parse(t)) ++taken;
    }
    EXPECT_GT(taken, 0);
}

}  // namespace
