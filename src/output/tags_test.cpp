// src/output/tags_test.cpp: tag lines as makeTagEntry puts them into a
// sink: the locator each type gets, the escapes and the tail of a pattern,
// the macro cut, the type and scope filters, the count of lines written,
// and the sink's drain.  The source lines come from memory.
#include "output/output.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "input/input.h"
#include "options/options.h"
#include "support.h"

struct Entry {
    std::string line;  // what was put into the sink
    int numTags;       // the sink's count afterwards, from 0
};

// Hand makeTagEntry a token for the name on line lineNumber of text, a
// file named file.
static Entry entryOf(const char *file, const std::string &text, long lineNumber,
                     const char *name, TagScope scope, TagType type)
{
    TagToken token;
    token.location = 0;
    for (long n = 1; n < lineNumber; n++)
        token.location = (long)text.find('\n', token.location) + 1;
    token.lineNumber = lineNumber;
    snprintf(token.name, sizeof token.name, "%s", name);
    TagOrigin origin = stringOrigin(file, &text);
    TestSink out;
    makeTagEntry(&out.sink, &origin, &token, scope, type);
    return Entry{ out.text(), out.sink.numTags };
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
        TagScope scope;
        TagType type;
        LocateMode locate;
        const char *out;
    } cases[] = {
        { "static variable", [] {}, "util.c", Before + "static int counter = 0;\n" + After, 12,
          "counter", SCOPE_STATIC, TT_VAR, LOCATE_DEFAULT,
          "counter\tutil.c\t/^static int counter = 0;$/\n" },
        { "with the prefix", [] { Option.include.prefix = 1; }, "util.c",
          Before + "static int counter = 0;\n" + After, 12, "counter", SCOPE_STATIC, TT_VAR,
          LOCATE_DEFAULT, "util.c:counter\tutil.c\t/^static int counter = 0;$/\n" },
        { "backward", [] { Option.backward = 1; }, "util.c",
          Before + "static int counter = 0;\n" + After, 12, "counter", SCOPE_STATIC, TT_VAR,
          LOCATE_DEFAULT, "counter\tutil.c\t?^static int counter = 0;$?\n" },
        { "line number", [] {}, "util.c", Before + "static int counter = 0;\n" + After, 12,
          "counter", SCOPE_STATIC, TT_VAR, LOCATE_LINE_NUMBERS, "counter\tutil.c\t12\n" },
        { "macro by number", [] {}, "util.h", "\n\n#define MAX_LEN 80\n", 3, "MAX_LEN",
          SCOPE_GLOBAL, TT_DEF, LOCATE_DEFAULT, "MAX_LEN\tutil.h\t3\n" },
        { "macro by pattern", [] {}, "util.h", "\n\n#define MAX_LEN 80\n", 3, "MAX_LEN",
          SCOPE_GLOBAL, TT_DEF, LOCATE_PATTERNS, "MAX_LEN\tutil.h\t/^#define MAX_LEN\\>/\n" },
        // The locator: macros by number unless -N, the rest by pattern unless -n.
        { "macro with -n", [] {}, "util.h", "\n\n#define MAX_LEN 80\n", 3, "MAX_LEN",
          SCOPE_GLOBAL, TT_DEF, LOCATE_LINE_NUMBERS, "MAX_LEN\tutil.h\t3\n" },
        { "variable with -N", [] {}, "util.c", Before + "static int counter = 0;\n" + After,
          12, "counter", SCOPE_STATIC, TT_VAR, LOCATE_PATTERNS,
          "counter\tutil.c\t/^static int counter = 0;$/\n" },
        { "function with -n", [] {}, "calc.c", "int f(void)\n{\n", 1, "f", SCOPE_GLOBAL,
          TT_FUNC, LOCATE_LINE_NUMBERS, "f\tcalc.c\t1\n" },
        { "slashes escaped", [] {}, "calc.c",
          std::string(39, '\n') + "double ratio(int a, int b) /* a/b */\n{\n", 40, "ratio",
          SCOPE_GLOBAL, TT_FUNC, LOCATE_DEFAULT,
          "ratio\tcalc.c\t/^double ratio(int a, int b) \\/* a\\/b *\\/$/\n" },
        { "slashes plain backward", [] { Option.backward = 1; }, "calc.c",
          std::string(39, '\n') + "double ratio(int a, int b) /* a/b */\n{\n", 40, "ratio",
          SCOPE_GLOBAL, TT_FUNC, LOCATE_DEFAULT,
          "ratio\tcalc.c\t?^double ratio(int a, int b) /* a/b */$?\n" },
        { "CR LF", [] {}, "win.c", "\r\n\r\n\r\n\r\n\r\n\r\nint total;\r\nint x;\r\n", 7, "total",
          SCOPE_GLOBAL, TT_VAR, LOCATE_DEFAULT, "total\twin.c\t/^int total;$/\n" },
        { "file name as given", [] {}, "./util.c", "int g;\n", 1, "g", SCOPE_GLOBAL, TT_VAR,
          LOCATE_LINE_NUMBERS, "g\t./util.c\t1\n" },
        { "number has no padding", [] {}, "n.c", std::string(99999, '\n') + "int g;\n", 100000,
          "g", SCOPE_GLOBAL, TT_VAR, LOCATE_LINE_NUMBERS, "g\tn.c\t100000\n" },
    };
    for (const auto &c : cases) {
        resetOptions();
        c.set();
        Option.locate = c.locate;
        Entry e = entryOf(c.file, c.text, c.lineNumber, c.name, c.scope, c.type);
        EXPECT_EQ(c.out, e.line) << c.note;
        EXPECT_EQ(1, e.numTags) << c.note;
    }
}

