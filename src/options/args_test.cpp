// src/options/args_test.cpp: what the command line and RIVOR do to Option:
// clusters and parameters, the -i, -h and -I lists, the ignore-list file
// with its two passes, allocation failures, and the RIVOR word splitting.
// The paths that end the program are run end to end in tests/cli_test.cpp.
#include "options/options.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

// Every field that differs from the defaults, in record order, as text:
// "i=" the set inclusion letters, "I=" the ignore list, and so on.
static std::string changes()
{
    std::string s;
    auto add = [&s](const std::string &item) {
        if (!s.empty())
            s += ' ';
        s += item;
    };
    const IncludeFlags &f = Option.include;
    std::string letters;
    const struct {
        int flag;
        char letter;
    } flags[] = { { f.macros, 'd' },    { f.enumValues, 'e' }, { f.functions, 'f' },
                  { f.typeTags, 'g' },  { f.members, 'm' },    { f.namespaces, 'n' },
                  { f.prototypes, 'p' }, { f.typedefs, 't' },  { f.variables, 'v' },
                  { f.prefix, 'P' },    { f.statics, 'S' },    { f.qualified, 'q' } };
    for (const auto &x : flags)
        if (x.flag)
            letters += x.letter;
    if (letters != "defgtvS")
        add("i=" + letters);
    if (Option.ignore.count > 0) {
        std::string list;
        for (unsigned i = 0; i < Option.ignore.count; i++)
            list += (i ? "," : "") + std::string(Option.ignore.list[i]);
        add("I=" + list);
    }
    if (Option.append)
        add("append");
    if (Option.backward)
        add("backward");
    if (Option.locate != LOCATE_DEFAULT)
        add(Option.locate == LOCATE_LINE_NUMBERS ? "locate=n" : "locate=N");
    if (Option.unsorted)
        add("unsorted");
    if (Option.warnings)
        add("warnings");
    if (Option.xref)
        add("xref");
    if (Option.extended)
        add("extended");
    if (Option.fileList != NULL)
        add("L=" + std::string(Option.fileList));
    if (strcmp(Option.tagFileName, "tags") != 0)
        add("f=" + std::string(Option.tagFileName));
    std::string ext;
    for (int i = 0; Option.headerExt[i] != NULL; i++)
        ext += (i ? "," : "") + std::string(Option.headerExt[i]);
    if (ext != "h,H,hpp,hxx,h++")
        add("h=" + ext);
    if (Option.recurse)
        add("recurse");
    if (Option.exclude.count > 0) {
        std::string list;
        for (unsigned i = 0; i < Option.exclude.count; i++)
            list += (i ? "," : "") + std::string(Option.exclude.list[i]);
        add("exclude=" + list);
    }
    return s;
}

// Mutable copies of the arguments, null-terminated, as main hands them on.
struct Args {
    std::vector<std::string> text;
    std::vector<char *> argv;
    explicit Args(const std::vector<std::string> &args) : text(args)
    {
        for (auto &a : text)
            argv.push_back(&a[0]);
        argv.push_back(NULL);
    }
};

// Runs the parser in a scratch directory, so that -h finds no file.
struct InScratch {
    char here[4096];
    std::string dir = makeTempDir();
    InScratch()
    {
        if (getcwd(here, sizeof here) == NULL || chdir(dir.c_str()) != 0)
            abort();
    }
    ~InScratch()
    {
        if (chdir(here) != 0)
            abort();
    }
};

// parseOptions on args, which must let the run go on: the index of the
// first name.
static int namesAt(char **args)
{
    int first = -1;
    EXPECT_EQ(RUN_ON, parseOptions(args, &first));
    return first;
}

