// src/parse/repeated_test.cpp: tags whose source line stands, byte for
// byte, on an earlier line too: the analysis notes the line of every
// declaration, those the filters drop included, and such a tag gets its
// line number in the default mode.
#include <gtest/gtest.h>

#include <string>

#include "options/options.h"
#include "support.h"

namespace {

TEST(RepeatedLines, LaterLineGetsItsNumber)
{
    static const struct { const char *what, *text, *tags, *withPatterns; } cases[] = {
        { "a static prototype before the definition, not written itself",
          "static void f(int a,\n\tint b);\nstatic void f(int a,\n\tint b)\n{\n}\n",
          "f\tt.c\t3\n", "f\tt.c\t/^static void f(int a,$/\n" },
        { "the same declaration in both branches of a conditional",
          "#ifdef A\nint x;\n#else\nint x;\n#endif\n",
          "x\tt.c\t/^int x;$/\nx\tt.c\t4\n", "x\tt.c\t/^int x;$/\nx\tt.c\t/^int x;$/\n" },
        { "two tags of one line", "int a, b;\n",
          "a\tt.c\t/^int a, b;$/\nb\tt.c\t/^int a, b;$/\n",
          "a\tt.c\t/^int a, b;$/\nb\tt.c\t/^int a, b;$/\n" },
        // The type tag is decided after the enumerated values of its body,
        // one of them on its own line.
        { "a type tag noted after the lines of its body", "struct s { enum { A,\n\tB } e; };\n",
          "A\tt.c\t/^struct s { enum { A,$/\nB\tt.c\t/^\tB } e; };$/\ns\tt.c\t/^struct s { enum { A,$/\n",
          "A\tt.c\t/^struct s { enum { A,$/\nB\tt.c\t/^\tB } e; };$/\ns\tt.c\t/^struct s { enum { A,$/\n" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.tags, tagsOf("t.c", c.text)) << c.what;
        Option.locate = LOCATE_PATTERNS;
        EXPECT_EQ(c.withPatterns, tagsOf("t.c", c.text)) << c.what << ", with -N";
        resetOptions();
    }
}

}  // namespace
