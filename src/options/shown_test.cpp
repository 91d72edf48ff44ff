// src/options/shown_test.cpp: how file names appear in messages.
#include "options/options.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

TEST(ShownName, ControlBytesAreQuotedAndEscaped)
{
    static const struct {
        std::string name, shown;
    } cases[] = {
        { "arena.h", "arena.h" },
        { "", "" },
        { "a b'c\\d\xc3\xa9.c", "a b'c\\d\xc3\xa9.c" },  // no control byte: as it is
        { "arena.h\r", "'arena.h\\r'" },
        { "tab\tname.c", "'tab\\tname.c'" },
        { "line\nfeed", "'line\\nfeed'" },
        { "\x1b[2Jx.c", "'\\033[2Jx.c'" },  // an escape sequence reaches no terminal
        { "a\x7f" "b", "'a\\177b'" },
        { "\a\b\v\f\x01", "'\\a\\b\\v\\f\\001'" },
        // Once quoted, a quote or backslash of the name is escaped too.
        { "it's\\\r", "'it\\'s\\\\\\r'" },
    };
    for (const auto &c : cases) {
        char *shown = shownName(c.name.c_str());
        ASSERT_NE(nullptr, shown);
        EXPECT_EQ(c.shown, shown) << c.name;
        free(shown);
    }
    char *message = nameMessage("x\r", "No such file or directory");
    EXPECT_STREQ("'x\\r': No such file or directory\n", message);
    free(message);
    message = nameMessage("", "No such file or directory");
    EXPECT_STREQ("No such file or directory\n", message);  // the perror form
    free(message);
}

// A word the user gave stands in quotes in a message; the quotes of the
// escaped form serve when it needs escapes.
TEST(QuotedSpan, QuotesOnceEscapesAsNamesAre)
{
    static const struct {
        std::string word, quoted;
    } cases[] = {
        { "--sort", "'--sort'" },
        { "", "''" },
        { "it's", "'it's'" },  // no control byte: as it is, in quotes
        { "--\x1b[2Jx", "'--\\033[2Jx'" },
        { "it's\r", "'it\\'s\\r'" },
    };
    for (const auto &c : cases) {
        char *quoted = quotedSpan(c.word.data(), c.word.size());
        ASSERT_NE(nullptr, quoted);
        EXPECT_EQ(c.quoted, quoted) << c.word;
        free(quoted);
    }
}