// The names come back after the options, in their order, wherever they
// stood; "--" ends the options.
TEST(ParseOptions, EffectAndNames)
{
    InScratch scratch;
    typedef std::vector<std::string> Words;
    static const struct {
        Words args;
        const char *effect;  // changes() afterwards
        Words names;         // from parseOptions' result on
    } cases[] = {
        { {}, "", {} },
        { { "a.c" }, "", { "a.c" } },
        { { "-", "a.c" }, "", { "a.c" } },  // a lone '-' is skipped
        { { "-" }, "", {} },
        { { "a.c", "-x" }, "xref", { "a.c" } },  // options after names
        { { "a.c", "-f", "out", "b.c", "-u" }, "unsorted f=out", { "a.c", "b.c" } },
        { { "", "-x" }, "xref", { "" } },  // an empty argument is a name
        { { "-aBu", "a.c" }, "append backward unsorted", { "a.c" } },
        { { "-a", "-B", "-u" }, "append backward unsorted", {} },
        { { "-ffoo" }, "f=foo", {} },
        { { "-f", "foo", "a.c" }, "f=foo", { "a.c" } },
        { { "-aftags2" }, "append f=tags2", {} },
        { { "-af", "tags2", "a.c" }, "append f=tags2", { "a.c" } },
        { { "-fa", "tags2" }, "f=a", { "tags2" } },  // "a" is the parameter
        { { "-f", "-" }, "f=-", {} },
        { { "-f", "-x" }, "f=-x", {} },  // a parameter is never an option
        { { "-f", "--" }, "f=--", {} },
        { { "-f", "", "a.c" }, "f=", { "a.c" } },
        { { "-o", "out" }, "f=out", {} },
        { { "-fone", "-otwo" }, "f=two", {} },  // the last one wins
        { { "-Llist" }, "L=list", {} },
        { { "-L", "-" }, "L=-", {} },
        { { "--" }, "", {} },
        { { "--", "-x", "-" }, "", { "-x", "-" } },  // after "--", names only
        { { "-x", "a.c", "--", "-u", "--" }, "xref", { "a.c", "-u", "--" } },
        { { "-BF" }, "", {} },
        { { "-FB" }, "backward", {} },
        { { "-n" }, "locate=n", {} },
        { { "-nN" }, "locate=N", {} },
        { { "-W" }, "warnings", {} },
        { { "-Ww" }, "", {} },
        { { "-x" }, "xref", {} },
        { { "-R" }, "recurse", {} },
        { { "-X" }, "extended", {} },
        { { "-xX" }, "xref extended", {} },
        { { "--extended" }, "extended", {} },
        // The compatibility letters set what their -i lists set.
        { { "-i=", "-d" }, "i=d", {} },
        { { "-i=", "-s" }, "i=PS", {} },
        { { "-i=", "-S" }, "i=S", {} },
        { { "-i=", "-t" }, "i=t", {} },
        { { "-i=", "-T" }, "i=gt", {} },
        { { "-s" }, "i=defgtvPS", {} },
        { { "-sS" }, "", {} },
        { { "-u", "-a", "-x", "-n", "-W", "-B" },
          "append backward locate=n unsorted warnings xref", {} },
        // Every letter has a long name; a parameter follows '=' or stands
        // in the next argument, and a prefix that names one option alone
        // is that option.
        { { "--append", "--backward", "--unsorted", "--xref" }, "append backward unsorted xref", {} },
        { { "-B", "--forward" }, "", {} },
        { { "--output=x.tags" }, "f=x.tags", {} },
        { { "--output", "x.tags", "a.c" }, "f=x.tags", { "a.c" } },
        { { "--output=" }, "f=", {} },
        { { "--output", "-x" }, "f=-x", {} },
        { { "--out=o", "--o", "p" }, "f=p", {} },
        { { "--list=-" }, "L=-", {} },
        { { "--types=+p" }, "i=defgptvS", {} },
        { { "--types", "=d" }, "i=d", {} },
        { { "--headers=.c.cc" }, "h=c,cc", {} },
        { { "--ignore=a,b", "--ignore", "c" }, "I=a,b,c", {} },
        { { "--line-numbers" }, "locate=n", {} },
        { { "--patterns" }, "locate=N", {} },
        { { "--warnings" }, "warnings", {} },
        { { "-W", "--no-warnings" }, "", {} },
        { { "--recurse" }, "recurse", {} },
        { { "--exclude=*.h", "--exclude", "build", "a" }, "exclude=*.h,build", { "a" } },
        { { "--types==", "--macros", "--typedefs" }, "i=dt", {} },
        { { "--types==", "--type-tags" }, "i=gt", {} },
        { { "--types==", "--static-prefix" }, "i=PS", {} },
        { { "--static-prefix", "--statics" }, "", {} },
        { { "--x" }, "xref", {} },  // the one long name that starts so
        // Long and short forms mix in any order.
        { { "a.c", "--unsorted", "-f", "t", "b.c", "--xref", "--", "--append" },
          "unsorted xref f=t", { "a.c", "b.c", "--append" } },
    };
    for (const auto &c : cases) {
        resetOptions();
        Args a(c.args);
        int index = namesAt(a.argv.data());
        EXPECT_EQ(c.effect, changes()) << ::testing::PrintToString(c.args);
        Words names;
        for (int i = index; a.argv[(size_t)i] != NULL; i++)
            names.push_back(a.argv[(size_t)i]);
        EXPECT_EQ(c.names, names) << ::testing::PrintToString(c.args);
    }
}

