// tests/macro_tags_test.cpp: macro tags from whole files, through the
// scan the driver runs, in both locator forms and both scopes.
#include <gtest/gtest.h>

#include <string>

#include "options/options.h"
#include "support.h"

namespace {

const char *const Header =
    "#ifndef U_H\n"
    "#define U_H\n"
    "#define MAX_LEN 80\n"
    "  #  define SQ(x) ((x) * (x))\n"
    "#define \\\n"
    "    SPLIT 1\n"
    "#endif\n";

const char *const Source =
    "#include \"u.h\"\n"
    "#define LOCAL 1\n"
    "#if 0\n"
    "#define OLD 2 /* it's gone */\n"
    "#endif\n";

// The tag lines of text whose locator is a line number: with the default
// locator those are the macros, whatever else the scan may find.
std::string numberedLines(const std::string &tags)
{
    std::string out;
    size_t start = 0;
    while (start < tags.size()) {
        size_t end = tags.find('\n', start);
        if (end == std::string::npos)
            end = tags.size();
        std::string line = tags.substr(start, end - start);
        size_t tab = line.rfind('\t');
        if (tab != std::string::npos && tab + 1 < line.size() &&
            line.find_first_not_of("0123456789", tab + 1) == std::string::npos)
            out += line + "\n";
        start = end + 1;
    }
    return out;
}

}  // namespace

TEST(MacroTags, LineNumbersByDefault)
{
    EXPECT_EQ("U_H\tu.h\t2\n"
              "MAX_LEN\tu.h\t3\n"
              "SQ\tu.h\t4\n"
              "SPLIT\tu.h\t6\n",
              tagsOf("u.h", Header));
    EXPECT_EQ("LOCAL\tu.c\t2\n"
              "OLD\tu.c\t4\n",
              tagsOf("u.c", Source));
}

TEST(MacroTags, PatternsEndAfterTheName)
{
    Option.locate = LOCATE_PATTERNS;
    EXPECT_EQ("U_H\tu.h\t/^#define U_H\\>/\n"
              "MAX_LEN\tu.h\t/^#define MAX_LEN\\>/\n"
              "SQ\tu.h\t/^  #  define SQ\\>/\n"
              "SPLIT\tu.h\t/^    SPLIT\\>/\n",
              tagsOf("u.h", Header));
    EXPECT_EQ("LOCAL\tu.c\t/^#define LOCAL\\>/\n"
              "OLD\tu.c\t/^#define OLD\\>/\n",
              tagsOf("u.c", Source));
}

TEST(MacroTags, SourceFileMacrosAreFileLocal)
{
    Option.include.statics = 0;
    EXPECT_EQ("", tagsOf("u.c", Source));
    EXPECT_EQ("U_H\tu.h\t2\n"
              "MAX_LEN\tu.h\t3\n"
              "SQ\tu.h\t4\n"
              "SPLIT\tu.h\t6\n",
              tagsOf("u.h", Header));
    resetOptions();
    Option.include.prefix = 1;
    EXPECT_EQ("u.c:LOCAL\tu.c\t2\n"
              "u.c:OLD\tu.c\t4\n",
              tagsOf("u.c", Source));
    EXPECT_EQ("U_H\tu.h\t2\n"
              "MAX_LEN\tu.h\t3\n"
              "SQ\tu.h\t4\n"
              "SPLIT\tu.h\t6\n",
              tagsOf("u.h", Header));
    resetOptions();
    Option.include.macros = 0;
    EXPECT_EQ("", numberedLines(tagsOf("u.h", Header)));
}

// Macros among code: those in a function body and in an #if 0 branch are
// tagged too, whatever the analysis makes of the code around them.
TEST(MacroTags, MacrosAmongCode)
{
    const char *text =
        "static int f(void)\n"
        "{\n"
        "#define IN_BODY 1\n"
        "    return IN_BODY; /* #define NOT_ME */\n"
        "}\n"
        "#if 0\n"
        "#define OFF 1\n"
        "int g(void) { return 0; }\n"
        "#endif\n"
        "char *s = \"#define NOR_ME\";\n";
    EXPECT_EQ("IN_BODY\tm.c\t3\n"
              "OFF\tm.c\t7\n",
              numberedLines(tagsOf("m.c", text)));
}

// A file whose first scan fails is scanned again; its macros are written
// once, by the second scan.
TEST(MacroTags, RescanWritesMacrosOnce)
{
    EXPECT_EQ("A\tr.c\t1\n"
              "B\tr.c\t3\n",
              numberedLines(tagsOf("r.c", "#define A 1\nint x = (\n#define B 2\n")));
}

TEST(MacroTags, BinaryWritesSortedMacroTags)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/u.h", Header);
    writeFile(dir + "/u.c", Source);
    RunResult r = runRivor({ "u.c", "u.h" }, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("LOCAL\tu.c\t2\n"
              "MAX_LEN\tu.h\t3\n"
              "OLD\tu.c\t4\n"
              "SPLIT\tu.h\t6\n"
              "SQ\tu.h\t4\n"
              "U_H\tu.h\t2\n",
              readFile(dir + "/tags"));
}

// Lines are counted as the editors count them, by their line feeds: a
// carriage return alone is a character of its line (though it ends a
// directive, as the compiler reads it), and of CR CR LF the pair ends the
// line.  Found by fuzzing: M was put on line 3 of a file of two lines.
// A tag whose line keeps a CR is located by its number: vim and neovim
// would end its pattern at the CR.
TEST(MacroTags, LinesAreCountedByTheirLineFeeds)
{
    static const struct { const char *note, *text, *tags; } cases[] = {
        { "a lone CR", "int a;\rint b;\n#define M 1\n",
          "a\tx.c\t1\nb\tx.c\t1\nM\tx.c\t2\n" },
        { "a directive after a lone CR", "int a;\r#define M 1\nint b;\n",
          "a\tx.c\t1\nM\tx.c\t1\nb\tx.c\t/^int b;$/\n" },
        { "CR CR LF", "int a;\r\r\nint b;\r\r\n#define M 1\r\r\n",
          "a\tx.c\t1\nb\tx.c\t2\nM\tx.c\t3\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tags, tagsOf("x.c", c.text)) << c.note;
}
