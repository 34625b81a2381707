#include "hvarray.h"

#include <gtest/gtest.h>

TEST(HVArrayTest, Placeholder) { HVArray<int> a; EXPECT_EQ(a.GetCount(), 0); }
