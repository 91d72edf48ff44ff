// src/input/cpp_test.cpp: the preprocessor-aware stream, driven on small
// files: the characters it delivers, the conditional branches it follows,
// and the macro names it hands to the scan's hook while directive lines go
// past.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "input/input.h"
#include "options/options.h"
#include "output/output.h"
#include "support.h"

namespace {

LineReader readScanLine;
int readScanLine(const void *source, long location, char *buf, int size)
{
    return fileReadLine((const ScanInfo *)source, location, buf, size);
}

// A scan of one fixture file, and the tag lines its macro hook writes:
// global ones, their lines reread from the file being read.
struct Fixture {
    ScanPtr scan = newScan();
    std::string name;  // the scan's file name points into it
    TestSink macros;
    TagOrigin origin;
};

MacroHook macroTag;
void macroTag(ScanInfo *scan, const TagToken *tag)
{
    Fixture *f = (Fixture *)scan->owner;
    EXPECT_EQ(f->scan.get(), scan);
    makeTagEntry(&f->macros.sink, &f->origin, tag, SCOPE_GLOBAL, TT_DEF);
}

// Open text as a file named name on f's scan and reset the stream, as the
// analysis does for one pass.  The file is opened by its bare name, which
// the tag lines then show.  With hook unset no hook is installed.
void openFixture(Fixture &f, const std::string &name, const std::string &text, int retry,
                 bool hook = true)
{
    f.name = name;
    std::string dir = makeTempDir();
    writeFile(dir + "/" + name, text);
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here) != NULL);
    ASSERT_EQ(0, chdir(dir.c_str()));
    int opened = fileOpen(f.scan.get(), f.name.c_str());
    ASSERT_EQ(0, chdir(here));
    ASSERT_EQ(1, opened);
    cppReset(f.scan.get(), retry);
    f.origin = TagOrigin{ f.name.c_str(), readScanLine, f.scan.get(), NULL };
    if (hook) {
        f.scan->owner = &f;
        f.scan->macroFound = macroTag;
    }
}

// Everything cppGetc delivers for text, up to its -1.  When tags is given,
// it receives the macro tag lines written on the way; else the scan has no
// hook at all.
std::string streamOf(const std::string &text, int retry, int resolveRequired,
                     std::string *tags = NULL, const std::string &name = "t.c")
{
    Fixture f;
    openFixture(f, name, text, retry, tags != NULL);
    ScanInfo *s = f.scan.get();
    cppSetStatementPending(s, resolveRequired);
    std::string out;
    for (int c; (c = cppGetc(s)) != -1;)
        out += (char)c;
    // The end of input stays the end of input.
    EXPECT_EQ(-1, cppGetc(s));
    fileClose(s);
    if (tags != NULL)
        *tags = f.macros.text();
    return out;
}

std::string repeat(const std::string &s, int n)
{
    std::string r;
    while (n-- > 0)
        r += s;
    return r;
}

struct StreamCase {
    const char *what;
    const char *text;
    int retry;
    int resolveRequired;
    const char *expected;
};

void checkCases(const StreamCase *cases, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const StreamCase &k = cases[i];
        EXPECT_EQ(k.expected, streamOf(k.text, k.retry, k.resolveRequired))
            << k.what << " (retry " << k.retry << ", pending " << k.resolveRequired << ")";
    }
}

}  // namespace

