// tests/refs_test.cpp: --refs end to end: which occurrences of a name are
// code, the role and function of each line, locals, qualified names, the
// -x form, the order and status of a run, and the usage errors.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

// The lines of rivor --refs=NAME (and extra options) on one file.
static RunResult refsOf(const std::string &file, const std::string &text, const std::string &name,
                        const std::vector<std::string> &extra = {})
{
    std::string dir = makeTempDir();
    writeFile(dir + "/" + file, text);
    std::vector<std::string> args = { "--refs=" + name };
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    return runRivor(args, dir);
}

TEST(Refs, OnlyCodeIsAnOccurrence)
{
    static const struct {
        const char *text, *name, *out;
    } cases[] = {
        { "/* f */ int g(void) { return f(1); } // f\n", "f",
          "t.c:1:30: call in g: /* f */ int g(void) { return f(1); } // f\n" },
        { "char *s = \"f\"; char c = 'f'; int f;\n", "f",
          "t.c:1:34: def: char *s = \"f\"; char c = 'f'; int f;\n" },
        // A raw string holds no code, its quotes and parentheses included.
        { "const char *r = R\"x(f \" ) f)x\"; int h = f;\n", "f",
          "t.c:1:41: use: const char *r = R\"x(f \" ) f)x\"; int h = f;\n" },
        // A raw string's delimiter holds no blank: "R\" (" opens an
        // ordinary literal, which ends at the line end.
        { "char *r = R\" (x;\n#define f\nconst char *q = R\"a b(f)a b\";\nint g = f;\n", "f",
          "t.c:2:9: def: #define f\nt.c:4:9: use: int g = f;\n" },
        { "#include \"f.h\"\n#include <f.h>\nint x = f;\n", "f", "t.c:3:9: use: int x = f;\n" },
        // A name after the '.' of a number is a piece of the number, as
        // the compiler reads it ("8.f" is one preprocessing number).
        { "float a = 8.f, b = 0x1.fp3, c = x.f;\n", "f", "t.c:1:35: member: float a = 8.f, b = 0x1.fp3, c = x.f;\n" },
        // The branch a tag run skips is skipped; the #else one is read.
        { "#if 0\nint f;\n#else\nint f;\n#endif\n", "f", "t.c:4:5: def: int f;\n" },
        // A macro defined in a skipped branch is tagged all the same: its
        // name is a def, its body and the rest of the branch no code.
        { "#if 0\n#define f 1\nint g = f;\n#endif\nint h = f;\n", "f",
          "t.c:2:9: def: #define f 1\nt.c:5:9: use: int h = f;\n" },
        // Its name cut by a splice as well: the tag stands on the line of
        // the name's end.
        { "#if 0\n#define F\\\noo 1\n#endif\nint g = Foo;\n", "Foo",
          "t.c:2:9: def: #define F\\\nt.c:5:9: use: int g = Foo;\n" },
        // A '/' or a '#' before the name is no blank: "#define/f" defines no f, in
        // a skipped branch or not, and "#/if 0" opens no branch.
        { "#define/f 1\n#if 0\n#define/f 2\n#endif\n#/if 0\nint g = f;\n", "f",
          "t.c:1:9: use: #define/f 1\nt.c:6:9: use: int g = f;\n" },
        { "#define#f 1\n#if 0\n#define#f 2\n#endif\nint g = f;\n", "f",
          "t.c:1:9: use: #define#f 1\nt.c:5:9: use: int g = f;\n" },
        // A "/*" in a literal or a line comment of a directive opens no
        // comment, in a skipped branch neither.
        { "#define X 1 // /* x\nint f;\n#if 0\n#define O \"/*\"\n#define f 2\n#endif\nint g = f;\n",
          "f", "t.c:2:5: def: int f;\nt.c:5:9: def: #define f 2\nt.c:7:9: use: int g = f;\n" },
        // A '#' more before the directive's word is passed over.
        { "# # if 0\nint f;\n#endif\n#if 0\n##define f 1\n#endif\n", "f",
          "t.c:5:10: def: ##define f 1\n" },
        // "#if" at a line end has no condition 0 on the next line.
        { "int f;\n#if\n0\nint g = f;\n#endif\n", "f",
          "t.c:1:5: def: int f;\nt.c:4:9: use: int g = f;\n" },
        // Every branch but an #if 0 one is code, in a function body and
        // the versions of a declaration split over branches, of which the
        // scan tags one.
        { "int b(void)\n{\n#if A\n  f(1);\n#else\n  f(2);\n#endif\n}\n", "f",
          "t.c:4:3: call in b: f(1);\nt.c:6:3: call in b: f(2);\n" },
        { "#ifdef X\nint f(int a)\n#else\nint f(long a)\n#endif\n{ return 0; }\n", "f",
          "t.c:2:5: def: int f(int a)\nt.c:4:5: call in f: int f(long a)\n" },
        // A macro's body is code; its name a definition.
        { "#define f(x) (x)\n#define G(y) f(y) + g\n", "f",
          "t.c:1:9: def: #define f(x) (x)\nt.c:2:14: call: #define G(y) f(y) + g\n" },
        // A macro's name is one whatever follows it, a quote too.
        { "#define R\"x\"\nint a = R;\n", "R", "t.c:1:9: def: #define R\"x\"\nt.c:2:9: use: int a = R;\n" },
        { "#ifdef f\n#undef f\n#endif\n", "f", "t.c:1:8: use: #ifdef f\nt.c:2:8: use: #undef f\n" },
        { "#error f is gone\nint y = f;\n", "f", "t.c:2:9: use: int y = f;\n" },
        // A name that is a prefix of another, or ends one, is not it.
        { "int ff, f_, _f, f;\n", "f", "t.c:1:17: def: int ff, f_, _f, f;\n" },
        // Cut by a backslash-newline: at the line where it starts.
        { "int a = f\\\nb;\nint c = fb;\n", "fb",
          "t.c:1:9: use: int a = f\\\nt.c:3:9: use: int c = fb;\n" },
        // Two names asked for at one cut name: both at its start.
        { "int x = A::no\\\ndd;\n", "nodd,A::nodd",
          "t.c:1:12: use: int x = A::no\\\nt.c:1:12: use: int x = A::no\\\n" },
        { "int x = 1'000 + f;\n", "f", "t.c:1:17: use: int x = 1'000 + f;\n" },
        { "wchar_t *w = L\"f\"; int z = u8'f' + f;\n", "f",
          "t.c:1:36: use: wchar_t *w = L\"f\"; int z = u8'f' + f;\n" },
        // '$' and the bytes of UTF-8 letters are bytes of a name, on a
        // directive line as in code.
        { "#define G(x) $f + \xc3\xa9" "f + f$ + f\nint h = $f + \xc3\xa9" "f + f;\n", "f",
          "t.c:1:30: use: #define G(x) $f + \xc3\xa9" "f + f$ + f\n"
          "t.c:2:20: use: int h = $f + \xc3\xa9" "f + f;\n" },
        { "#define \xc3\xa9" "f(f) f\n", "f", "" },
        // A lone carriage return, a vertical tab and a form feed end a
        // line as the scan reads it: a comment, a literal or a directive
        // ends there, and a backslash before one is a splice.
        { "int a = 1; // c\rint f;\n", "f", "t.c:1:21: def: int a = 1; // c\rint f;\n" },
        { "char *s = \"x\fint f;\n", "f", "t.c:1:18: use: char *s = \"x\fint f;\n" },
        { "#define A 1\fint f;\n", "f", "t.c:1:17: def: #define A 1\fint f;\n" },
        { "int f\\\roo;\nint g = f\\\voo;\n", "foo",
          "t.c:1:5: def: int f\\\roo;\nt.c:2:9: use: int g = f\\\voo;\n" },
        { "int f\\\roo;\nint g = f\\\voo;\n", "f", "" },
    };
    for (const auto &c : cases) {
        RunResult r = refsOf("t.c", c.text, c.name);
        EXPECT_EQ(c.out, r.out) << c.text;
        EXPECT_EQ(c.out[0] != '\0' ? 0 : 1, r.status) << c.text;
    }
}