// The pattern of a variable v in t.c whose line is the whole of text.
// Macros get a pattern only with -N.
static std::string patternOf(const std::string &text, TagType type = TT_VAR, const char *name = "v")
{
    Option.locate = LOCATE_PATTERNS;
    Entry e = entryOf("t.c", text, 1, name, SCOPE_GLOBAL, type);
    Option.locate = LOCATE_DEFAULT;
    const std::string head = std::string(name) + "\tt.c\t";
    if (e.line.compare(0, head.size(), head) != 0 || e.line.empty() || e.line.back() != '\n')
        return "malformed: " + e.line;
    return e.line.substr(head.size(), e.line.size() - head.size() - 1);
}

TEST(MakeTagEntry, PatternEscapesAndTail)
{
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
        // vim and neovim end a pattern at a CR, and the part before it
        // may match an earlier line: a line that keeps one for them gets
        // its number.  Found by fuzzing from outside.
        { "inner CR", "a\rb\n", "1", "1" },
        { "CR CR LF", "a\r\r\n", "1", "1" },
        // A file that also has a line ending in a line feed alone is read
        // with the CR as the last character of a CR LF line (E434 on
        // every such line for a pattern without it).
        { "CR LF among lines of a line feed alone", "x;\r\ny;\n", "1", "1" },
        { "CR LF lines alone", "x;\r\ny;\r\n", "/^x;$/", "?^x;$?" },
        // The last line without its newline reads as if it had one.
        { "CR at the end of the file", "a\r", "/^a$/", "?^a$?" },
        { "last line, no newline", "int z;", "/^int z;$/", "?^int z;$?" },
        { "last line ends in $", "a$", "/^a\\$$/", "?^a\\$$?" },
        { "NUL ends the line", std::string("int\0 q;\n", 8), "/^int\\>/", "?^int\\>?" },
        { "empty line", "\n", "/^$/", "?^$?" },
        { "empty file", "", "/^$/", "?^$?" },
        // The editor matches "\\>" only at the end of a word: a line cut
        // anywhere else gets its line number.
        { "longer than a reread, cut at a word's end", std::string(1023, 'a') + " b;\n",
          "/^" + std::string(1023, 'a') + "\\>/", "?^" + std::string(1023, 'a') + "\\>?" },
        { "longer than a reread, cut in a word", std::string(1500, 'a') + "\n", "1", "1" },
        { "longer than a reread, cut after a blank", std::string(1022, 'a') + "  b;\n", "1",
          "1" },
        { "longer than a reread, cut before a byte past ASCII",
          std::string(1023, 'a') + "\xc3\xa9;\n", "1", "1" },
        { "just as long as a reread", std::string(1023, 'a') + "\n",
          "/^" + std::string(1023, 'a') + "$/", "?^" + std::string(1023, 'a') + "$?" },
        { "NUL after a blank", std::string("int \0q;\n", 8), "1", "1" },
        { "NUL first", std::string("\0int q;\n", 9), "1", "1" },
    };
    for (const auto &c : cases) {
        Option.backward = 0;
        EXPECT_EQ(c.forward, patternOf(c.text)) << c.note;
        Option.backward = 1;
        EXPECT_EQ(c.backward, patternOf(c.text)) << c.note;
    }
}

