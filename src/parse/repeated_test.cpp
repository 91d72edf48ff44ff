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
        // Lines that hold no tag, which a pattern would find all the same.
        { "an external declaration", "extern\nint v;\nint v;\n", "v\tt.c\t3\n",
          "v\tt.c\t/^int v;$/\n" },
        { "a skipped branch", "#if 0\nint w;\n#endif\nint w;\n", "w\tt.c\t4\n",
          "w\tt.c\t/^int w;$/\n" },
        { "the branch after a statement left open",
          "#ifdef X\nstatic int f(int x)\n#else\nstatic int g(int x)\n#endif\n{ return x; }\n"
          "static int g(int x)\n{ return 1; }\n",
          "f\tt.c\t/^static int f(int x)$/\ng\tt.c\t7\n",
          "f\tt.c\t/^static int f(int x)$/\ng\tt.c\t/^static int g(int x)$/\n" },
        { "a block comment", "/*\nint u = 1;\n */\nint u = 1;\n", "u\tt.c\t4\n",
          "u\tt.c\t/^int u = 1;$/\n" },
        // A comment's decoration, its own first line and blank lines are
        // not noted.
        { "comment lines no tag reads like", "int y; /*\n * int y;\n*/\n", "y\tt.c\t/^int y; \\/*$/\n",
          "y\tt.c\t/^int y; \\/*$/\n" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.tags, tagsOf("t.c", c.text)) << c.what;
        Option.locate = LOCATE_PATTERNS;
        EXPECT_EQ(c.withPatterns, tagsOf("t.c", c.text)) << c.what << ", with -N";
        resetOptions();
    }
    // A static prototype in a header is no tag.
    EXPECT_EQ("f\tt.h\t3\n", tagsOf("t.h", "static inline int f(int a,\n\tint b);\n"
                                             "static inline int f(int a,\n\tint b)\n{\n}\n"));
}

}  // namespace
