// src/parse/literals_test.cpp: literals among declarations: the analysis
// sees each as its opening quote, so that no identifier is taken for one,
// and a literal's prefix is no name.
#include <gtest/gtest.h>

#include <string>

#include "options/options.h"
#include "support.h"

namespace {

// The tags of text in a C++ source file, all types and file-local ones
// included, as "name:line" in the order written.
std::string tagsIn(const std::string &text)
{
    Option.include = IncludeFlags{ 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0 };
    Option.locate = LOCATE_LINE_NUMBERS;
    std::string lines = tagsOf("t.cpp", text), out;
    for (size_t pos = 0; pos < lines.size();) {
        size_t end = lines.find('\n', pos);
        std::string line = lines.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        if (!out.empty())
            out += ' ';
        out += line.substr(0, tab) + ":" + line.substr(line.rfind('\t') + 1);
    }
    resetOptions();
    return out;
}

TEST(Literals, NoIdentifierIsALiteral)
{
    static const struct { const char *text, *tags; } cases[] = {
        { "struct S { int a; };\nint S;\n", "S:1 S:2" },
        { "struct C { int a; } C;\n", "C:1 C:1" },
        { "typedef struct S S;\n", "S:1" },
        { "int a = 'x', C, b = \"y\", S;\n", "a:1 C:1 b:1 S:1" },
        // The words that can be prefixes are names where no quote follows.
        { "int L, u8 = 1, R;\nint u;\n", "L:1 u8:1 R:1 u:2" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tags, tagsIn(c.text)) << c.text;
}

TEST(Literals, PrefixBelongsToTheLiteral)
{
    static const struct { const char *text, *tags; } cases[] = {
        // The name before the literal stays the last one.
        { "wchar_t w L\"x\";\n", "w:1" },
        { "char c u8'x';\nchar16_t d u'x';\nwchar_t e L'x';\n", "c:1 d:2 e:3" },
        { "const char *s u8\"x\", *t U\"y\";\n", "s:1 t:1" },
        // A raw string ends at its close, not at a quote inside it.
        { "const char *r = R\"x(a\"b; int bad; )x\";\nint after;\n", "r:1 after:2" },
        { "auto r = u8R\"(\n#define NOT 1\n\"\n)\";\nint after;\n", "r:1 after:5" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tags, tagsIn(c.text)) << c.text;
}

TEST(Literals, ExternCStillOpensItsBlock)
{
    static const struct { const char *text, *tags; } cases[] = {
        { "extern \"C\" {\nint f(void) { return 0; }\nstruct s { int a; };\n}\nint after;\n",
          "f:2 s:3 after:5" },
        { "extern \"C\" int g(void);\nint after;\n", "g:1 after:2" },
        { "extern \"C++\" {\nint f(void) { return 0; }\n}\n", "f:2" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tags, tagsIn(c.text)) << c.text;
}

}  // namespace
