// tests/name_runs_test.cpp: the order of the lines of one name in a sorted
// tag file, end to end: the definition a reader most likely means comes
// first (types, then functions, then variables, members and enumerated
// values, then macros, then prototypes), with and without -X and with -a,
// while the names themselves stay in byte order and repeated lines are
// still dropped.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

static std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

static std::string nameOf(const std::string &line)
{
    return line.substr(0, line.find('\t'));
}

// A line without the fields of an extended line: file and address.
static std::string placeOf(const std::string &line)
{
    std::string rest = line.substr(line.find('\t') + 1);
    size_t fields = rest.find(";\"\t");
    return fields == std::string::npos ? rest : rest.substr(0, fields);
}

// The places of the lines of one name, in the order of the tag file.
static std::vector<std::string> runOf(const std::string &tags, const std::string &name)
{
    std::vector<std::string> places;
    for (const std::string &line : linesOf(tags))
        if (nameOf(line) == name)
            places.push_back(placeOf(line));
    return places;
}

struct Source {
    const char *name, *text;
};

TEST(NameRuns, TheDefinitionMeantComesFirst)
{
    static const struct {
        std::vector<Source> files;
        const char *options;  // besides the sources and -f tags
        const char *name;
        std::vector<const char *> order;  // file TAB address, in order
        // With -X, where a constructor is named Class::Class; empty: the same.
        std::vector<const char *> extendedOrder = {};
    } cases[] = {
        // A blank sorts before 'c': bytewise, every constructor came first.
        { { { "slice.h",
              "class Slice {\n public:\n  Slice() : n_(0) {}\n  Slice(const char *d);\n"
              "  ~Slice();\n private:\n  int n_;\n};\n" } },
          "-i+p", "Slice",
          { "slice.h\t/^class Slice {$/", "slice.h\t/^  Slice() : n_(0) {}$/",
            "slice.h\t/^  Slice(const char *d);$/", "slice.h\t/^  ~Slice();$/" },
          { "slice.h\t/^class Slice {$/" } },
        // db_impl.cc sorts before db_impl.h.
        { { { "db_impl.h", "class DBImpl {\n public:\n  DBImpl(int n);\n};\n" },
            { "db_impl.cc", "#include \"db_impl.h\"\nDBImpl::DBImpl(int n) {}\n" } },
          "-i+p", "DBImpl",
          { "db_impl.h\t/^class DBImpl {$/", "db_impl.cc\t/^DBImpl::DBImpl(int n) {}$/",
            "db_impl.h\t/^  DBImpl(int n);$/" },
          { "db_impl.h\t/^class DBImpl {$/" } },
        { { { "a.c", "int handle(void) { return 0; }\n" },
            { "b.h", "typedef int handle;\n" } },
          "", "handle",
          { "b.h\t/^typedef int handle;$/", "a.c\t/^int handle(void) { return 0; }$/" } },
        { { { "a.h", "int proto(int);\n" }, { "b.c", "int proto(int a) { return a; }\n" } },
          "-i+p", "proto",
          { "b.c\t/^int proto(int a) { return a; }$/", "a.h\t/^int proto(int);$/" } },
        // A macro's line number sorts before a pattern of its own file.
        { { { "m.h", "#define mac(b) (b)\nint (mac)(int b) { return b; }\n" } },
          "", "mac",
          { "m.h\t/^int (mac)(int b) { return b; }$/", "m.h\t1" } },
        // Every rank in one run, each written where it sorts first bytewise:
        // a.h holds the macro, b.h the prototype, c.c the variable, d.c the
        // function and e.h the struct.
        { { { "a.h", "#define node 1\n" }, { "b.h", "int node(int);\n" },
            { "c.c", "int node;\n" }, { "d.c", "int node(int n) { return n; }\n" },
            { "e.h", "struct node { int v; };\n" } },
          "-i+p", "node",
          { "e.h\t/^struct node { int v; };$/", "d.c\t/^int node(int n) { return n; }$/",
            "c.c\t/^int node;$/", "a.h\t1", "b.h\t/^int node(int);$/" } },
        // Members and enumerated values rank with the variables.
        { { { "a.h", "#define RED 0\n" }, { "b.h", "enum Color { RED };\n" },
            { "c.h", "struct s { int RED; };\n" }, { "d.c", "int RED;\n" } },
          "-i+m", "RED",
          { "b.h\t/^enum Color { RED };$/", "c.h\t/^struct s { int RED; };$/",
            "d.c\t/^int RED;$/", "a.h\t1" } },
        // A typedef and a tag of one name rank alike: bytewise between them.
        { { { "t.h", "typedef struct pt { int x; } pt_t;\nstruct pt_t;\ntypedef int pt;\n" },
            { "f.c", "int pt(void) { return 1; }\n" } },
          "", "pt",
          { "t.h\t/^typedef int pt;$/", "t.h\t/^typedef struct pt { int x; } pt_t;$/",
            "f.c\t/^int pt(void) { return 1; }$/" } },
    };
    for (const auto &c : cases) {
        for (const char *extended : { "", "-X" }) {
            std::string dir = makeTempDir();
            std::vector<std::string> args;
            for (const std::string &o : { std::string(extended), std::string(c.options) })
                if (!o.empty())
                    args.push_back(o);
            for (const Source &s : c.files) {
                writeFile(dir + "/" + s.name, s.text);
                args.push_back(s.name);
            }
            RunResult r = runRivor(args, dir);
            ASSERT_EQ(0, r.status) << r.err;
            const auto &order = *extended != '\0' && !c.extendedOrder.empty() ? c.extendedOrder
                                                                              : c.order;
            std::vector<std::string> want(order.begin(), order.end());
            EXPECT_EQ(want, runOf(readFile(dir + "/tags"), c.name))
                << c.name << " " << extended << " " << c.options;
        }
    }
}

