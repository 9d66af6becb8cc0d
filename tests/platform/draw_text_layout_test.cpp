#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/draw/TextLayout.h"

using draw::breakLines;
using Lines = std::vector<std::string>;

namespace {
// Every character is 10 pixels wide.
double tenPerChar(const std::string& s) {
    return 10.0 * s.size();
}
}  // namespace

TEST(TextLayout, BreaksLinesAtSpacesAndLineFeeds) {
    struct Case {
        const char* text;
        double width;
        bool wrap;
        Lines lines;
    };
    const Case cases[] = {
        {"", 100, true, {""}},
        {"", 100, false, {""}},
        {"aa bb cc", 50, true, {"aa bb", "cc"}},  // exactly the width still fits
        {"aa bb cc", 49, true, {"aa", "bb", "cc"}},
        {"a verylongword b", 30, true, {"a", "verylongword", "b"}},  // too wide: a line of its own
        {"verylongword a", 30, true, {"verylongword", "a"}},
        {"ab\ncd ef", 1000, true, {"ab", "cd ef"}},
        {"a\n\nb\n", 1000, true, {"a", "", "b", ""}},
        {"aa bb cc\ndd", 10, false, {"aa bb cc", "dd"}},  // no wrap: only line feeds break
    };
    for (const Case& c : cases)
        EXPECT_EQ(breakLines(c.text, c.width, c.wrap, tenPerChar), c.lines)
            << '"' << c.text << "\" in " << c.width;
}

TEST(TextLayout, MeasuresTheWidestLineAndAnchorsAlignedLines) {
    const draw::TextMetrics m = draw::measureLines("ab abcd a", 45, true, 8, 2, tenPerChar);
    EXPECT_EQ(m.width, 40);   // "abcd"; "ab" and "a" share no line with it
    EXPECT_EQ(m.height, 30);  // three lines of 8 + 2
    EXPECT_EQ(m.ascent, 8);
    EXPECT_EQ(draw::measureLines("", 45, true, 8, 2, tenPerChar).height, 10);  // one empty line
    const draw::Rect box{10, 5, 100, 20};
    EXPECT_EQ(draw::lineAnchor(draw::TextAlign::Left, box), 10);
    EXPECT_EQ(draw::lineAnchor(draw::TextAlign::Centre, box), 60);
    EXPECT_EQ(draw::lineAnchor(draw::TextAlign::Right, box), 110);
}
