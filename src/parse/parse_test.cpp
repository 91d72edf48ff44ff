// src/parse/parse_test.cpp: snippets of C and C++ against the tags the
// analysis decides on, in a source file and in a header.
#include <gtest/gtest.h>

#include <string>

#include "options/options.h"
#include "output/output.h"
#include "support.h"

TEST(CreateTags, DecidesTypeAndScope)
{
    static const struct { const char *text, *inSource, *inHeader; } cases[] = {
        // Function definitions and prototypes.
        { "static int count(int n) { return n; }", "f:count*", "f:count*" },
        { "int count(int n) { return n; }", "f:count", "f:count" },
        { "extern int f(void) { return 0; }", "f:f", "f:f" },
        { "int count(int n);", "p:count*", "p:count" },
        { "static int count(int n);", "p:count*", "" },
        { "extern int count(int n);", "p:count*", "p:count" },
        { "char *copy(dst, src) char *dst, *src; { return dst; }", "f:copy", "f:copy" },
        { "int f(a, b) int a; char *b; { }", "f:f", "f:f" },
        { "int foo PROTO((int a));", "p:foo*", "p:foo" },
        { "int (name)(void);", "p:name*", "p:name" },  // parenthesised name
        // Variables.
        { "static char buffer[256];", "v:buffer*", "v:buffer*" },
        { "int a, b = 2;", "v:a v:b", "v:a v:b" },
        { "extern int ev;", "", "" },
        { "int a[] = { 1, 2 }, b;", "v:a v:b", "v:a v:b" },
        { "int (*handler)(int);", "v:handler", "v:handler" },
        { "char* p;", "v:p", "v:p" },
        { "int S;", "v:S", "v:S" },  // S is a name like any other
        // Type tags, typedefs, enumerated values.
        { "typedef struct node { struct node *next; int value; } Node;",
          "g:node* t:Node*", "g:node t:Node" },
        { "enum color { RED, GREEN = 2, BLUE };",
          "e:RED* e:GREEN* e:BLUE* g:color*", "e:RED e:GREEN e:BLUE g:color" },
        { "typedef int (*handler_t)(int);", "t:handler_t*", "t:handler_t" },
        { "typedef int fn(int);", "t:fn*", "t:fn" },  // a function type
        { "struct node;", "", "" },
        { "struct node *head; struct node tail; enum color c;",
          "v:head v:tail v:c", "v:head v:tail v:c" },
        { "struct { int a; } s;", "v:s", "v:s" },
        { "typedef enum { A, B } kind_t;", "e:A* e:B* t:kind_t*", "e:A e:B t:kind_t" },
        { "enum { A = 1, B = 2 } x = 3, y;", "e:A* e:B* v:x v:y", "e:A e:B v:x v:y" },
        { "static struct { int a; } s1, *s2;", "v:s1* v:s2*", "v:s1* v:s2*" },
        // C++ and linkage blocks.
        { "class Stack : public Base { public: void push(int v); "
          "int size() { return n; } private: int n; };",
          "f:size g:Stack* p:push*", "f:size g:Stack p:push" },
        { "struct A : B { int x; };", "g:A*", "g:A" },  // a struct's bases go too
        { "class A : public B { int x; };", "g:A*", "g:A" },
        { "extern \"C\" { int api(void); int counter; }", "p:api*", "p:api" },
        { "extern \"C\" int f(void);", "p:f*", "p:f" },
        { "private: int f(void); public: int g(void);", "p:f* p:g*", "p:g" },
        { "struct s { int m; int get() { return m; } };", "f:get g:s*", "f:get g:s" },
        // Unfinished input.
        { "struct s { int a;", "g:s*", "g:s" },
        { "int unfinished", "", "" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.inSource, summary("x.c", c.text)) << c.text;
        EXPECT_EQ(c.inHeader, summary("x.h", c.text)) << c.text;
    }
}

TEST(CreateTags, WritesMembersBeforeTheirTypeAndTheEnumTagBeforeItsValues)
{
    Option.include.prototypes = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ("push\tx.h\t2\nsize\tx.h\t3\nStack\tx.h\t1\n",
              tagsOf("x.h", "class Stack {\n public: void push(int v);\n"
                            " int size() { return n; }\n};\n"));
    EXPECT_EQ("color\tx.h\t1\nRED\tx.h\t2\n",
              tagsOf("x.h", "enum color {\n RED\n};\n"));
}

TEST(CreateTags, PositionIsTheNamesLine)
{
    EXPECT_EQ("count\tx.c\t/^count(int n)$/\n",
              tagsOf("x.c", "static int\ncount(int n)\n{\n}\n"));
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ("v\tx.c\t3\n", tagsOf("x.c", "/* a\n comment */ int\nv;\n"));
    // A page break counts no line of its own: the editor numbers lines by
    // their line feeds.
    EXPECT_EQ("M\tx.c\t2\nv\tx.c\t3\n", tagsOf("x.c", "\f\n#define M 1\nint v;\f\n"));
}

