// The stage's ids for the touch screen's fingers, whatever ids the device gives them.
#include "platform/common/TouchIds.h"

#include <gtest/gtest.h>

namespace {

using platform::kMouseTouchId;

TEST(TouchIds, EachTouchKeepsOneIdThatIsNeverTheMousesAndLiftedIdsAreNotHandedOutAgain) {
    constexpr int32_t m = kMouseTouchId;
    constexpr int64_t big = 5'000'000'000;
    struct Step {
        int64_t native;
        bool lifting;
        int32_t expected;
    };
    // Four fingers down at once, moving, lifting in another order, and down again.
    // clang-format off
    const Step steps[] = {
        // Down: a small id passes as it is; a big one, the mouse's own and a negative one get ids of ours.
        {3, false, 3}, {big, false, m + 1}, {m, false, m + 2}, {-7, false, m + 3},
        // The lowest and the highest ids that pass.
        {0, false, 0}, {m - 1, false, m - 1},
        // Moving: each touch keeps its id.
        {big, false, m + 1}, {3, false, 3}, {m, false, m + 2}, {-7, false, m + 3},
        // A touch's end still has its id; then it is forgotten, and the next touch with that device id
        // gets a new one.
        {big, true, m + 1}, {big, false, m + 4},
        // The others lift; down again, no id of ours comes back.
        {m, true, m + 2}, {-7, true, m + 3}, {3, true, 3},
        {m, false, m + 5}, {3, false, 3}, {big, true, m + 4}, {m, true, m + 5},
    };
    // clang-format on
    platform::TouchIds ids;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        const int32_t id = ids.id(s.native, s.lifting);
        EXPECT_EQ(id, s.expected) << "step " << i << ": " << s.native << (s.lifting ? " lifting" : "");
        EXPECT_NE(id, kMouseTouchId) << "step " << i;
    }
}

}  // namespace
