// tests/smoke_test.cpp: the binary runs end to end.
#include <gtest/gtest.h>

#include "support.h"

TEST(Smoke, MacroTagsReachTheSortedFile)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "#define B 2\n#define A 1\n");
    RunResult r = runRivor({ "a.c" }, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("A\ta.c\t2\nB\ta.c\t1\n", readFile(dir + "/tags"));
}
