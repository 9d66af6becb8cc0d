/*
 * Checks that shownText turns control bytes, backslashes and broken UTF-8 into visible escapes and
 * shortens long text with a note of its full length.
 */
#include <gtest/gtest.h>

#include "platform/common/MessageText.h"

namespace {

TEST(MessageText, OutsideTextIsShownEscapedAndShort) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain words", "plain words"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"tab\tline\nreturn\r", "tab\\tline\\nreturn\\r"},
        {"back\\slash", "back\\\\slash"},
        {"Zo\xc3\xab \xe2\x98\x83", "Zo\xc3\xab \xe2\x98\x83"},  // UTF-8 text stays readable
        {"csi \xc2\x9b"
         "2J",
         "csi \\xc2\\x9b2J"},                // U+009B, a terminal's CSI
        {"cut \xe2\x98", "cut \\xe2\\x98"},  // a sequence cut short
        {"over\xc0\xaf"
         "long",
         "over\\xc0\\xaflong"},  // an overlong '/'
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {std::string(100, 'a'), std::string(80, 'a') + "... (100 bytes)"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(platform::shownText(text), shown) << shown;
    // Each of the 40 kept bytes becomes four characters, such as \x1b, giving 160; the ending "...
    // (1048576 bytes)" adds 19, so 179 in all.
    EXPECT_EQ(platform::shownText(std::string(1 << 20, '\x1b'), 40).size(), 40u * 4 + 19);
}

}  // namespace
