// src/output/xref_test.cpp: cross-reference lines as writeXrefEntry puts
// them into a sink: the columns, the squeezed source text, the cut to 1023
// characters.  The source lines come from memory.
#include "output/output.h"

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "input/input.h"
#include "options/options.h"
#include "support.h"

// Carries the results out of xrefOf by value, so a case can still compare them after the sink
// local to that call is gone.
struct XrefLine {
    std::string line;  // what was put into the sink, its line feed included
    int numTags;       // the sink's count afterwards, from 0
};

// The source holds the tag's line first, then rest.  shownName, when
// given, stands in for the file name in the columns.
static XrefLine xrefOf(const char *file, const std::string &line, long lineNumber,
                       const char *name, TagType type, const std::string &shownName,
                       const std::string &rest)
{
    // writeXrefEntry reads only location, lineNumber and name from the token. The type travels as
    // its own argument, so it is not set here.
    TagToken token;
    token.location = 0;
    token.lineNumber = lineNumber;
    snprintf(token.name, sizeof token.name, "%s", name);
    // The origin gets the address of this string, so it must be a named local that lives until
    // writeXrefEntry has read from it. Joining std::string values also keeps an embedded NUL.
    const std::string text = line + rest;
    TagOrigin origin = stringOrigin(shownName.empty() ? file : shownName.c_str(), &text);
    // A new sink for each call keeps the count and text of one case out of the next. The expected
    // lines start with the name, so they hold only while typed is off in this sink.
    TestSink out;
    writeXrefEntry(&out.sink, &origin, &token, type);
    return XrefLine{ out.text(), out.sink.numTags };
}

TEST(WriteXrefEntry, WorkedExamplesAndLayout)
{
    // The columns take 35 characters besides a file name longer than 14, so 985 gives 1020 and
    // leaves 1023 - 1 - 1020 = 2 for the text. Two more characters leave 0. The cases below build
    // on this string, so it comes first.
    static const std::string longName(985, 'n');
    static const struct {
        const char *note;
        const char *file;
        // A std::string and not a plain pointer, because one case holds a NUL in the middle and
        // needs its length of 13 given.
        std::string line;
        long lineNumber;
        const char *name;
        // May lie outside the enum's range: 99 has to come out as "?" and must not index
        // TagTypeNames.
        TagType type;
        std::string shownName;
        std::string out;  // without its line feed
        // Text after the tag's line that must never show up in the output. The case without a line
        // feed sets it to empty, or this text would run on into the tag's line.
        std::string rest = "int more;\n";
    } cases[] = {
        { "variable", "util.c", "static int counter = 0;\n", 12, "counter", TT_VAR, "",
          "counter              var      12  util.c         static int counter = 0;" },
        { "macro, not cut at the name", "util.h", "#define MAX_LEN 80\n", 3, "MAX_LEN", TT_DEF,
          "", "MAX_LEN              def       3  util.h         #define MAX_LEN 80" },
        { "squeezed, CR LF", "win.c", "    int   total ;   /* sum */\r\n", 7, "total", TT_VAR,
          "", "total                var       7  win.c          int total ; /* sum */" },
        { "long name shifts the rest", "statistics.c", "double compute_running_average(void)\n",
          1234, "compute_running_average", TT_FUNC, "",
          "compute_running_average func   1234  statistics.c   "
          "double compute_running_average(void)" },
        { "long number", "a.c", "int x;\n", 123456, "x", TT_VAR, "",
          "x                    var    123456  a.c            int x;" },
        { "long file name", "a_rather_long_name.c", "int x;\n", 1, "x", TT_VAR, "",
          "x                    var       1  a_rather_long_name.c int x;" },
        { "every type name", "a.c", "x\n", 1, "x", TT_TAG, "",
          "x                    tag       1  a.c            x" },
        { "", "a.c", "x\n", 1, "x", TT_ENUM, "", "x                    enum      1  a.c            x" },
        { "", "a.c", "x\n", 1, "x", TT_PROTO, "",
          "x                    proto     1  a.c            x" },
        { "", "a.c", "x\n", 1, "x", TT_TYPE, "", "x                    type      1  a.c            x" },
        { "unknown type", "a.c", "x\n", 1, "x", (TagType)99, "",
          "x                    ?         1  a.c            x" },
        { "LF alone", "win.c", "    int   total ;   /* sum */\n", 7, "total", TT_VAR, "",
          "total                var       7  win.c          int total ; /* sum */" },
        { "trailing blanks and tabs: one blank", "a.c", "int x; \t \n", 1, "x", TT_VAR, "",
          "x                    var       1  a.c            int x; " },
        { "trailing blank before CR LF", "a.c", "int x; \r\n", 1, "x", TT_VAR, "",
          "x                    var       1  a.c            int x; " },
        { "other white space", "a.c", "\f\v\tint\v\f x;\n", 1, "x", TT_VAR, "",
          "x                    var       1  a.c            int x;" },
        { "inner CR is white space", "a.c", "a\rb;\n", 1, "b", TT_VAR, "",
          "b                    var       1  a.c            a b;" },
        { "last line without LF", "a.c", "int x;", 1, "x", TT_VAR, "",
          "x                    var       1  a.c            int x;", "" },
        { "NUL ends the text", "a.c", std::string("int x;\0 junk\n", 13), 1, "x", TT_VAR, "",
          "x                    var       1  a.c            int x;" },
        { "blank line", "a.c", " \t\n", 1, "x", TT_VAR, "",
          "x                    var       1  a.c            " },
        // The 49 column characters leave 973 for the text, counted before
        // the indentation is dropped.
        { "cut to the room", "a.c", std::string(1100, 'x') + "\n", 1, "x", TT_VAR, "",
          "x                    var       1  a.c            " + std::string(973, 'x') },
        { "indentation counts", "a.c", std::string(10, ' ') + std::string(1100, 'x') + "\n", 1,
          "x", TT_VAR, "", "x                    var       1  a.c            " +
                               std::string(963, 'x') },
        { "columns of 1020 leave two", "a.c", "int x;\n", 1, "x", TT_VAR, longName,
          "x                    var       1  " + longName + " in" },
        { "columns of 1022 leave none", "a.c", "int x;\n", 1, "x", TT_VAR, longName + "nn",
          "x                    var       1  " + longName + "nn " },
        { "longer columns are not cut", "a.c", "int x;\n", 1, "x", TT_VAR,
          longName + std::string(100, 'n'),
          "x                    var       1  " + longName + std::string(100, 'n') + " " },
    };
    for (const auto &c : cases) {
        XrefLine x = xrefOf(c.file, c.line, c.lineNumber, c.name, c.type, c.shownName, c.rest);
        // An exact comparison, so padding and a single trailing blank count too: the blank line
        // must still give its 49 column characters.
        EXPECT_EQ(c.out + "\n", x.line) << c.note;
        EXPECT_EQ(1, x.numTags) << c.note;
        // Names of 985 and more skip the limit, since columns are never cut: with 1085 the line
        // has 1120 + 1 = 1121 characters. The comparison above still fixes their length.
        if (c.shownName.size() < 900) {
            // The limit includes the line feed: 49 column characters, 973 of text and 1 make
            // exactly 1023.
            EXPECT_LE(x.line.size(), 1023u) << c.note;
        }
    }
}
