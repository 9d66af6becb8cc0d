#include <gtest/gtest.h>
TEST(WorldRun, Placeholder) {}
