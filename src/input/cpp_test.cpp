// src/input/cpp_test.cpp: the preprocessor-aware stream, driven on small
// files: the characters it delivers, the conditional branches it follows,
// and the macro tags it writes while directive lines go past.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "input/input.h"
#include "options/options.h"
#include "output/output.h"
#include "support.h"

namespace {

// The per-pass reset the driver does before every scan of a file.
void resetCpp()
{
    Cpp.ungetch = 0;
    Cpp.directive = DIRECTIVE_NONE;
    Cpp.accept = 1;
    Cpp.resolveRequired = 0;
    Cpp.level = 0;
}

// Collects the tag lines written while a fixture is read.
struct TagCapture {
    FILE *fp;
    TagCapture()
    {
        fp = tmpfile();
        TagFile.name = "tags";
        TagFile.fp = fp;
        TagFile.numTags = 0;
    }
    ~TagCapture()
    {
        fclose(fp);
        TagFile.fp = NULL;
    }
    std::string text()
    {
        fflush(fp);
        rewind(fp);
        std::string s;
        int c;
        while ((c = getc(fp)) != EOF)
            s += (char)c;
        return s;
    }
};

// Open text as a file named name, as the driver does for one pass.  The
// file is opened by its bare name, which the tag lines then show.
void openFixture(const std::string &name, const std::string &text, int retry)
{
    static std::string fileName;  // File.name points into it while reading
    fileName = name;
    std::string dir = makeTempDir();
    writeFile(dir + "/" + name, text);
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here) != NULL);
    ASSERT_EQ(0, chdir(dir.c_str()));
    File.ungetch = 0;
    int opened = fileOpen(fileName.c_str());
    ASSERT_EQ(0, chdir(here));
    ASSERT_EQ(1, opened);
    resetCpp();
    Option.retryMode = retry;
}

// Everything cppGetc delivers for text, up to its -1.  Macro tags written
// on the way go to *tags when it is given.
std::string streamOf(const std::string &text, int retry, int resolveRequired,
                     std::string *tags = NULL, const std::string &name = "t.c")
{
    TagCapture capture;
    openFixture(name, text, retry);
    Cpp.resolveRequired = resolveRequired;
    std::string out;
    for (int c; (c = cppGetc()) != -1;)
        out += (char)c;
    // The end of input stays the end of input.
    EXPECT_EQ(-1, cppGetc());
    fileClose();
    Option.retryMode = 0;
    if (tags != NULL)
        *tags = capture.text();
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
    resetOptions();
    static const StreamCase cases[] = {
        { "plain text passes unchanged", "int a;\n\tb c\n", 0, 0, "int a;\n\tb c\n" },
        { "line comment gives a newline of its own", "a // c\nb\n", 0, 0, "a \n\nb\n" },
        { "line comment at end of file", "a // c", 0, 0, "a " },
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
        { "block comment open at end of file", "a/* x\n", 0, 0, "a" },
        { "a/b is no comment", "a/b\n", 0, 0, "a/b\n" },
        { "slash before a newline", "a/\nb", 0, 0, "a/\nb" },
        { "slash at end of file", "a/", 0, 0, "a/" },
        { "string literal is one S", "x = \"a b\";\n", 0, 0, "x = S;\n" },
        { "escaped quote and comment markers inside a string", "x = \"a\\\"b // c /* d\";\n",
          0, 0, "x = S;\n" },
        { "character literals", "c = '\\''; d = '\"'; e = 'x';\n", 0, 0,
          "c = C; d = C; e = C;\n" },
        { "escaped backslash before the closing quote", "s = \"\\\\\"; t\n", 0, 0,
          "s = S; t\n" },
        { "literal open at the line end stops there", "a \"bc\nd\n", 0, 0, "a S\nd\n" },
        { "literal open at end of file", "a \"bc", 0, 0, "a S" },
        { "literal continued by backslash-newline", "a \"b\\\nc\" d\n", 0, 0, "a S d\n" },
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
    resetOptions();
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
    resetOptions();
    static const char *const ifZeroElse = "#if 0\nA\n#else\nB\n#endif\n";
    static const char *const ifdefElse = "#ifdef X\nA\n#else\nB\n#endif\n";
    static const char *const nested = "#if 0\n#ifdef X\nA\n#else\nB\n#endif\n#endif\n";
    static const char *const elifChain = "#if 0\nA\n#elif 1\nB\n#else\nC\n#endif\n";
    static const char *const ifdefElif = "#ifdef X\nA\n#elif Y\nB\n#endif\n";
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
        // Entry 1 keeps the flags of the #if 0 that closed; the #ifdef at
        // the same level must rewrite both, or its #else would be read.
        { "a level reopened after #if 0", "#if 0\n#endif\n#ifdef X\nA\n#else\nB\n#endif\n", 0, 1,
          "\n\nA\n\n" },
        { "a level reopened by #if 0", "#ifdef X\n#endif\n#if 0\nA\n#else\nB\n#endif\n", 0, 1,
          "\n\n\nB\n\n" },
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);
}

// An #else nested in an #if branch and one nested in an #else branch.
TEST(CppStream, ElseBranchesNestedBothWays)
{
    resetOptions();
    const char *text = "#ifdef A\n#if 0\nx\n#else\ny\n#endif\n#else\n#ifdef B\nz\n#else\nw\n"
                       "#endif\n#endif\n";
    EXPECT_EQ("\n\ny\n\n\n\nz\n\nw\n\n\n", streamOf(text, 0, 0));
    // With a statement pending the outer #else is skipped, and everything
    // nested inside it with it.
    EXPECT_EQ("\n\ny\n\n\n", streamOf(text, 0, 1));
}