TEST(CppStream, FoldsCommentsLiteralsAndSlashes)
{
    static const StreamCase cases[] = {
        { "plain text passes unchanged", "int a;\n\tb c\n", 0, 0, "int a;\n\tb c\n" },
        { "line comment gives a newline of its own", "a // c\nb\n", 0, 0, "a \n\nb\n" },
        // The comment's character goes out before its body is read, so a
        // comment that the end of the file cuts short still gives it.
        { "line comment at end of file", "a // c", 0, 0, "a \n" },
        { "line comment continued by backslash-newline", "a // c \\\nb\nc\n", 0, 0,
          "a \n\nc\n" },
        // The second backslash joins the empty line; its newline ends the
        // comment, and the line after it is code again.
        { "line comment ending in two backslashes before an empty line",
          "a // C:\\\\\n\nb\n", 0, 0, "a \n\nb\n" },
        { "line comment ending in two backslashes before a line",
          "a // C:\\\\\nb\nc\n", 0, 0, "a \n\nc\n" },
        { "a backslash inside a line comment", "a // x\\y\nb\n", 0, 0, "a \n\nb\n" },
        { "block comment gives one blank", "a/* x */b\n", 0, 0, "a b\n" },
        { "block comment over lines gives one blank", "a/* x\n\ny */b\n", 0, 0, "a b\n" },
        { "asterisks before the closing slash", "a/* x **/b/***/c\n", 0, 0, "a b c\n" },
        { "block comment open at end of file", "a/* x\n", 0, 0, "a " },
        { "a/b is no comment", "a/b\n", 0, 0, "a/b\n" },
        { "slash before a newline", "a/\nb", 0, 0, "a/\nb" },
        { "slash at end of file", "a/", 0, 0, "a/" },
        { "string literal is its opening quote alone", "x = \"a b\";\n", 0, 0, "x = \";\n" },
        { "escaped quote and comment markers inside a string", "x = \"a\\\"b // c /* d\";\n",
          0, 0, "x = \";\n" },
        { "character literals", "c = '\\''; d = '\"'; e = 'x';\n", 0, 0,
          "c = '; d = '; e = ';\n" },
        { "escaped backslash before the closing quote", "s = \"\\\\\"; t\n", 0, 0,
          "s = \"; t\n" },
        { "literal open at the line end stops there", "a \"bc\nd\n", 0, 0, "a \"\nd\n" },
        { "literal open at end of file", "a \"bc", 0, 0, "a \"" },
        { "literal continued by backslash-newline", "a \"b\\\nc\" d\n", 0, 0, "a \" d\n" },
        { "'#' after other characters of a line starts nothing", "a # define X 1\nx;#if 0\nA\n",
          0, 0, "a # define X 1\nx;#if 0\nA\n" },
        { "'#' after a lone '/'", "/ #if 0\nA\n", 0, 0, "/ #if 0\nA\n" },
        { "'#' after a comment that spans lines is no directive",
          "x /*\n*/ #if 0\nA\n", 0, 0, "x   #if 0\nA\n" },
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(CppStream, SwallowsDirectiveLines)
{
    static const StreamCase cases[] = {
        { "a directive line becomes its newline", "#define FOO 1\nx\n", 0, 0, "\nx\n" },
        { "blanks and tabs before and after '#'", " \t# \tdefine FOO 1\nx\n", 0, 0,
          " \t\nx\n" },
        { "a comment before '#'", "/* c */ #if 0\nA\n#endif\n", 0, 0, "  \n" },
        { "a comment over lines before '#' at the start of the file",
          "/*\n*/#if 0\nA\n#endif\n", 0, 0, " \n" },
        { "a comment after '#'", "# /* c */ if 0\nA\n#endif\n", 0, 0, "\n" },
        { "backslash-newline continues the line", "#define X \\\n  1\ny\n", 0, 0, "\ny\n" },
        { "a block comment over lines continues the line", "#define X /*\n*/ 1\ny\n", 0, 0,
          "\ny\n" },
        { "a line comment is swallowed with the line", "#define X 1 // c\ny\n", 0, 0,
          "\ny\n" },
        { "a quoted include name is one literal", "#include \"a/*b.h\"\nX\n*/Y\n", 0, 0,
          "\nX\n*/Y\n" },
        { "an include name with an escaped quote", "#include \"a\\\"/*\"\nX\n", 0, 0, "\nX\n" },
        { "an include name with an apostrophe", "#include \"it's.h\"\nX\n", 0, 0, "\nX\n" },
        { "an angle include", "#include <a//b.h>\nX\n", 0, 0, "\nX\n" },
        { "a line marker", "# 12 \"file.c\" 2\nX\n", 0, 0, "\nX\n" },
        { "a lone '#'", "#\nX\n", 0, 0, "\nX\n" },
        { "a directive at end of file", "x\n#define Y", 0, 0, "x\n" },
        { "a second '#' on a directive line", "#define X # if 0\nA\n", 0, 0, "\nA\n" },
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(CppStream, FollowsConditionalBranches)
{
    static const char *const ifZeroElse = "#if 0\nA\n#else\nB\n#endif\n";
    static const char *const ifdefElse = "#ifdef X\nA\n#else\nB\n#endif\n";
    static const char *const nested = "#if 0\n#ifdef X\nA\n#else\nB\n#endif\n#endif\n";
    static const char *const elifChain = "#if 0\nA\n#elif 1\nB\n#else\nC\n#endif\n";
    static const char *const ifdefElif = "#ifdef X\nA\n#elif Y\nB\n#endif\n";
    // Levels past the 19 kept are counted, so that each #endif closes its
    // own #if: the text after 25 nested levels inside #if 0 is still
    // skipped, and the text after the #if 0's own #endif is read.
    static const std::string deepInSkipped =
        "#if 0\n" + repeat("#if 1\n", 25) + repeat("#endif\n", 25) + "A\n#endif\nB\n";
    static const std::string deepIfZero =
        repeat("#if 0\n", 25) + "A\n" + repeat("#endif\n", 24) + "B\n#endif\nC\n";
    static const std::string deepInSkippedRetry = repeat("\n", 51) + "A\n\nB\n";
    static const std::string deepIfZeroRetry =
        repeat("\n", 25) + "A\n" + repeat("\n", 24) + "B\n\nC\n";
    static const StreamCase cases[] = {
        { "#if 0 then #else", ifZeroElse, 0, 0, "\nB\n\n" },
        { "#if 0 then #else", ifZeroElse, 0, 1, "\nB\n\n" },
        { "#if 0 then #else", ifZeroElse, 1, 1, "\nA\n\nB\n\n" },
        { "#ifdef then #else", ifdefElse, 0, 0, "\nA\n\nB\n\n" },
        { "#ifdef then #else", ifdefElse, 0, 1, "\nA\n\n" },
        { "#ifdef then #else", ifdefElse, 1, 1, "\nA\n\nB\n\n" },
        { "nesting inside a skipped branch", nested, 0, 0, "\n" },
        { "nesting inside a skipped branch", nested, 0, 1, "\n" },
        { "nesting inside a skipped branch", nested, 1, 0, "\n\nA\n\nB\n\n\n" },
        { "#if 0, #elif, #else", elifChain, 0, 0, "\nB\n\nC\n\n" },
        { "#if 0, #elif, #else", elifChain, 0, 1, "\nC\n\n" },
        { "#if 0, #elif, #else", elifChain, 1, 1, "\nA\n\nB\n\nC\n\n" },
        { "#ifdef then #elif", ifdefElif, 0, 0, "\nA\n\nB\n\n" },
        { "#ifdef then #elif", ifdefElif, 0, 1, "\nA\n\n" },
        { "#if 0 on the retry pass", "#if 0\nA\n#endif\n", 1, 0, "\nA\n\n" },
        { "any condition starting with 0", "#if 0x10\nA\n#endif\n#if 0 || X\nB\n#endif\n", 0, 0,
          "\n\n" },
        { "only the first condition character counts", "#if (0)\nA\n#endif\n", 0, 0,
          "\nA\n\n" },
        { "#if, a comment, then 0", "#if /* c */ 0\nA\n#endif\nB\n", 0, 0, "\nB\n" },
        { "#if, a literal, then 0", "#if 'x' 0\nA\n#endif\nB\n", 0, 0, "\nB\n" },
        { "#if0", "#if0\nA\n#endif\nB\n", 0, 0, "\nB\n" },
        { "every word beginning with if opens", "#iffy 0\nA\n#endif\nB\n", 0, 0, "\nB\n" },
        { "#ifndef is read", "#ifndef X\nA\n#endif\n", 0, 0, "\nA\n\n" },
        { "words are case-sensitive", "#if 0\nA\n#ELSE\nB\n#Endif\nC\n#endif\nD\n", 0, 0,
          "\nD\n" },
        { "#elsewhere is not #else", "#if 0\nA\n#elsewhere\nB\n#endif\nC\n", 0, 0, "\nC\n" },
        { "#else, #elif, #endif with nothing open", "#else\nA\n#elif 0\nB\n#endif\nC\n", 0, 1,
          "\nA\n\nB\n\nC\n" },
        { "an #if without a condition opens nothing", "#if\nA\n#else\nB\n#endif\n", 0, 1,
          "\nA\n\nB\n\n" },
        { "a comment ending in two backslashes before an empty line",
          "#if 0 // C:\\\\\n\n#endif\nA\n", 0, 0, "\nA\n" },
        { "a conditional left open at end of file", "#if 0\nA\n", 0, 0, "" },
        { "an apostrophe in skipped text", "#if 0\nit's here\n#endif\nX\n", 0, 0, "\nX\n" },
        { "a quote in skipped text", "#if 0\nsay \"hi\n#endif\nX\n", 0, 0, "\nX\n" },
        { "an unclosed comment in skipped text", "#if 0\n/* a\n#endif\n*/\n#endif\nX\n", 0, 0,
          "\nX\n" },
        { "'#' after other characters in skipped text", "#if 0\nx #endif\nA\n#endif\nB\n", 0, 0,
          "\nB\n" },
        // A lone '#' is a directive of its own: the next line's first word
        // opens or closes no branch.
        { "a lone '#' in skipped text, then \"if\"", "#if 0\n#\nif (x) y;\n#endif\nB\n", 0, 0,
          "\nB\n" },
        { "a lone '#' in skipped text, then \"else\"", "#if 0\n#\nelse\nA\n#endif\nB\n", 0, 0,
          "\nB\n" },
        // Entry 1 keeps the flags of the #if 0 that closed; the #ifdef at
        // the same level must rewrite both, or its #else would be read.
        { "a level reopened after #if 0", "#if 0\n#endif\n#ifdef X\nA\n#else\nB\n#endif\n", 0, 1,
          "\n\nA\n\n" },
        { "a level reopened by #if 0", "#ifdef X\n#endif\n#if 0\nA\n#else\nB\n#endif\n", 0, 1,
          "\n\n\nB\n\n" },
        { "25 levels inside #if 0", deepInSkipped.c_str(), 0, 0, "\nB\n" },
        { "25 levels inside #if 0", deepInSkipped.c_str(), 1, 0, deepInSkippedRetry.c_str() },
        { "25 levels of #if 0", deepIfZero.c_str(), 0, 0, "\nC\n" },
        { "25 levels of #if 0", deepIfZero.c_str(), 1, 0, deepIfZeroRetry.c_str() },
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);
}

// An #else nested in an #if branch and one nested in an #else branch.
TEST(CppStream, ElseBranchesNestedBothWays)
{
    const char *text = "#ifdef A\n#if 0\nx\n#else\ny\n#endif\n#else\n#ifdef B\nz\n#else\nw\n"
                       "#endif\n#endif\n";
    EXPECT_EQ("\n\ny\n\n\n\nz\n\nw\n\n\n", streamOf(text, 0, 0));
    // With a statement pending the outer #else is skipped, and everything
    // nested inside it with it.
    EXPECT_EQ("\n\ny\n\n\n", streamOf(text, 0, 1));
}

TEST(CppStream, LevelsPastTheDeepestKeptAreCounted)
{
    // Nineteen levels fill the table; the three #if 0 past them are only
    // counted, and their text is read as that of the deepest level kept.
    // Their #endif lines close them, not the levels of the table.
    std::string text = repeat("#ifdef X\n", 19) + repeat("#if 0\n", 3) + "A\n" +
                       repeat("#endif\n", 3) + "B\n" + repeat("#endif\n", 19) + "C\n";
    Fixture f;
    openFixture(f, "t.c", text, 0);
    ScanInfo *s = f.scan.get();
    std::string out;
    int maxLevel = 0;
    for (int c; (c = cppGetc(s)) != -1;) {
        out += (char)c;
        maxLevel = std::max(maxLevel, s->cpp.level);
        if (c == 'A') {
            EXPECT_EQ(CPP_MAX_LEVELS - 1, s->cpp.level);
            EXPECT_EQ(3, s->cpp.excess);
        } else if (c == 'B') {
            EXPECT_EQ(CPP_MAX_LEVELS - 1, s->cpp.level);
            EXPECT_EQ(0, s->cpp.excess);
        }
    }
    EXPECT_EQ(CPP_MAX_LEVELS - 1, maxLevel);
    EXPECT_EQ(0, s->cpp.level);
    EXPECT_EQ(0, s->cpp.excess);
    EXPECT_EQ(repeat("\n", 22) + "A\n" + repeat("\n", 3) + "B\n" + repeat("\n", 19) + "C\n", out);
    // The next scan starts with nothing counted.
    cppReset(s, 0);
    EXPECT_EQ(0, s->cpp.level);
    EXPECT_EQ(0, s->cpp.excess);
}

TEST(CppStream, PushedBackCharacterIsReturnedUnchanged)
{
    Fixture f;
    openFixture(f, "t.c", "#if 0\nA\n#endif\nB\n", 0);
    ScanInfo *s = f.scan.get();
    // A '#' pushed back at the start of a line is not looked at again.
    cppUngetc(s, '#');
    EXPECT_EQ('#', cppGetc(s));
    EXPECT_EQ(0, s->cpp.ungetch);
    EXPECT_EQ(DIRECTIVE_NONE, s->cpp.directive);
    EXPECT_EQ(1, s->cpp.accept);
    // Then the file's own #if 0 is a directive all the same.
    EXPECT_EQ('\n', cppGetc(s));  // the #endif line
    cppUngetc(s, '/');
    EXPECT_EQ('/', cppGetc(s));
    cppUngetc(s, -1);
    EXPECT_EQ(-1, cppGetc(s));
    cppUngetc(s, 0);  // pushes nothing
    EXPECT_EQ('B', cppGetc(s));
}

TEST(CppStream, CountsLinesInsideComments)
{
    Fixture f;
    openFixture(f, "t.c", "a/* x\n\n*/b\n#if 0 /*\n*/\nc\n#endif\nd\n", 0);
    ScanInfo *s = f.scan.get();
    EXPECT_EQ('a', cppGetc(s));
    EXPECT_EQ(' ', cppGetc(s));
    EXPECT_EQ('b', cppGetc(s));
    EXPECT_EQ(3, s->file.lineNumber);
    TagToken at;
    cppTakePosition(s, &at);
    EXPECT_EQ(3, at.lineNumber);
    EXPECT_EQ(7, at.location);
    EXPECT_EQ('\n', cppGetc(s));
    EXPECT_EQ('\n', cppGetc(s));  // the #endif line
    EXPECT_EQ(7, s->file.lineNumber);
    EXPECT_EQ('d', cppGetc(s));
    EXPECT_EQ(8, s->file.lineNumber);
}

// The blank of a comment stands where the comment begins: a name read
// up to it keeps its own line, however many lines the comment takes.
TEST(CppStream, CommentBlankStandsWhereTheCommentBegins)
{
    static const struct {
        const char *note, *text;
    } cases[] = {
        { "block comment", "ab/* x\n\n*/;\n" },
        { "line comment continued", "ab// x \\\n y\n;\n" },
    };
    for (const auto &c : cases) {
        Fixture f;
        openFixture(f, "t.c", c.text, 0);
        ScanInfo *s = f.scan.get();
        EXPECT_EQ('a', cppGetc(s)) << c.note;
        EXPECT_EQ('b', cppGetc(s)) << c.note;
        int blank = cppGetc(s);
        EXPECT_TRUE(blank == ' ' || blank == '\n') << c.note;
        TagToken at;
        cppTakePosition(s, &at);
        EXPECT_EQ(1, at.lineNumber) << c.note;
        EXPECT_EQ(0, at.location) << c.note;
        int next;
        while ((next = cppGetc(s)) == '\n' || next == ' ')
            ;
        EXPECT_EQ(';', next) << c.note;
        EXPECT_EQ(3, s->file.lineNumber) << c.note;
    }
}

TEST(CppStream, LongWordsStayInTheirBuffer)
{
    std::string longWord = repeat("w", 300);
    // The whole word is consumed; nothing of it spills into the text.
    EXPECT_EQ("\nx\n", streamOf("#" + longWord + " 1\nx\n", 0, 0));
    EXPECT_EQ("\nx\n", streamOf("#if" + longWord + " 0\nA\n#endif\nx\n", 0, 0));

    std::string tags;
    std::string name = "M" + repeat("a", 299);
    EXPECT_EQ("\nx\n", streamOf("#define " + name + " 1\nx\n", 0, 0, &tags));
    EXPECT_EQ(name.substr(0, TAG_NAME_MAX) + "\tt.c\t1\n", tags);
}

TEST(CppMacros, TagsEveryDefinition)
{
    struct {
        const char *what;
        const char *text;
        int retry;
        const char *stream;
        const char *tags;
    } cases[] = {
        { "a define at the start of a line", "#define FOO 1\n", 0, "\n", "FOO\tt.c\t1\n" },
        { "the name stops at '('", "x\n#define FOO(x) x\n", 0, "x\n\n", "FOO\tt.c\t2\n" },
        { "digits and underscores", "# define _a1_B2 1\n", 0, "\n", "_a1_B2\tt.c\t1\n" },
        { "a name ending the file", "#define FOO", 0, "", "FOO\tt.c\t1\n" },
        { "after a comment", "#define /* c */ FOO\n", 0, "\n", "FOO\tt.c\t1\n" },
        { "inside #if 0 the rest stays skipped", "#if 0\n#define FOO 1\nA\n#endif\nB\n", 0,
          "\nB\n", "FOO\tt.c\t2\n" },
        { "on the retry pass too", "#if 0\n#define FOO 1\n#endif\n", 1, "\n\n\n",
          "FOO\tt.c\t2\n" },
        // A splice right after the name does not move it off its line.
        { "name directly followed by backslash-newline", "#define FOO\\\n 1\n", 0, "\n",
          "FOO\tt.c\t1\n" },
        { "name on the continuation line", "#define \\\nFOO 1\n", 0, "\n", "FOO\tt.c\t2\n" },
        { "a define without a name", "#define\nFOO\n", 0, "\nFOO\n", "" },
        // A directive's words stand on its line, in skipped text too.
        { "a nameless define in skipped text", "#if 0\n#define\nFOO 1\n#endif\n", 0, "\n", "" },
        { "a lone '#' in skipped text", "#if 0\n#\ndefine FOO 1\n#endif\n", 0, "\n", "" },
        { "a name that is a number", "#if 0\n#define 42 x\n#endif\n", 0, "\n", "" },
        { "a name that is punctuation", "#define (x)\n", 0, "\n", "" },
        // A '/' or a literal where the word or the name is awaited stands
        // in its place, as no blank does; so does a '#' before the name.
        { "a name after a '/'", "#if 0\n#define/FOO 1\n#endif\n#define/BAR\n", 0, "\n\n", "" },
        { "a name after a literal", "#define \"s\" FOO\n#define 'c' BAR\n", 0, "\n\n", "" },
        { "a directive word after a '/'", "#/if 0\nA\n#/define FOO\n", 0, "\nA\n\n", "" },
        { "a name after a '#'", "#if 0\n#define#FOO\n#endif\n#define # BAR\n", 0, "\n\n", "" },
        { "a directive word after a '#'", "##define FOO\n", 0, "\n", "FOO\tt.c\t1\n" },
        { "#define inside a literal", "x = \"#define FOO\";\n", 0, "x = \";\n", "" },
        { "#define after other characters", "x #define FOO\n", 0, "x #define FOO\n", "" },
        { "#defined is another word", "#defined FOO\n", 0, "\n", "" },
        { "a define after a pending if", "#if\n#define FOO\n", 0, "\n\n", "FOO\tt.c\t2\n" },
    };
    for (const auto &k : cases) {
        std::string tags;
        EXPECT_EQ(k.stream, streamOf(k.text, k.retry, 0, &tags)) << k.what;
        EXPECT_EQ(k.tags, tags) << k.what;
    }
}

TEST(CppMacros, RecordsTheStartOfTheNamesLine)
{
    Option.locate = LOCATE_PATTERNS;
    std::string tags;
    // Line 2 starts at offset 2; its pattern ends after the name.
    streamOf("x\n  #define FOO 1\n", 0, 0, &tags);
    EXPECT_EQ("FOO\tt.c\t/^  #define FOO\\>/\n", tags);
    // The position is that of the line holding the name's end.
    streamOf("#define \\\nFOO 1\n", 0, 0, &tags);
    EXPECT_EQ("FOO\tt.c\t/^FOO\\>/\n", tags);
}
