// src/output/tags_test.cpp: tag lines as makeTagEntry writes them: both
// locator forms, the escapes and the tail of a pattern, the macro cut, the
// type and scope filters, and the count of lines written.
#include "output/output.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "input/input.h"
#include "options/options.h"
#include "support.h"

struct Entry {
    std::string line;     // what was written to the tag output
    int numTags;          // TagFile.numTags afterwards, from 0
    bool streamKept;      // the source reads on as if nothing had happened
};

// The characters fileGetc delivers from the current position to the end.
static std::string restOfStream()
{
    std::string rest;
    for (int c; (c = fileGetc()) != -1;)
        rest += (char)c;
    return rest + "@" + std::to_string(File.lineNumber) + ":" + std::to_string(File.linePosition);
}

// Write text to a scratch directory as file, open it as the source, read
// half of it, and hand makeTagEntry a token for the name on line lineNumber.
static Entry entryOf(const char *file, const std::string &text, long lineNumber,
                     const char *name, int scope, int type, int useLineNumber)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/" + file, text);
    char here[4096];
    if (getcwd(here, sizeof here) == NULL || chdir(dir.c_str()) != 0)
        abort();

    TagToken token;
    token.location = 0;
    for (long n = 1; n < lineNumber; n++)
        token.location = (long)text.find('\n', token.location) + 1;
    token.lineNumber = lineNumber;
    snprintf(token.name, sizeof token.name, "%s", name);

    // The stream as it reads on without a tag written in the middle.
    File.ungetch = 0;
    if (!fileOpen(file))
        abort();
    for (size_t i = 0; i < text.size() / 2; i++)
        fileGetc();
    std::string plain = restOfStream();

    if (!fileOpen(file))
        abort();
    for (size_t i = 0; i < text.size() / 2; i++)
        fileGetc();
    TagFile.name = "tags";
    TagFile.fp = tmpfile();
    TagFile.numTags = 0;
    makeTagEntry(&token, scope, type, useLineNumber);
    Entry e;
    e.streamKept = restOfStream() == plain;
    fileClose();

    rewind(TagFile.fp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, TagFile.fp)) > 0)
        e.line.append(buf, n);
    fclose(TagFile.fp);
    TagFile.fp = NULL;
    e.numTags = TagFile.numTags;
    if (chdir(here) != 0)
        abort();
    return e;
}

// Eleven lines before the line of the tag, and more after it.
static const std::string Before = std::string("/* filler */\n").append(10, '\n');
static const std::string After = "int more;\n";

TEST(MakeTagEntry, WorkedExamples)
{
    static const struct {
        const char *note;
        void (*set)();
        const char *file;
        std::string text;
        long lineNumber;
        const char *name;
        int scope, type, useLineNumber;
        const char *out;
    } cases[] = {
        { "static variable", [] {}, "util.c", Before + "static int counter = 0;\n" + After, 12,
          "counter", SCOPE_STATIC, TT_VAR, 0,
          "counter\tutil.c\t/^static int counter = 0;$/\n" },
        { "with the prefix", [] { Option.include.prefix = 1; }, "util.c",
          Before + "static int counter = 0;\n" + After, 12, "counter", SCOPE_STATIC, TT_VAR, 0,
          "util.c:counter\tutil.c\t/^static int counter = 0;$/\n" },
        { "backward", [] { Option.backward = 1; }, "util.c",
          Before + "static int counter = 0;\n" + After, 12, "counter", SCOPE_STATIC, TT_VAR, 0,
          "counter\tutil.c\t?^static int counter = 0;$?\n" },
        { "line number", [] {}, "util.c", Before + "static int counter = 0;\n" + After, 12,
          "counter", SCOPE_STATIC, TT_VAR, 1, "counter\tutil.c\t12\n" },
        { "macro by number", [] {}, "util.h", "\n\n#define MAX_LEN 80\n", 3, "MAX_LEN",
          SCOPE_GLOBAL, TT_DEF, 1, "MAX_LEN\tutil.h\t3\n" },
        { "macro by pattern", [] {}, "util.h", "\n\n#define MAX_LEN 80\n", 3, "MAX_LEN",
          SCOPE_GLOBAL, TT_DEF, 0, "MAX_LEN\tutil.h\t/^#define MAX_LEN\\>/\n" },
        { "slashes escaped", [] {}, "calc.c",
          std::string(39, '\n') + "double ratio(int a, int b) /* a/b */\n{\n", 40, "ratio",
          SCOPE_GLOBAL, TT_FUNC, 0,
          "ratio\tcalc.c\t/^double ratio(int a, int b) \\/* a\\/b *\\/$/\n" },
        { "slashes plain backward", [] { Option.backward = 1; }, "calc.c",
          std::string(39, '\n') + "double ratio(int a, int b) /* a/b */\n{\n", 40, "ratio",
          SCOPE_GLOBAL, TT_FUNC, 0,
          "ratio\tcalc.c\t?^double ratio(int a, int b) /* a/b */$?\n" },
        { "CR LF", [] {}, "win.c", "\r\n\r\n\r\n\r\n\r\n\r\nint total;\r\nint x;\r\n", 7, "total",
          SCOPE_GLOBAL, TT_VAR, 0, "total\twin.c\t/^int total;$/\n" },
        { "file name as given", [] {}, "./util.c", "int g;\n", 1, "g", SCOPE_GLOBAL, TT_VAR, 1,
          "g\t./util.c\t1\n" },
        { "number has no padding", [] {}, "n.c", std::string(99999, '\n') + "int g;\n", 100000,
          "g", SCOPE_GLOBAL, TT_VAR, 1, "g\tn.c\t100000\n" },
    };
    for (const auto &c : cases) {
        resetOptions();
        c.set();
        Entry e = entryOf(c.file, c.text, c.lineNumber, c.name, c.scope, c.type, c.useLineNumber);
        EXPECT_EQ(c.out, e.line) << c.note;
        EXPECT_EQ(1, e.numTags) << c.note;
        EXPECT_TRUE(e.streamKept) << c.note;
    }
    resetOptions();
}