TEST(ParseOptions, TagInclusionLists)
{
    InScratch scratch;
    static const struct {
        std::vector<std::string> args;
        const char *effect;
    } cases[] = {
        { { "-i=" }, "i=" },  // nothing is tagged at all
        { { "-i-" }, "" },
        { { "-i", "" }, "" },
        { { "-i=defgtvS" }, "" },  // the default list
        { { "-i+p" }, "i=defgptvS" },
        { { "-ip" }, "i=defgptvS" },  // include is the starting mode
        { { "-i-pv" }, "i=defgtS" },  // the mode carries over
        { { "-i+p-v" }, "i=defgptS" },
        { { "-i=dv" }, "i=dv" },
        { { "-i-d+e" }, "i=efgtvS" },
        { { "-i-S+P" }, "i=defgtvP" },
        { { "-i=-d" }, "i=" },
        { { "-i", "-d", "-i", "+d" }, "" },  // each list acts on the flags as they are
        { { "-i=p", "-i+d" }, "i=dp" },
        { { "-i=defgptvPS" }, "i=defgptvPS" },
        // Members, namespaces and qualified lines are off by default, and
        // '=' clears them too.
        { { "-i+mnq" }, "i=defgmntvSq" },
        { { "-i+mnq", "-i=m" }, "i=m" },
        { { "-i=nq" }, "i=nq" },
        { { "-i+q-q" }, "" },
    };
    for (const auto &c : cases) {
        resetOptions();
        Args a(c.args);
        EXPECT_EQ((int)c.args.size(), namesAt(a.argv.data()));
        EXPECT_EQ(c.effect, changes()) << ::testing::PrintToString(c.args);
    }
}

TEST(ParseOptions, HeaderExtensionLists)
{
    InScratch scratch;
    std::string hundred, first100;
    for (int i = 0; i < 100; i++) {
        hundred += "." + std::to_string(i);
        first100 += (i ? "," : "") + std::to_string(i);
    }
    const std::string dropped = "-h: More than 100 extensions; ignored from 'xyz' on\n";
    const struct {
        std::vector<std::string> args;
        std::string effect;
        std::string err;  // standard error
    } cases[] = {
        { { "-h", ".c.cc" }, "h=c,cc", "" },
        { { "-hc" }, "h=c", "" },
        { { "-h", ";" }, "h=", "" },  // no extension at all
        { { "-h", "" }, "h=", "" },
        { { "-h", "..c,,;cc;." }, "h=c,cc", "" },  // runs count as one
        { { "-h", "x.y", "-h", "h" }, "h=h", "" },  // a new list replaces the old
        { { "-h", hundred + ".;," }, "h=" + first100, "" },  // a full list
        // The 101st extension on is dropped, and the first dropped is named.
        { { "-h", hundred + ".xyz" }, "h=" + first100, dropped },
        { { "-h", hundred + ",;xyz;1000.1001" }, "h=" + first100, dropped },
        { { "-h", hundred + "xyz" }, "h=" + first100 + "xyz", "" },  // "99xyz" is the 100th
        // The one named is quoted as every message quotes what the user gave.
        { { "-h", hundred + ".x\x1b[2J" }, "h=" + first100,
          "-h: More than 100 extensions; ignored from 'x\\033[2J' on\n" },
    };
    for (const auto &c : cases) {
        resetOptions();
        Args a(c.args);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ((int)c.args.size(), namesAt(a.argv.data()));
        EXPECT_EQ(c.err, ::testing::internal::GetCapturedStderr()) << c.args[1];
        EXPECT_EQ(c.effect, changes()) << c.args[1];
    }

    // The list is cut in place: the extensions point into the argument.
    resetOptions();
    Args a({ "-h", ".c,cc" });
    namesAt(a.argv.data());
    EXPECT_EQ(a.argv[1] + 1, Option.headerExt[0]);
    EXPECT_EQ(0, memcmp(a.argv[1], ".c\0cc", 6));
    EXPECT_EQ(NULL, Option.headerExt[2]);

    // What is dropped is left as it was given.
    resetOptions();
    Args b({ "-h", hundred + ";xyz;abc" });
    ::testing::internal::CaptureStderr();
    namesAt(b.argv.data());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string("99\0xyz;abc", 11), std::string(Option.headerExt[99], 11));
    EXPECT_EQ(NULL, Option.headerExt[100]);
}