TEST(MakeTagEntry, MacroPatternEndsAfterTheFirstOccurrenceOfTheName)
{
    static const struct {
        const char *text, *name, *out;
    } cases[] = {
        { "#define MAX 80\n", "MAX", "/^#define MAX\\>/" },
        // The first occurrence that stands as a whole word counts.
        { "#define def 1\n", "def", "/^#define def\\>/" },
        { "#define fine 2\n", "fine", "/^#define fine\\>/" },
        { "#define A_B A\n", "A", "/^#define A_B A\\>/" },
        { "#define x1 1 /* x */\n", "x", "/^#define x1 1 \\/* x\\>/" },
        // No whole word at all: the first occurrence, inside a word, which
        // "\\>" would not match: the line number.
        { "#define abc 1\n", "b", "1" },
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

// The tail is whole whatever the length of the line; "v\tt.c\t/^" takes 8
// characters, so a body of 1013 makes a line of 1,023 characters with
// "$/".  Found by fuzzing: such a tag line lost its "$" (987 blanks and
// "int longline_90;" in x.c), and one ending "\\>" lost it one character
// earlier.
TEST(MakeTagEntry, TailIsWholeOnVeryLongLines)
{
    auto a = [](size_t n) { return std::string(n, 'a'); };
    static const struct {
        size_t body;
        int end;  // 0: newline, 1: end of file, 2: a NUL ends the line
        const char *tail;
    } cases[] = {
        { 1011, 0, "$" },  { 1012, 0, "$" },  { 1013, 0, "$" },  { 1014, 0, "$" },
        // The last line without its newline is written as if it had one.
        { 1011, 1, "$" },  { 1012, 1, "$" },  { 1013, 1, "$" },
        { 1011, 2, "\\>" }, { 1012, 2, "\\>" }, { 1013, 2, "\\>" }, { 1014, 2, "\\>" },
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
    // Escapes make a line longer, never its tail shorter: 506 backslashes
    // take 1012 places.  (The name stands on the line: a line that a
    // splice continues gets its line number when the name is not on it.)
    std::string bs(506, '\\'), esc(1012, '\\');
    EXPECT_EQ("/^" + esc + "$/", patternOf(bs + "\n", TT_VAR, "\\"));
    EXPECT_EQ("1", patternOf(bs + "\n"));
    EXPECT_EQ("/^" + esc + "a$/", patternOf(bs + "a\n"));
    // Nor do the prefix and the name.
    Option.include.prefix = 1;
    Entry e = entryOf("t.c", a(1009) + "\n", 1, "v", SCOPE_STATIC, TT_VAR);
    EXPECT_EQ("t.c:v\tt.c\t/^" + a(1009) + "$/\n", e.line);
    // The line of the finding: 1,023 characters and the line feed.
    Option.include.prefix = 0;
    Option.locate = LOCATE_DEFAULT;
    TagToken token = {};
    snprintf(token.name, sizeof token.name, "longline_90");
    std::string text = std::string(987, ' ') + "int longline_90;";
    TagOrigin origin = stringOrigin("x.c", &text);
    TestSink out;
    makeTagEntry(&out.sink, &origin, &token, SCOPE_GLOBAL, TT_VAR);
    EXPECT_EQ("longline_90\tx.c\t/^" + text + "$/\n", out.text());
    EXPECT_EQ(1024u, out.text().size());
}

static void includeAll()
{
    Option.include = IncludeFlags{ 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0 };
}

TEST(MakeTagEntry, TypeAndScopeFilters)
{
    static const struct {
        const char *note;
        void (*set)();
        TagScope scope;
        TagType type;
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
        { "type past the end", [] { includeAll(); }, SCOPE_GLOBAL, (TagType)(TT_NAMESPACE + 1), nullptr },
        { "negative type", [] { includeAll(); }, SCOPE_GLOBAL, (TagType)-1, nullptr },
    };
    for (const auto &c : cases) {
        resetOptions();
        c.set();
        Option.locate = LOCATE_LINE_NUMBERS;
        Entry e = entryOf("t.c", "int v;\n", 1, "v", c.scope, c.type);
        if (c.out == nullptr) {
            EXPECT_EQ("", e.line) << c.note;
            EXPECT_EQ(0, e.numTags) << c.note;
        } else {
            EXPECT_EQ(c.out, e.line) << c.note;
            EXPECT_EQ(1, e.numTags) << c.note;
        }
    }
}

TEST(MakeTagEntry, ListingGetsTheTagWithoutTagLineOrPrefix)
{
    Option.xref = 1;
    Option.include.prefix = 1;
    Entry e = entryOf("t.c", "static int v;\n", 1, "v", SCOPE_STATIC, TT_VAR);
    EXPECT_EQ(1, e.numTags);
    EXPECT_EQ(std::string::npos, e.line.find('\t')) << e.line;
    EXPECT_EQ(std::string::npos, e.line.find("t.c:")) << e.line;
}

TEST(MakeTagEntry, CountsOnlyTheLinesWritten)
{
    const std::string text = "int a;\nint b;\n";
    TagOrigin origin = stringOrigin("c.c", &text);
    TestSink out;
    out.sink.numTags = 5;  // lines of earlier files count on
    TagToken t = { 7, 2, "b" };
    makeTagEntry(&out.sink, &origin, &t, SCOPE_GLOBAL, TT_VAR);
    makeTagEntry(&out.sink, &origin, &t, SCOPE_EXTERN, TT_VAR);
    makeTagEntry(&out.sink, &origin, &t, SCOPE_GLOBAL, TT_PROTO);
    Option.locate = LOCATE_LINE_NUMBERS;
    makeTagEntry(&out.sink, &origin, &t, SCOPE_STATIC, TT_FUNC);
    Option.include.statics = 0;
    makeTagEntry(&out.sink, &origin, &t, SCOPE_STATIC, TT_FUNC);
    EXPECT_EQ(7, out.sink.numTags);
    EXPECT_EQ("b\tc.c\t/^int b;$/\nb\tc.c\t2\n", out.text());
}

// Collects what a sink passes on, and can refuse to take it.
struct DrainTarget {
    std::string passed;
    int calls = 0;
    bool keep = false;  // leave the lines in the sink
};

static SinkDrain drainTo;
static void drainTo(TagSink *sink)
{
    DrainTarget *t = (DrainTarget *)sink->target;
    t->calls++;
    if (t->keep)
        return;
    t->passed.append(sink->data, sink->length);
    sink->length = 0;
}

// A full sink is drained before it grows; one whose drain leaves the lines
// grows instead, and no line is lost either way.
TEST(TagSink, DrainsBeforeItGrows)
{
    std::string line(100, 'x');
    line += '\n';
    for (bool keep : { false, true }) {
        DrainTarget target;
        target.keep = keep;
        TagSink sink = {};
        sink.drain = drainTo;
        sink.target = &target;
        std::string all;
        size_t first = 0;
        for (int i = 0; i < 2000; i++) {
            char *at = sinkReserve(&sink, line.size());
            ASSERT_EQ(sink.data + sink.length, at);
            ASSERT_LE(sink.length + line.size(), sink.capacity);
            memcpy(at, line.data(), line.size());
            sink.length += line.size();
            all += line;
            if (i == 0)
                first = sink.capacity;
        }
        EXPECT_EQ(all, target.passed + std::string(sink.data, sink.length)) << keep;
        EXPECT_LT(0, target.calls) << keep;
        if (keep)
            EXPECT_LT(first, sink.capacity) << "it grew";
        else
            EXPECT_EQ(first, sink.capacity) << "it was drained, not grown";
        sinkFree(&sink);
        EXPECT_EQ(nullptr, sink.data);
        EXPECT_EQ(0u, sink.length);
        EXPECT_EQ(0u, sink.capacity);
    }
}

TEST(MakeTagEntry, ExtendedLines)
{
    const std::string text = "int put(int k) { return k; }\n";
    TagToken token = { 0, 7, "put" };
    TagOrigin origin = stringOrigin("t.cc", &text);
    static const struct {
        const char *note;
        void (*set)();
        TagScope scope;
        TagFields fields;
        const char *out;
    } cases[] = {
        { "all fields", [] {}, SCOPE_STATIC,
          { SK_NONE, SK_CLASS, "store::Table", 12, ACCESS_PUBLIC, "(int k)", 0, NAMING_PLAIN, 1 },
          "put\tt.cc\t/^int put(int k) { return k; }$/;\"\tf\tline:7\tclass:store::Table"
          "\taccess:public\tfile:\tsignature:(int k)\n" },
        { "no scope", [] {}, SCOPE_GLOBAL, { SK_NONE, SK_NONE, "", 0, ACCESS_NONE, NULL, 0, NAMING_PLAIN, 0 },
          "put\tt.cc\t/^int put(int k) { return k; }$/;\"\tf\tline:7\n" },
        { "line number", [] { Option.locate = LOCATE_LINE_NUMBERS; }, SCOPE_GLOBAL,
          { SK_NONE, SK_NONE, "", 0, ACCESS_NONE, NULL, 0, NAMING_PLAIN, 0 }, "put\tt.cc\t7;\"\tf\tline:7\n" },
        // A backslash, tab, carriage return and line feed end no field.
        { "escapes", [] { Option.locate = LOCATE_LINE_NUMBERS; }, SCOPE_GLOBAL,
          { SK_NONE, SK_NONE, "", 0, ACCESS_NONE, "(char c = '\\\\', \"\t\r\n\")", 0, NAMING_PLAIN, 0 },
          "put\tt.cc\t7;\"\tf\tline:7\tsignature:(char c = '\\\\\\\\', \"\\t\\r\\n\")\n" },
        // Each qualified line is the first one with a tail of the scope
        // before the name, innermost first.
        { "qualified", [] { Option.locate = LOCATE_LINE_NUMBERS; Option.include.qualified = 1; },
          SCOPE_GLOBAL, { SK_NONE, SK_NAMESPACE, "a::b", 4, ACCESS_NONE, NULL, 0, NAMING_PLAIN, 1 },
          "put\tt.cc\t7;\"\tf\tline:7\tnamespace:a::b\n"
          "b::put\tt.cc\t7;\"\tf\tline:7\tnamespace:a::b\n"
          "a::b::put\tt.cc\t7;\"\tf\tline:7\tnamespace:a::b\n" },
        // The value of an unscoped enum has the tails of the scope around
        // the enum too.
        { "enum value", [] { Option.locate = LOCATE_LINE_NUMBERS; Option.include.qualified = 1; },
          SCOPE_GLOBAL, { SK_NONE, SK_ENUM, "a::C::E", 7, ACCESS_NONE, NULL, 4, NAMING_PLAIN, 1 },
          "put\tt.cc\t7;\"\tf\tline:7\tenum:a::C::E\n"
          "E::put\tt.cc\t7;\"\tf\tline:7\tenum:a::C::E\n"
          "C::E::put\tt.cc\t7;\"\tf\tline:7\tenum:a::C::E\n"
          "a::C::E::put\tt.cc\t7;\"\tf\tline:7\tenum:a::C::E\n"
          "C::put\tt.cc\t7;\"\tf\tline:7\tenum:a::C::E\n"
          "a::C::put\tt.cc\t7;\"\tf\tline:7\tenum:a::C::E\n" },
        // A constructor has no plain line: its class's name finds the
        // class from any file.  Without q it keeps the innermost tail.
        { "constructor", [] { Option.locate = LOCATE_LINE_NUMBERS; }, SCOPE_GLOBAL,
          { SK_NONE, SK_CLASS, "a::put", 6, ACCESS_NONE, NULL, 0, NAMING_CONSTRUCTOR, 1 },
          "put::put\tt.cc\t7;\"\tf\tline:7\tclass:a::put\n" },
        { "constructor, qualified",
          [] { Option.locate = LOCATE_LINE_NUMBERS; Option.include.qualified = 1; },
          SCOPE_GLOBAL,
          { SK_NONE, SK_CLASS, "a::put", 6, ACCESS_NONE, NULL, 0, NAMING_CONSTRUCTOR, 1 },
          "put::put\tt.cc\t7;\"\tf\tline:7\tclass:a::put\n"
          "a::put::put\tt.cc\t7;\"\tf\tline:7\tclass:a::put\n" },
        { "destructor", [] { Option.locate = LOCATE_LINE_NUMBERS; }, SCOPE_GLOBAL,
          { SK_NONE, SK_CLASS, "a::put", 6, ACCESS_NONE, NULL, 0, NAMING_DESTRUCTOR, 1 },
          "put\tt.cc\t7;\"\tf\tline:7\tclass:a::put\n"
          "put::put\tt.cc\t7;\"\tf\tline:7\tclass:a::put\n" },
        { "qualified, prefixed",
          [] { Option.locate = LOCATE_LINE_NUMBERS; Option.include.qualified = 1;
               Option.include.prefix = 1; },
          SCOPE_STATIC, { SK_NONE, SK_STRUCT, "S", 1, ACCESS_NONE, NULL, 0, NAMING_PLAIN, 0 },
          "t.cc:put\tt.cc\t7;\"\tf\tline:7\tstruct:S\tfile:\n"
          "t.cc:S::put\tt.cc\t7;\"\tf\tline:7\tstruct:S\tfile:\n" },
    };
    for (const auto &c : cases) {
        resetOptions();
        Option.extended = 1;
        c.set();
        TestSink out;
        makeScopedTagEntry(&out.sink, &origin, &token, c.scope, TT_FUNC, 0, &c.fields);
        EXPECT_EQ(c.out, out.text()) << c.note;
        EXPECT_EQ(std::count(c.out, c.out + strlen(c.out), '\n'), out.sink.numTags) << c.note;
    }
    // A type tag's letter is its keyword's.
    static const struct { ScopeKind kind; char letter; } tags[] = {
        { SK_STRUCT, 's' }, { SK_UNION, 'u' }, { SK_CLASS, 'c' }, { SK_ENUM, 'g' },
    };
    for (const auto &t : tags) {
        resetOptions();
        Option.extended = 1;
        Option.locate = LOCATE_LINE_NUMBERS;
        TagFields fields = { t.kind, SK_NONE, "", 0, ACCESS_NONE, NULL, 0, NAMING_PLAIN, 0 };
        TestSink out;
        makeScopedTagEntry(&out.sink, &origin, &token, SCOPE_GLOBAL, TT_TAG, 0, &fields);
        EXPECT_EQ(std::string("put\tt.cc\t7;\"\t") + t.letter + "\tline:7\n", out.text());
    }
}

TEST(WriteTagHeader, ByFormAndOrder)
{
    static const char Extended[] = "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
                                   "!_TAG_FILE_SORTED\t%c\t/0=unsorted, 1=sorted/\n"
                                   "!_TAG_PROGRAM_NAME\trivor\t//\n"
                                   "!_TAG_PROGRAM_OPTIONS\t-X -i=defgtvS\t/options that shape the lines/\n"
                                   "!_TAG_PROGRAM_VERSION\t" RIVOR_TEST_VERSION "\t//\n";
    char sorted[sizeof Extended], unsorted[sizeof Extended];
    snprintf(sorted, sizeof sorted, Extended, '1');
    snprintf(unsorted, sizeof unsorted, Extended, '0');
    static const char Unsorted[] = "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
                                   "!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\n";
    const struct {
        const char *note;
        int extended, unsorted, xref, namedFile;
        const char *out;
    } cases[] = {
        { "plain, sorted", 0, 0, 0, 1, "" },
        { "plain, unsorted file", 0, 1, 0, 1, Unsorted },
        { "plain, unsorted stream", 0, 1, 0, 0, "" },
        { "extended, sorted", 1, 0, 0, 1, sorted },
        { "extended, unsorted", 1, 1, 0, 1, unsorted },
        { "extended, unsorted stream", 1, 1, 0, 0, unsorted },
        { "cross-reference", 1, 1, 1, 0, "" },
    };
    for (const auto &c : cases) {
        resetOptions();
        Option.extended = c.extended;
        Option.unsorted = c.unsorted;
        Option.xref = c.xref;
        TestSink out;
        writeTagHeader(&out.sink, c.namedFile);
        EXPECT_EQ(c.out, out.text()) << c.note;
        EXPECT_EQ(0, out.sink.numTags) << c.note;  // no tag lines
    }
}