// Names stay in byte order of the name field, a name that begins another
// first: ab, ab_c, abc, whatever the ranks of their lines.
TEST(NameRuns, NamesStayInByteOrder)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.h",
              "#define ab 1\nint ab(int);\nstruct ab_c { int abc; };\ntypedef int abc;\n"
              "int ab_c(void);\nint a;\n#define abc_ 2\n");
    writeFile(dir + "/b.c", "int ab(int x) { return x; }\nstruct ab { int a; };\n");
    for (const char *extended : { "-i+pm", "-X" }) {
        RunResult r = runRivor({ extended, "-i+pm", "a.h", "b.c" }, dir);
        ASSERT_EQ(0, r.status) << r.err;
        std::vector<std::string> names;
        for (const std::string &line : linesOf(readFile(dir + "/tags")))
            if (line[0] != '!' && (names.empty() || names.back() != nameOf(line)))
                names.push_back(nameOf(line));
        EXPECT_EQ((std::vector<std::string>{ "a", "ab", "ab_c", "abc", "abc_" }), names)
            << extended;
    }
}

// The same line made by two tags (a prototype and a definition on one
// line, a struct and its typedef) is written once; so is a line that -a
// finds in the old file again.
TEST(NameRuns, RepeatedLinesAreDropped)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c",
              "int f(void); int f(void) { return 0; }\n"
              "typedef struct s { int x; } s; int g;\n#define g 1\n");
    // Its lines are not in byte order: the old file is sorted again.
    writeFile(dir + "/slice.h", "class Slice {\n  Slice(int n);\n  Slice() {}\n};\n");
    for (const char *options : { "-n", "-nX", "-N", "-X" }) {
        SCOPED_TRACE(options);
        ASSERT_EQ(0, runRivor({ options, "-i+p", "a.c", "slice.h" }, dir).status);
        std::string once = readFile(dir + "/tags");
        // An extended line says the kind, and the two differ there.
        size_t twice = options[2] == 'X' || options[1] == 'X' ? 2 : 1;
        EXPECT_EQ(twice, runOf(once, "f").size());
        EXPECT_EQ(twice, runOf(once, "s").size());
        EXPECT_EQ(2u, runOf(once, "g").size());  // the variable and the macro
        // With -X the constructors are Slice::Slice.
        EXPECT_EQ(twice == 2 ? 1u : 3u, runOf(once, "Slice").size());
        EXPECT_EQ(twice == 2 ? 2u : 0u, runOf(once, "Slice::Slice").size());
        RunResult again = runRivor({ "-a", options, "-i+p", "a.c", "slice.h" }, dir);
        ASSERT_EQ(0, again.status) << again.err;
        EXPECT_EQ(once, readFile(dir + "/tags"));
    }
}

// Lines already in the file (-a) rank by their kind field when they have
// one; a line without one comes after the lines of known rank of its name.
TEST(NameRuns, OldLinesRankByTheirKind)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/tags",
              "Slice\tz.h\t/^class Slice {$/;\"\tc\tline:1\n"
              "Slice\ta.h\t/^#define Slice$/;\"\td\tline:1\n"
              "Slice\tb.c\t/^Slice s;$/\n"
              "Slice\tc.c\t/^Slice::Slice() {}$/;\"\tkind:f\tline:1\n");
    writeFile(dir + "/slice.h", "class Slice {\n  Slice(int n);\n};\nint Slice;\n");
    RunResult r = runRivor({ "-a", "-i+p", "slice.h" }, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ((std::vector<std::string>{
                  "slice.h\t/^class Slice {$/", "z.h\t/^class Slice {$/",
                  "c.c\t/^Slice::Slice() {}$/", "slice.h\t/^int Slice;$/",
                  "a.h\t/^#define Slice$/", "slice.h\t/^  Slice(int n);$/",
                  "b.c\t/^Slice s;$/" }),
              runOf(readFile(dir + "/tags"), "Slice"));
}

// -W reports every name of several lines as before: one message for each
// line after the first of its name, the first now the best ranked.
TEST(NameRuns, DuplicateWarningsFollowTheNewOrder)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int pt(void) { return 1; }\nint q;\n");
    writeFile(dir + "/b.h", "typedef int pt;\n#define q 2\n");
    RunResult r = runRivor({ "-W", "a.c", "b.h" }, dir);
    ASSERT_EQ(0, r.status);
    EXPECT_EQ("Duplicate entry in b.h and a.c: pt\nDuplicate entry in a.c and b.h: q\n", r.err);
}