TEST(ParseOptions, IgnoreLists)
{
    InScratch scratch;
    writeFile(scratch.dir + "/ign", "A1 A2\n\n\tA3  \n");
    writeFile(scratch.dir + "/\\ign", "B1\n");
    writeFile(scratch.dir + "/none", " \n\t\n");
    writeFile(scratch.dir + "/long", std::string(300, 'w') + " x\n");
    const std::string absolute = scratch.dir + "/ign";
    const struct {
        std::vector<std::string> args;
        std::string effect;
    } cases[] = {
        { { "-I", "a,b;c" }, "I=a,b,c" },
        { { "-Ia b\tc\nd" }, "I=a,b,c,d" },
        { { "-I", ";a,, ;b;" }, "I=a,b" },
        { { "-I", " ,; " }, "" },  // no token, and not a file name
        { { "-Ia", "-I", "b,c" }, "I=a,b,c" },  // -I only appends
        { { "-I", "./ign" }, "I=A1,A2,A3" },
        { { "-I", absolute }, "I=A1,A2,A3" },
        { { "-I\\ign" }, "I=B1" },
        { { "-I", "x", "-I./ign", "-I", "y" }, "I=x,A1,A2,A3,y" },
        { { "-I./none" }, "" },
        // A run of more than 255 characters is read in pieces.
        { { "-I./long" }, "I=" + std::string(255, 'w') + "," + std::string(45, 'w') + ",x" },
    };
    for (const auto &c : cases) {
        resetOptions();
        Args a(c.args);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ((int)c.args.size(), namesAt(a.argv.data()));
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.effect, changes()) << ::testing::PrintToString(c.args);
    }
}

TEST(IgnoreList, GrowsByTenInLineAndToTheNeedFromAFile)
{
    InScratch scratch;
    std::string tokens;
    for (int i = 0; i < 12; i++)
        tokens += "t" + std::to_string(i) + ",";
    Args a({ "-I", "first", "-I", tokens });
    namesAt(a.argv.data());
    EXPECT_EQ(13u, Option.ignore.count);
    EXPECT_EQ(22u, Option.ignore.max);  // 11 after the first, 22 after the 12th

    writeFile(scratch.dir + "/ign", "f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15\n");
    readIgnoreListFromFile("ign");
    EXPECT_EQ(28u, Option.ignore.count);
    EXPECT_EQ(28u, Option.ignore.max);  // exactly the need
    EXPECT_STREQ("f1", Option.ignore.list[13]);
    EXPECT_STREQ("f15", Option.ignore.list[27]);

    freeIgnoreList();
    EXPECT_EQ(NULL, Option.ignore.list);
    EXPECT_EQ(0u, Option.ignore.count);
    EXPECT_EQ(0u, Option.ignore.max);
}

// An allocator that fails from its failAt-th call on (counting from 1), and
// can run an action first, to change a file between the two passes.
static int Calls, FailAt;
static void (*BeforeAllocation)();
static void *failingRealloc(void *block, size_t size)
{
    if (BeforeAllocation != NULL) {
        BeforeAllocation();
        BeforeAllocation = NULL;
    }
    if (++Calls >= FailAt && FailAt > 0) {
        errno = ENOMEM;
        return NULL;
    }
    return realloc(block, size);
}

TEST(IgnoreList, StaysConsistentWhenAnAllocationFails)
{
    InScratch scratch;
    writeFile(scratch.dir + "/ign", "f1 f2 f3\n");
    writeFile(scratch.dir + "/ign12", "f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12\n");
    static const struct {
        const char *note;
        std::vector<std::string> args;
        int failAt;
        const char *effect;  // what is left, and count == entries stored
    } cases[] = {
        { "in line, the array", { "-Ia,b" }, 1, "" },
        { "in line, the first copy", { "-Ia,b" }, 2, "" },
        { "in line, the second copy", { "-Ia,b" }, 3, "I=a" },
        // The file: array (1), copies (2, 3, 4).
        { "file, the array", { "-I./ign" }, 1, "" },
        { "file, the second copy", { "-I./ign" }, 3, "I=f1" },
        // a: array (1), copy (2); 1 + 12 entries do not fit in 11: array (3)
        { "file, earlier entries kept", { "-Ia", "-I./ign12" }, 3, "I=a" },
        { "later options still act", { "-Ia,b", "-x" }, 3, "I=a xref" },
    };
    for (const auto &c : cases) {
        resetOptions();
        Calls = 0;
        FailAt = c.failAt;
        IgnoreListRealloc = failingRealloc;
        Args a(c.args);
        ::testing::internal::CaptureStderr();
        namesAt(a.argv.data());
        std::string err = ::testing::internal::GetCapturedStderr();
        IgnoreListRealloc = realloc;
        EXPECT_EQ("Cannot create ignore list: " + std::string(strerror(ENOMEM)) + "\n", err)
            << c.note;
        EXPECT_EQ(c.effect, changes()) << c.note;
        EXPECT_LE(Option.ignore.count, Option.ignore.max) << c.note;
    }
}