TEST(Refs, ANameAskedForTwiceIsPrintedOnce)
{
    static const char text[] = "int f;\nint g = f;\n";
    static const char out[] = "t.c:1:5: def: int f;\nt.c:2:9: use: int g = f;\n";
    EXPECT_EQ(out, refsOf("t.c", text, "f,f").out);
    EXPECT_EQ(out, refsOf("t.c", text, "::f", { "--refs=f" }).out);
    std::string dir = makeTempDir();
    writeFile(dir + "/t.c", text);
    EXPECT_EQ(out, runRivor({ "--refs=f", "t.c" }, dir, { "RIVOR=--refs=f" }).out);
}

TEST(Refs, ANulPastTheFirstBytesIsAByteOfItsCommentOrLiteral)
{
    // Past the bytes that tell a binary file a NUL may stand in a source.
    static const char tail[] = "/* \0 */ int f;\nchar *s = R\"x(\0)x\"; int g = f;\n";
    std::string text = std::string(5000, '\n') + std::string(tail, sizeof tail - 1);
    EXPECT_EQ("t.c:5001:13: def: /* \n"
              "t.c:5002:29: use: char *s = R\"x(\n",
              refsOf("t.c", text, "f").out);
}

TEST(Refs, NamesThatStartLikeOperatorAreNoOperators)
{
    static const char text[] = "struct myoperator { static int f; };\n"
                               "int operators(void) { return myoperator::f; }\n"
                               "int z = operators();\n";
    EXPECT_EQ("t.cc:2:5: def: int operators(void) { return myoperator::f; }\n"
              "t.cc:3:9: call: int z = operators();\n",
              refsOf("t.cc", text, "operators").out);
    EXPECT_EQ("t.cc:1:32: def: struct myoperator { static int f; };\n"
              "t.cc:2:42: use in operators: int operators(void) { return myoperator::f; }\n",
              refsOf("t.cc", text, "myoperator::f").out);
}