TEST(CppStream, TwentiethNestedIfOpensNothing)
{
    resetOptions();
    // Nineteen levels fill the table; the twentieth #if 0 opens nothing,
    // so its text is read, and its #endif closes the nineteenth level.
    std::string text = repeat("#ifdef X\n", 19) + "#if 0\nA\n#endif\n" +
                       "#if 0\nB\n#endif\n" + repeat("#endif\n", 18) + "#endif\nC\n";
    TagCapture capture;
    openFixture("t.c", text, 0);
    std::string out;
    int maxLevel = 0;
    for (int c; (c = cppGetc()) != -1;) {
        out += (char)c;
        if (Cpp.level > maxLevel)
            maxLevel = Cpp.level;
        if (c == 'A') {
            EXPECT_EQ(CPP_MAX_LEVELS - 1, Cpp.level);
        }
    }
    fileClose();
    EXPECT_EQ(CPP_MAX_LEVELS - 1, maxLevel);
    EXPECT_EQ(0, Cpp.level);
    // 19 + 1 opening lines, A, its #endif; the #if 0 at level 19 skips B
    // up to its #endif; then 18 + 1 closing lines and C.
    EXPECT_EQ(repeat("\n", 20) + "A\n\n" + "\n" + repeat("\n", 19) + "C\n", out);

    // The same depth of #if 0 lines, all inside a skipped branch.
    // The nineteenth #endif closes the outermost level; the six left over
    // change nothing and end lines of live text.
    text = repeat("#if 0\n", 25) + "A\n" + repeat("#endif\n", 25) + "B\n";
    EXPECT_EQ(repeat("\n", 7) + "B\n", streamOf(text, 0, 0));
    EXPECT_EQ(repeat("\n", 25) + "A\n" + repeat("\n", 25) + "B\n", streamOf(text, 1, 0));
}

TEST(CppStream, PushedBackCharacterIsReturnedUnchanged)
{
    resetOptions();
    TagCapture capture;
    openFixture("t.c", "#if 0\nA\n#endif\nB\n", 0);
    // A '#' pushed back at the start of a line is not looked at again.
    Cpp.ungetch = '#';
    EXPECT_EQ('#', cppGetc());
    EXPECT_EQ(0, Cpp.ungetch);
    EXPECT_EQ(DIRECTIVE_NONE, Cpp.directive);
    EXPECT_EQ(1, Cpp.accept);
    // Then the file's own #if 0 is a directive all the same.
    EXPECT_EQ('\n', cppGetc());  // the #endif line
    Cpp.ungetch = '/';
    EXPECT_EQ('/', cppGetc());
    Cpp.ungetch = -1;
    EXPECT_EQ(-1, cppGetc());
    EXPECT_EQ('B', cppGetc());
    fileClose();
}

TEST(CppStream, CountsLinesInsideComments)
{
    resetOptions();
    TagCapture capture;
    openFixture("t.c", "a/* x\n\n*/b\n#if 0 /*\n*/\nc\n#endif\nd\n", 0);
    EXPECT_EQ('a', cppGetc());
    EXPECT_EQ(' ', cppGetc());
    EXPECT_EQ('b', cppGetc());
    EXPECT_EQ(3, File.lineNumber);
    EXPECT_EQ('\n', cppGetc());
    EXPECT_EQ('\n', cppGetc());  // the #endif line
    EXPECT_EQ(7, File.lineNumber);
    EXPECT_EQ('d', cppGetc());
    EXPECT_EQ(8, File.lineNumber);
    fileClose();
}

TEST(CppStream, LongWordsStayInTheirBuffer)
{
    resetOptions();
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
    resetOptions();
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
        // In skipped text the next character handed over, on a later line,
        // is taken as the name.
        { "a nameless define in skipped text", "#if 0\n#define\nFOO 1\n#endif\n", 0, "\n",
          "FOO\tt.c\t3\n" },
        { "a name that is a number", "#if 0\n#define 42 x\n#endif\n", 0, "\n", "" },
        { "a name that is punctuation", "#define (x)\n", 0, "\n", "" },
        { "#define inside a literal", "x = \"#define FOO\";\n", 0, "x = S;\n", "" },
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
    resetOptions();
    Option.locate = LOCATE_PATTERNS;
    std::string tags;
    // Line 2 starts at offset 2; its pattern ends after the name.
    streamOf("x\n  #define FOO 1\n", 0, 0, &tags);
    EXPECT_EQ("FOO\tt.c\t/^  #define FOO\\>/\n", tags);
    // The position is that of the line holding the name's end.
    streamOf("#define \\\nFOO 1\n", 0, 0, &tags);
    EXPECT_EQ("FOO\tt.c\t/^FOO\\>/\n", tags);
    resetOptions();
}

TEST(CppMacros, ScopeFollowsTheHeaderTest)
{
    resetOptions();
    Option.include.statics = 0;
    std::string tags;
    streamOf("#define FOO 1\n", 0, 0, &tags, "t.c");
    EXPECT_EQ("", tags);
    streamOf("#define FOO 1\n", 0, 0, &tags, "t.h");
    EXPECT_EQ("FOO\tt.h\t1\n", tags);
    resetOptions();
    Option.include.prefix = 1;
    streamOf("#define FOO 1\n", 0, 0, &tags, "t.c");
    EXPECT_EQ("t.c:FOO\tt.c\t1\n", tags);
    streamOf("#define FOO 1\n", 0, 0, &tags, "t.h");
    EXPECT_EQ("FOO\tt.h\t1\n", tags);
    resetOptions();
}