// Some words are looked past before they are decided on ("template" for
// its '<', a reserved word for what follows it), and the character that
// ends a word may stand for a comment: the look ahead may cross a line
// end, and the name keeps the line it stands on.
TEST(CreateTags, LookAheadKeepsTheNamesLine)
{
    static const struct {
        const char *note;
        std::string text, tags;
    } cases[] = {
        { "template as a C name", "template\n;", "template\tx.h\t1\n" },
        { "reserved word after a name", "U _H\n@;", "_H\tx.h\t1\n" },
        { "reserved word before '='", "int x _Y\n= 1;", "x\tx.h\t1\n" },
        { "operator and its symbol", "x operator\n+(int);", "operator+\tx.h\t1\n" },
        // The character after the name stands for a comment over lines.
        { "comment after the name", "int c/*\n*/;", "c\tx.h\t1\n" },
        { "line comment continued", "int c// a\\\n b\n;", "c\tx.h\t1\n" },
        // Found by fuzzing: a literal right after the name, over lines by
        // an escaped line end.
        { "literal after the name", "n\"\\\\\n\n\n;", "n\tx.h\t1\n" },
        { "literal continued", "int n\"a\\\n b\";", "n\tx.h\t1\n" },
    };
    for (const auto &c : cases) {
        Option.include.prototypes = 1;
        Option.locate = LOCATE_LINE_NUMBERS;
        EXPECT_EQ(c.tags, tagsOf("x.h", c.text)) << c.note;
    }
}

// Found by fuzzing: a '#' inside a line followed by a name and a group
// left the name without a position, on line 0.
TEST(CreateTags, NameAfterAHashInsideALineIsOnItsLine)
{
    Option.include.prototypes = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ("z\tmin.h\t1\n_L\tmin.h\t1\n", tagsOf("min.h", "z#_L,(());"));
}

// Found by fuzzing: a name before a backslash line end was given the line
// it joins, whose pattern holds no name.
TEST(CreateTags, NameBeforeASplicedLineEndIsOnItsLine)
{
    EXPECT_EQ("t\tmin.h\t/^t\\\\$/\n", tagsOf("min.h", "sd\nt\\\n\n,"));
    // A name cut by a splice is on the line where it starts; its pattern
    // would hold only a part of it, and the same part may stand earlier.
    EXPECT_EQ("fallback\tmin.h\t4\n", tagsOf("min.h", "/*\nint fal\\\n*/\nint fal\\\nlback;"));
}

// Found by fuzzing: a virt-specifier word as a name after a class head
// in a group, on line 0.
TEST(CreateTags, FinalAsANameAfterAClassHeadIsOnItsLine)
{
    Option.include.prototypes = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ("final\tmin.h\t1\n", tagsOf("min.h", "(*class w\xff" "final(),final;"));
}

TEST(CreateTags, IgnoredTokensVanish)
{
    static char exportWord[] = "EXPORT";
    static char *list[] = { exportWord };
    Option.ignore.list = list;
    Option.ignore.count = 1;
    Option.include.prototypes = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ("foo\tx.h\t1\n", tagsOf("x.h", "int EXPORT foo(void);\n"));
    Option.ignore.list = NULL;
    Option.ignore.count = 0;
}

TEST(CreateTags, LongWordIsCutAndItsRestIsDropped)
{
    Option.locate = LOCATE_LINE_NUMBERS;
    std::string a(255, 'a'), b(45, 'b');
    // "int aaa...abbb...b;": the name is cut at 255 letters, and the rest
    // is no name of its own, which would stand nowhere in the file.
    EXPECT_EQ(a + "\tx.c\t1\n", tagsOf("x.c", "int " + a + b + ";\n"));
}

TEST(CreateTags, FailedScanIsReplacedByTheRescan)
{
    Option.locate = LOCATE_LINE_NUMBERS;
    // The stray '}' fails the first scan; the rescan reads the #if 0 branch
    // too, and only its tags remain: no line of the first scan is doubled.
    EXPECT_EQ("hidden\tx.c\t2\nx\tx.c\t4\n",
              tagsOf("x.c", "#if 0\nint hidden;\n#endif\nint x;\n}\nint after;\n"));
    // An initializer open at the end fails both scans.
    EXPECT_EQ("", tagsOf("x.c", "int x = 5"));
    // So many lines before the failure that the driver has passed them to
    // the output already: they are cut off it again, and not counted.
    std::string text, lines;
    for (int i = 1; i <= 100000; i++) {
        text += "int v" + std::to_string(i) + ";\n";
        lines += "v" + std::to_string(i) + "\tx.c\t" + std::to_string(i) + "\n";
    }
    EXPECT_TRUE(lines == tagsOf("x.c", text + "}\n")) << "lines doubled or lost";
}

TEST(CreateTags, RetryRecoversFromBracesSplitByConditionals)
{
    Option.locate = LOCATE_LINE_NUMBERS;
    // Both branches open a brace, so the first scan (which reads both)
    // runs to the end inside the body and fails; the rescan stops the body
    // at the '}' in the first column.
    const char *text = "int f(int a)\n{\n#ifdef X\n if (a) {\n#else\n if (!a) {\n#endif\n"
                       " }\n}\nint g(void) { return 0; }\n";
    EXPECT_EQ("f\tx.c\t1\ng\tx.c\t10\n", tagsOf("x.c", text));
}

TEST(CreateTags, DeepNestingDoesNotExhaustTheStack)
{
    Option.locate = LOCATE_LINE_NUMBERS;
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += "struct a {\n";
    text += "int inner(void) { return 0; }\n";
    for (int i = 0; i < 100000; i++)
        text += "};\n";
    std::string tags = tagsOf("x.h", text);
    // Bodies beyond the limit are skipped as plain blocks; the tags of the
    // outer levels still come out.
    EXPECT_NE(std::string::npos, tags.find("a\tx.h\t1\n"));
    EXPECT_NE(std::string::npos, tags.find("a\tx.h\t1001\n"));
    EXPECT_EQ(std::string::npos, tags.find("a\tx.h\t1002\n"));
    EXPECT_EQ(std::string::npos, tags.find("inner"));
}