TEST(Refs, RolesAndFunctions)
{
    static const char text[] =
        "struct s { int n; void (*cb)(int); };\n"   // 1
        "extern int n;\n"                           // 2
        "int n;\n"                                  // 3
        "static void n2(void);\n"                   // 4
        "int use(struct s *p, struct s v)\n"        // 5
        "{\n"                                       // 6
        "    p->n = v.n + n;\n"                     // 7
        "    p->cb(n);\n"                           // 8
        "    (*p->cb)(n);\n"                        // 9
        "    return sizeof n;\n"                    // 10
        "}\n"                                       // 11
        "int after = n;\n";                         // 12
    static const char out[] =
        "t.c:1:16: def: struct s { int n; void (*cb)(int); };\n"
        "t.c:2:12: decl: extern int n;\n"
        "t.c:3:5: def: int n;\n"
        "t.c:7:8: member in use: p->n = v.n + n;\n"
        "t.c:7:14: member in use: p->n = v.n + n;\n"
        "t.c:7:18: use in use: p->n = v.n + n;\n"
        "t.c:8:11: use in use: p->cb(n);\n"
        "t.c:9:14: use in use: (*p->cb)(n);\n"
        "t.c:10:19: use in use: return sizeof n;\n"
        "t.c:12:13: use: int after = n;\n";
    EXPECT_EQ(out, refsOf("t.c", text, "n").out);
    static const char calls[] =
        "t.c:1:26: def: struct s { int n; void (*cb)(int); };\n"  // a member is a definition
        "t.c:8:8: call in use: p->cb(n);\n"
        "t.c:9:10: member in use: (*p->cb)(n);\n";
    EXPECT_EQ(calls, refsOf("t.c", text, "cb").out);
}

TEST(Refs, CrLfAndCxx)
{
    static const char text[] =
        "namespace ns {\r\n"
        "class Table {\r\n"
        "public:\r\n"
        "    void put(int key);\r\n"
        "};\r\n"
        "void Table::put(int key) { put(key - 1); }\r\n"
        "}\r\n"
        "void g(ns::Table &t) { t.put(1); ns::Table::put(2); }\r\n";
    EXPECT_EQ("t.cc:4:10: decl: void put(int key);\n"
              "t.cc:6:13: def: void Table::put(int key) { put(key - 1); }\n"
              "t.cc:6:28: call in put: void Table::put(int key) { put(key - 1); }\n"
              "t.cc:8:26: call in g: void g(ns::Table &t) { t.put(1); ns::Table::put(2); }\n"
              "t.cc:8:45: call in g: void g(ns::Table &t) { t.put(1); ns::Table::put(2); }\n",
              refsOf("t.cc", text, "put").out);
    // -X names the function as its scope field does.
    EXPECT_NE(std::string::npos,
              refsOf("t.cc", text, "put", { "-X" })
                  .out.find("t.cc:6:28: call in ns::Table::put: void Table::put(int key) { put(key - 1); }\n"));
    // With a qualifier: the uses written with it, and what is defined in
    // a scope that ends in it.
    EXPECT_EQ("t.cc:4:10: decl: void put(int key);\n"
              "t.cc:6:13: def: void Table::put(int key) { put(key - 1); }\n"
              "t.cc:8:45: call in g: void g(ns::Table &t) { t.put(1); ns::Table::put(2); }\n",
              refsOf("t.cc", text, "Table::put").out);
    EXPECT_EQ("", refsOf("t.cc", text, "Other::put").out);
    // A destructor's tag is named "~A" (-X or not): its lines are defs and
    // decls of A and of ~A alike with -X and without, and only the
    // function's name differs.  Found by fuzzing: with -X they were calls
    // and uses of A, and without it no def of ~A.
    static const char dtor[] = "struct A { ~A(); };\nA::~A() {}\n";
    for (const char *names : { "A", "~A", "A,~A" }) {
        std::string plain = refsOf("d.cc", dtor, names).out;
        std::string extended = refsOf("d.cc", dtor, names, { "-X" }).out;
        for (size_t at; (at = plain.find(" in ~A:")) != std::string::npos;)
            plain.replace(at, 7, " in A::~A:");
        EXPECT_EQ(plain, extended) << names;
    }
    EXPECT_EQ("d.cc:1:13: decl: struct A { ~A(); };\n"
              "d.cc:2:5: def in ~A: A::~A() {}\n",
              refsOf("d.cc", dtor, "~A").out);
}