static void growIgn()
{
    writeFile("ign", "f1 f2 f3 f4 f5 f6\n");
}
static void shrinkIgn()
{
    writeFile("ign", "g1\n");
}

TEST(IgnoreList, AFileThatChangesBetweenThePassesStoresNoMoreThanCounted)
{
    InScratch scratch;
    static const struct {
        void (*change)();
        const char *effect;
    } cases[] = {
        { growIgn, "I=f1,f2,f3" },  // room was made for three
        { shrinkIgn, "I=g1" },      // only what is still there
    };
    for (const auto &c : cases) {
        resetOptions();
        writeFile(scratch.dir + "/ign", "f1 f2 f3\n");
        Calls = 0;
        FailAt = 0;
        BeforeAllocation = c.change;  // runs after the count, before the array
        IgnoreListRealloc = failingRealloc;
        readIgnoreListFromFile("ign");
        IgnoreListRealloc = realloc;
        EXPECT_EQ(c.effect, changes());
        EXPECT_EQ(3u, Option.ignore.max);
    }
}

// Sets RIVOR for one call of parseEnvironmentOptions.
static std::string fromEnvironment(const char *value)
{
    resetOptions();
    if (value != NULL)
        setenv("RIVOR", value, 1);
    else
        unsetenv("RIVOR");
    parseEnvironmentOptions();
    unsetenv("RIVOR");
    return changes();
}

TEST(EnvironmentOptions, WordSplitting)
{
    InScratch scratch;
    std::string thirty, longList, ones;
    for (int i = 0; i < 29; i++)
        thirty += "-u ";
    for (int i = 0; i < 400; i++)
        longList += "-u ";  // 400 words, 1,200 characters
    for (int i = 0; i < 1000; i++)
        ones += "- ";
    ones += "-";  // the most words a value of its length can hold
    std::string escapedBlanks;
    for (int i = 0; i < 600; i++)
        escapedBlanks += "\\ ";
    const struct {
        std::string value;
        std::string effect;
    } cases[] = {
        { "-i+p  -f my\\ tags", "i=defgptvS f=my tags" },
        { "", "" },
        { "    ", "" },
        { "   -x   ", "xref" },
        { "-f\ta", "f=\ta" },  // only the blank separates words
        { "\\-x", "xref" },    // an escaped character starts a word
        { "-f a\\\\b", "f=a\\b" },
        { "-f \\ ", "f= " },
        { "-fa\\", "f=a" },  // a trailing backslash is dropped
        { "-f a\\", "f=a" },
        // No word and no character is dropped, however many there are.
        { thirty + "-x -B", "backward unsorted xref" },
        { longList + "-W", "unsorted warnings" },
        { "-f " + std::string(1100, 'a'), "f=" + std::string(1100, 'a') },
        { "-f" + std::string(1100, 'b'), "f=" + std::string(1100, 'b') },
        { "-f" + escapedBlanks, "f=" + std::string(600, ' ') },
        { ones, "" },
        { ones + " -x", "xref" },
        { "-I a\\ b,c", "I=a,b,c" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.effect, fromEnvironment(c.value.c_str())) << c.value;
    EXPECT_EQ("", fromEnvironment(NULL));
}

TEST(EnvironmentOptions, ComeBeforeTheCommandLine)
{
    InScratch scratch;
    setenv("RIVOR", "-f env -I e -B -i-v", 1);
    parseEnvironmentOptions();
    unsetenv("RIVOR");
    Args a({ "-f", "cli", "-I", "c", "-F" });
    namesAt(a.argv.data());
    EXPECT_EQ("i=defgtS I=e,c f=cli", changes());
}

// Fails from the FailAt-th call on, counting from 1.
static void *failingAlloc(size_t size)
{
    if (++Calls >= FailAt) {
        errno = ENOMEM;
        return NULL;
    }
    return malloc(size);
}

TEST(EnvironmentOptionsDeathTest, NoRoomForTheWordsIsFatal)
{
    const std::string message = "^Insufficient memory: " + std::string(strerror(ENOMEM)) + "\n$";
    setenv("RIVOR", "-x", 1);
    EnvArgAlloc = failingAlloc;
    for (int failAt : { 1, 2 }) {  // the table, then the words
        Calls = 0;
        FailAt = failAt;
        EXPECT_EXIT(parseEnvironmentOptions(), ::testing::ExitedWithCode(1), message) << failAt;
    }
    EnvArgAlloc = malloc;
    unsetenv("RIVOR");
}
