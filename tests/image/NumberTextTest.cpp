#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "NumberText.h"

// The field readers agree with the C library's "%d" and "%d%c" for every
// text an int can hold, and saturate where the library's result is undefined.
TEST(NumberTextScan, ReadsLikeScanf)
{
    for (const char* text : {"12", " 12", "\t7", "  -3", "+0", "007", "12 ", "12a", "1x", "x1", "a12", "1 2", "",
                             " ", "-", "--1", "+-1", "5\n", "\n5", "2147483647", "-2147483648"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        int theirs = -99, mine = -99, end = -1;
        char after = 0;
        const int items = std::sscanf(text, "%d%c", &theirs, &after);
        EXPECT_EQ(NumberText::ScanInt(text, mine, &end), items >= 1);
        if (items >= 1) {
            EXPECT_EQ(mine, theirs);
            EXPECT_EQ(end == (int)std::strlen(text), items == 1);
        }
        mine = -99;
        EXPECT_EQ(NumberText::ScanWholeInt(text, mine), items == 1);
        if (items == 1) {
            EXPECT_EQ(mine, theirs);
        }
    }
    const struct { const char* text; int value; } beyond[] = {
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483648", INT_MAX}, {"-2147483649", INT_MIN}};
    for (const auto& c : beyond) {
        int value = 0;
        EXPECT_TRUE(NumberText::ScanWholeInt(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}