TEST(Refs, LocalsAreNotTheName)
{
    static const char text[] =
        "int size;\n"                               // 1
        "int f(int size);\n"                        // 2
        "int g(int size, char *p)\n"                // 3
        "{\n"                                       // 4
        "    return size + p[size];\n"              // 5
        "}\n"                                       // 6
        "int h(void)\n"                             // 7
        "{\n"                                       // 8
        "    {\n"                                   // 9
        "        int a = 0, size = 2;\n"            // 10
        "        a += size;\n"                      // 11
        "    }\n"                                   // 12
        "    for (int i = 0; i < size; i++)\n"      // 13
        "        ;\n"                               // 14
        "    return size;\n"                        // 15
        "}\n"                                       // 16
        "#define M(size) ((size) + 1)\n";           // 17
    EXPECT_EQ("t.c:1:5: def: int size;\n"
              "t.c:13:25: use in h: for (int i = 0; i < size; i++)\n"
              "t.c:15:12: use in h: return size;\n",
              refsOf("t.c", text, "size").out);
    RunResult all = refsOf("t.c", text, "size", { "--locals" });
    EXPECT_NE(std::string::npos, all.out.find("t.c:2:11: local: int f(int size);\n"));
    EXPECT_NE(std::string::npos, all.out.find("t.c:5:12: local in g: return size + p[size];\n"));
    EXPECT_NE(std::string::npos, all.out.find("t.c:11:14: local in h: a += size;\n"));
    EXPECT_NE(std::string::npos, all.out.find("t.c:17:11: local: #define M(size) ((size) + 1)\n"));
    EXPECT_NE(std::string::npos, all.out.find("t.c:15:12: use in h: return size;\n"));
}

TEST(Refs, ConstructorInitializersNameMembers)
{
    // "n(n)": the member, then the parameter that hides it.
    static const char text[] = "struct A {\n  int n;\n  A(int n) : n(n) {}\n};\n";
    EXPECT_EQ("t.cc:2:7: def: int n;\n"
              "t.cc:3:14: member in A: A(int n) : n(n) {}\n",
              refsOf("t.cc", text, "n").out);
}

TEST(Refs, TemplateParametersAndBindingsAreLocals)
{
    static const char text[] =
        "int k;\n"
        "template <size_t k, typename T = foo<k>>\n"
        "struct A { int a[k]; };\n"
        "int g = k;\n"
        "void f() { auto &[k, b] = p; use(k); }\n"
        "int z = k;\n";
    EXPECT_EQ("t.cc:1:5: def: int k;\nt.cc:4:9: use: int g = k;\nt.cc:6:9: use: int z = k;\n",
              refsOf("t.cc", text, "k").out);
}

