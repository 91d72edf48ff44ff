// src/output/locator_test.cpp: the locator of a tag whose line text also
// stands on an earlier line of its file: its line number in the default
// mode, where a pattern would find the earlier line first.
#include "output/output.h"

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "options/options.h"
#include "support.h"

namespace {

// The text stands on lines 1 and 3; the tag is the one on line 3.
const std::string Text = "int f(int a);\n\nint f(int a);\n";

std::string entryOf(TagType type, LocateMode locate, int repeated)
{
    Option.locate = locate;
    TagToken token;
    token.location = (long)Text.find("\n\n") + 2;
    token.lineNumber = 3;
    snprintf(token.name, sizeof token.name, "f");
    TagOrigin origin = stringOrigin("a.c", &Text);
    TestSink out;
    makeTagEntry(&out.sink, &origin, &token, SCOPE_GLOBAL, type, repeated);
    return out.text();
}

TEST(Locator, RepeatedLineGetsItsNumberInTheDefaultMode)
{
    static const struct { TagType type; LocateMode locate; int repeated; const char *locator; } cases[] = {
        { TT_FUNC, LOCATE_DEFAULT, 0, "/^int f(int a);$/" },
        { TT_FUNC, LOCATE_DEFAULT, 1, "3" },
        { TT_VAR, LOCATE_DEFAULT, 1, "3" },
        { TT_FUNC, LOCATE_PATTERNS, 1, "/^int f(int a);$/" },  // -N keeps the pattern
        { TT_FUNC, LOCATE_LINE_NUMBERS, 0, "3" },
        { TT_DEF, LOCATE_DEFAULT, 0, "3" },
        { TT_DEF, LOCATE_PATTERNS, 1, "/^int f\\>/" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::string("f\ta.c\t") + c.locator + "\n", entryOf(c.type, c.locate, c.repeated))
            << "type " << c.type << ", locate " << c.locate << ", repeated " << c.repeated;
}

// Only the default mode asks; a listing has no locator at all.
TEST(Locator, WantsRepeatsOnlyInTheDefaultMode)
{
    EXPECT_EQ(1, locatorWantsRepeats());
    Option.locate = LOCATE_PATTERNS;
    EXPECT_EQ(0, locatorWantsRepeats());
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ(0, locatorWantsRepeats());
    Option.locate = LOCATE_DEFAULT;
    Option.xref = 1;
    EXPECT_EQ(0, locatorWantsRepeats());
}

}  // namespace