// The pattern of a variable v in t.c whose line is the whole of text.
static std::string patternOf(const std::string &text, int type = TT_VAR, const char *name = "v")
{
    Entry e = entryOf("t.c", text, 1, name, SCOPE_GLOBAL, type, 0);
    EXPECT_TRUE(e.streamKept) << text;
    const std::string head = std::string(name) + "\tt.c\t";
    if (e.line.compare(0, head.size(), head) != 0 || e.line.back() != '\n')
        return "malformed: " + e.line;
    return e.line.substr(head.size(), e.line.size() - head.size() - 1);
}

TEST(MakeTagEntry, PatternEscapesAndTail)
{
    resetOptions();
    static const struct {
        const char *note;
        std::string text;
        std::string forward, backward;
    } cases[] = {
        { "backslash", "a\\b;\n", "/^a\\\\b;$/", "?^a\\\\b;$?" },
        // Only the delimiter in use is escaped.
        { "delimiters", "x = a/b ? c : d;\n", "/^x = a\\/b ? c : d;$/", "?^x = a/b \\? c : d;$?" },
        { "inner dollar", "int $x;\n", "/^int $x;$/", "?^int $x;$?" },
        { "dollar at the end", "x$\n", "/^x\\$$/", "?^x\\$$?" },
        // The CR goes, and the '$' before it is not at the line's end.
        { "dollar before CR LF", "x$\r\n", "/^x$$/", "?^x$$?" },
        { "inner CR", "a\rb\n", "/^a\rb$/", "?^a\rb$?" },
        // The last line without its newline reads as if it had one.
        { "CR at the end of the file", "a\r", "/^a$/", "?^a$?" },
        { "last line, no newline", "int z;", "/^int z;$/", "?^int z;$?" },
        { "last line ends in $", "a$", "/^a\\$$/", "?^a\\$$?" },
        { "NUL ends the line", std::string("int\0 q;\n", 8), "/^int\\>/", "?^int\\>?" },
        { "empty line", "\n", "/^$/", "?^$?" },
        { "empty file", "", "/^$/", "?^$?" },
        { "longer than a reread", std::string(1500, 'a') + "\n",
          "/^" + std::string(1023, 'a') + "\\>/", "?^" + std::string(1023, 'a') + "\\>?" },
    };
    for (const auto &c : cases) {
        Option.backward = 0;
        EXPECT_EQ(c.forward, patternOf(c.text)) << c.note;
        Option.backward = 1;
        EXPECT_EQ(c.backward, patternOf(c.text)) << c.note;
    }
    resetOptions();
}