TEST(Refs, DeclarationsInBlocks)
{
    static const struct {
        const char *text, *out;
    } cases[] = {
        // An object made by its constructor is a local.
        { "int x;\nvoid f() {\n  T x(42);\n  g(x);\n}\n", "t.cc:1:5: def: int x;\n" },
        // A call after "else" declares nothing.
        { "int x;\nvoid f() {\n  if (a) g(x); else h(x);\n}\n",
          "t.cc:1:5: def: int x;\nt.cc:3:12: use in f: if (a) g(x); else h(x);\n"
          "t.cc:3:23: use in f: if (a) g(x); else h(x);\n" },
        // A lambda's parameter is a local of its body only; an index
        // before a call declares nothing.
        { "int x;\nvoid f() {\n  auto g = [&](int x) { return x; };\n  a[x](1);\n}\n",
          "t.cc:1:5: def: int x;\nt.cc:4:5: use in f: a[x](1);\n" },
        { "int x;\nvoid f() {\n  std::unique_ptr<int> x(new int(1));\n  g(x);\n}\n",
          "t.cc:1:5: def: int x;\n" },
        // The members of a type defined in a block are no locals.
        { "int x;\nTEST(a, b) {\n  struct S { int x; } s;\n}\n",
          "t.cc:1:5: def: int x;\nt.cc:3:18: use: struct S { int x; } s;\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, refsOf("t.cc", c.text, "x").out) << c.text;
}

TEST(Refs, XrefForm)
{
    RunResult r = refsOf("t.c", "int f;\nint g(void)\n{\n    return   f;\n}\n", "f", { "-x" });
    EXPECT_EQ("f                    def       1  t.c            -                    int f;\n"
              "f                    use       4  t.c            g                    return f;\n",
              r.out);
}

TEST(Refs, ManyFilesInOrderOnAnyCpuCount)
{
    std::string dir = makeTempDir();
    std::string expected;
    std::vector<std::string> args = { "--refs=v,w" };
    for (int i = 0; i < 40; i++) {
        std::string name = "f" + std::to_string(100 + i) + ".c";
        writeFile(dir + "/" + name, "int v;\n" + std::string(i * 200, '\n') + "int x = w + v;\n");
        expected += name + ":1:5: def: int v;\n";
        std::string at = name + ":" + std::to_string(i * 200 + 2);
        expected += at + ":9: use: int x = w + v;\n" + at + ":13: use: int x = w + v;\n";
        args.push_back(name);
    }
    EXPECT_EQ(expected, runRivor(args, dir).out);
    // One CPU: the one worker writes as it goes.
    ChildCommand one;
    one.argv = { "/usr/bin/taskset", "-c", "0", RIVOR_BINARY };
    one.argv.insert(one.argv.end(), args.begin(), args.end());
    one.cwd = dir;
    one.env = { "RIVOR" };
    EXPECT_EQ(expected, runChild(one).out);
    std::vector<std::string> walk = { "-r", "--refs", "v", "--refs=w", "." };
    std::string walked = runRivor(walk, dir).out, unprefixed;
    for (size_t at = 0; at < walked.size();) {
        size_t end = walked.find('\n', at) + 1;
        EXPECT_EQ("./", walked.substr(at, 2));
        unprefixed += walked.substr(at + 2, end - at - 2);
        at = end;
    }
    EXPECT_EQ(expected, unprefixed);
}

TEST(Refs, StatusAndUsageErrors)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    writeFile(dir + "/bin.c", std::string("int a;\0\0", 8));
    writeFile(dir + "/tags", "");
    static const struct {
        std::vector<std::string> args;
        int status;
        const char *err;  // what standard error ends with, or null
    } cases[] = {
        { { "--refs=a", "a.c" }, 0, nullptr },
        { { "--refs=b", "a.c" }, 1, nullptr },
        { { "--refs=a", "a.c", "missing.c" }, 2, nullptr },
        { { "--refs=a", "bin.c" }, 2, nullptr },
        { { "--refs=a", "-f", "x", "a.c" }, 2, "Error: --refs: cannot be used with -f\n\n" },
        { { "-u", "--refs=a", "a.c" }, 2, "Error: --refs: cannot be used with -u\n\n" },
        { { "--refs=a", "-a", "a.c" }, 2, "Error: --refs: cannot be used with -a\n\n" },
        { { "--refs=a", "--update", "a.c" }, 2, "Error: --refs: cannot be used with --update\n\n" },
        { { "-u", "a.c" }, 0, nullptr },  // -u alone is a tag run's
        { { "--refs=a", "a.c" }, 0, nullptr },
        { { "--refs=a-b", "a.c" }, 2,
          "Error: --refs: Not an identifier, operator or qualified name: 'a-b'\n\n" },
        { { "--refs=a,,b", "a.c" }, 2,
          "Error: --refs: Not an identifier, operator or qualified name: ''\n\n" },
        { { "--refs=1a", "a.c" }, 2, nullptr },
        { { "--refs=A::", "a.c" }, 2, nullptr },
        { { "-q", "--refs=a", "a.c" }, 2, nullptr },  // a fault before it, too
        { { "--refs=operator+=,A::operator new[],~A,::a", "a.c" }, 0, nullptr },
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir);
        std::string line;
        for (const auto &a : c.args)
            line += a + " ";
        EXPECT_EQ(c.status, r.status) << line << r.err;
        if (c.err != nullptr) {
            EXPECT_EQ(c.err, r.err.substr(r.err.size() - std::min(r.err.size(), strlen(c.err))))
                << line;
        }
    }
    EXPECT_EQ(1, runRivor({ "-q", "a.c" }, dir).status);  // a tag run's usage error stays 1
    // RIVOR may hold -u for every tag run: only the command line conflicts.
    EXPECT_EQ(0, runRivor({ "--refs=a", "a.c" }, dir, { "RIVOR=-u" }).status);
}