TEST(MakeTagEntry, MacroPatternEndsAfterTheFirstOccurrenceOfTheName)
{
    resetOptions();
    static const struct {
        const char *text, *name, *out;
    } cases[] = {
        { "#define MAX 80\n", "MAX", "/^#define MAX\\>/" },
        // The first occurrence that stands as a whole word counts.
        { "#define def 1\n", "def", "/^#define def\\>/" },
        { "#define fine 2\n", "fine", "/^#define fine\\>/" },
        { "#define A_B A\n", "A", "/^#define A_B A\\>/" },
        { "#define x1 1 /* x */\n", "x", "/^#define x1 1 \\/* x\\>/" },
        // No whole word at all: the first occurrence, inside a word.
        { "#define abc 1\n", "b", "/^#define ab\\>/" },
        { "#  define  A(x) x/2\n", "A", "/^#  define  A\\>/" },
        { "#define E\\\n", "E", "/^#define E\\>/" },
        { "#define Z\r\n", "Z", "/^#define Z\\>/" },
        // The name stands on another line than the one remembered: any
        // pattern would be of other text, so the line number is written.
        { "#define \\\n", "LONG", "1" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, patternOf(c.text, TT_DEF, c.name)) << c.text;
    // The cut is for macros only.
    EXPECT_EQ("/^int def;$/", patternOf("int def;\n", TT_VAR, "def"));
}

// The tail is cut so that the line up to it stays within 1021 characters;
// "v\tt.c\t/^" takes 8 of them, so a body of 1013 leaves none.
TEST(MakeTagEntry, TailCapOnVeryLongLines)
{
    resetOptions();
    auto a = [](size_t n) { return std::string(n, 'a'); };
    static const struct {
        size_t body;
        int end;  // 0: newline, 1: end of file, 2: a NUL ends the line
        const char *tail;
    } cases[] = {
        { 1011, 0, "$" },    { 1012, 0, "$" },   { 1013, 0, "" },
        { 1014, 0, "$" },    // past the cap the tail is whole again
        // The last line without its newline is written as if it had one.
        { 1011, 1, "$" },    { 1012, 1, "$" },   { 1013, 1, "" },
        { 1011, 2, "\\>" },
        // One place left: a lone backslash would escape the delimiter and
        // leave the pattern open, so nothing of "\>" is written.
        { 1012, 2, "" },
        { 1013, 2, "" },     { 1014, 2, "\\>" },
    };
    static const char *const ends[] = { " with newline", " at end of file", " before a NUL" };
    for (const auto &c : cases) {
        std::string text = a(c.body);
        if (c.end == 0)
            text += "\n";
        else if (c.end == 2)
            text += std::string("\0x\n", 3);
        std::string pattern = patternOf(text);
        ASSERT_EQ("/^" + a(c.body), pattern.substr(0, 2 + c.body));
        EXPECT_EQ(std::string(c.tail) + "/", pattern.substr(2 + c.body))
            << c.body << ends[c.end];
    }
    // Escapes count: 506 backslashes take 1012 places.
    std::string bs(506, '\\'), esc(1012, '\\');
    EXPECT_EQ("/^" + esc + "$/", patternOf(bs + "\n"));
    EXPECT_EQ("/^" + esc + "a/", patternOf(bs + "a\n"));
    // So do the prefix and the name.
    Option.include.prefix = 1;
    Entry e = entryOf("t.c", a(1009) + "\n", 1, "v", SCOPE_STATIC, TT_VAR, 0);
    EXPECT_EQ("t.c:v\tt.c\t/^" + a(1009) + "/\n", e.line);
    resetOptions();
}

static void includeAll()
{
    Option.include = IncludeFlags{ 1, 1, 1, 1, 1, 1, 1, 1, 1 };
}

TEST(MakeTagEntry, TypeAndScopeFilters)
{
    static const struct {
        const char *note;
        void (*set)();
        int scope, type;
        const char *out;  // null: nothing written and nothing counted
    } cases[] = {
        { "extern", [] {}, SCOPE_EXTERN, TT_VAR, nullptr },
        { "extern, all included", [] { includeAll(); }, SCOPE_EXTERN, TT_FUNC, nullptr },
        { "extern in a listing", [] { Option.xref = 1; }, SCOPE_EXTERN, TT_VAR, nullptr },
        { "static excluded", [] { Option.include.statics = 0; }, SCOPE_STATIC, TT_VAR, nullptr },
        { "static excluded in a listing",
          [] { Option.include.statics = 0; Option.xref = 1; }, SCOPE_STATIC, TT_VAR, nullptr },
        { "static like global", [] {}, SCOPE_STATIC, TT_VAR, "v\tt.c\t1\n" },
        { "prefix only for static", [] { Option.include.prefix = 1; }, SCOPE_GLOBAL, TT_VAR,
          "v\tt.c\t1\n" },
        { "prefix", [] { Option.include.prefix = 1; }, SCOPE_STATIC, TT_VAR, "t.c:v\tt.c\t1\n" },
        { "global with statics excluded", [] { Option.include.statics = 0; }, SCOPE_GLOBAL,
          TT_VAR, "v\tt.c\t1\n" },
        { "no prototypes by default", [] {}, SCOPE_GLOBAL, TT_PROTO, nullptr },
        { "prototypes asked for", [] { Option.include.prototypes = 1; }, SCOPE_GLOBAL, TT_PROTO,
          "v\tt.c\t1\n" },
        { "type tags", [] { Option.include.typeTags = 0; }, SCOPE_GLOBAL, TT_TAG, nullptr },
        { "macros", [] { Option.include.macros = 0; }, SCOPE_GLOBAL, TT_DEF, nullptr },
        { "enum values", [] { Option.include.enumValues = 0; }, SCOPE_GLOBAL, TT_ENUM, nullptr },
        { "functions", [] { Option.include.functions = 0; }, SCOPE_GLOBAL, TT_FUNC, nullptr },
        { "typedefs", [] { Option.include.typedefs = 0; }, SCOPE_GLOBAL, TT_TYPE, nullptr },
        { "variables", [] { Option.include.variables = 0; }, SCOPE_GLOBAL, TT_VAR, nullptr },
        // Each flag leaves the other types alone.
        { "other flag", [] { Option.include.variables = 0; }, SCOPE_GLOBAL, TT_FUNC,
          "v\tt.c\t1\n" },
        { "type past the end", [] { includeAll(); }, SCOPE_GLOBAL, TT_VAR + 1, nullptr },
        { "negative type", [] { includeAll(); }, SCOPE_GLOBAL, -1, nullptr },
    };
    for (const auto &c : cases) {
        resetOptions();
        c.set();
        Entry e = entryOf("t.c", "int v;\n", 1, "v", c.scope, c.type, 1);
        if (c.out == nullptr) {
            EXPECT_EQ("", e.line) << c.note;
            EXPECT_EQ(0, e.numTags) << c.note;
        } else {
            EXPECT_EQ(c.out, e.line) << c.note;
            EXPECT_EQ(1, e.numTags) << c.note;
        }
    }
    resetOptions();
}

TEST(MakeTagEntry, ListingGetsTheTagWithoutTagLineOrPrefix)
{
    resetOptions();
    Option.xref = 1;
    Option.include.prefix = 1;
    Entry e = entryOf("t.c", "static int v;\n", 1, "v", SCOPE_STATIC, TT_VAR, 0);
    EXPECT_EQ(1, e.numTags);
    EXPECT_EQ(std::string::npos, e.line.find('\t')) << e.line;
    EXPECT_EQ(std::string::npos, e.line.find("t.c:")) << e.line;
    resetOptions();
}

TEST(MakeTagEntry, CountsOnlyTheLinesWritten)
{
    resetOptions();
    std::string dir = makeTempDir();
    writeFile(dir + "/c.c", "int a;\nint b;\n");
    std::string path = dir + "/c.c";
    ASSERT_EQ(1, fileOpen(path.c_str()));
    TagFile.fp = tmpfile();
    TagFile.numTags = 5;  // lines of earlier files count on
    TagToken t = { 7, 2, "b" };
    makeTagEntry(&t, SCOPE_GLOBAL, TT_VAR, 0);
    makeTagEntry(&t, SCOPE_EXTERN, TT_VAR, 0);
    makeTagEntry(&t, SCOPE_GLOBAL, TT_PROTO, 0);
    makeTagEntry(&t, SCOPE_STATIC, TT_FUNC, 1);
    Option.include.statics = 0;
    makeTagEntry(&t, SCOPE_STATIC, TT_FUNC, 1);
    EXPECT_EQ(7, TagFile.numTags);
    rewind(TagFile.fp);
    char buf[256];
    size_t n = fread(buf, 1, sizeof buf, TagFile.fp);
    EXPECT_EQ("b\t" + path + "\t/^int b;$/\nb\t" + path + "\t2\n", std::string(buf, n));
    fclose(TagFile.fp);
    TagFile.fp = NULL;
    fileClose();
    resetOptions();
}
