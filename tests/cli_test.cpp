// tests/cli_test.cpp: the command line end to end: every usage error with
// its message and status, long and short forms, names and options in any
// order, the help and version requests, RIVOR, the -x listing sorted and
// unsorted, the guard that keeps a source file from being overwritten, and
// the runs that read no source.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

// The usage text ends with the error between two empty lines.
static std::string usageError(const std::string &message)
{
    return "\nError: " + message + "\n\n";
}

static bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CommandLine, UsageErrors)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "#define A 1\n");
    static const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char *message;
    } cases[] = {
        { {}, {}, "No files specified" },
        { { "-" }, {}, "No files specified" },
        { { "-x", "-u" }, {}, "No files specified" },
        { { "-q", "a.c" }, {}, "Invalid option character: 'q'" },
        { { "-aq", "a.c" }, {}, "Invalid option character: 'q'" },
        { { "-y", "a.c" }, {}, "Invalid option character: 'y'" },  // past 'x'
        { { "-,", "a.c" }, {}, "Invalid option character: ','" },  // before '-'
        { { "-A", "a.c" }, {}, "Invalid option character: 'A'" },
        { { "-xq", "-y", "a.c" }, {}, "Invalid option character: 'q'" },  // the first one
        { { "-f" }, {}, "-f: Parameter missing" },
        { { "-o" }, {}, "-o: Parameter missing" },
        { { "-h" }, {}, "-h: Parameter missing" },
        { { "-i" }, {}, "-i: Parameter missing" },
        { { "-I" }, {}, "-I: Parameter missing" },
        { { "-L" }, {}, "-L: Parameter missing" },
        { { "-af" }, {}, "-f: Parameter missing" },
        { { "-h", "a.c", "a.c" }, {}, "-h: Invalid list" },  // an existing file
        { { "-h.", "a.c" }, {}, "-h: Invalid list" },       // or directory
        { { "-i+x", "a.c" }, {}, "-i: Invalid tag option 'x'" },
        { { "-i", "=dz", "a.c" }, {}, "-i: Invalid tag option 'z'" },
        { { "-f", "a.c", "a.c" }, {}, "-o: Attempt to overwrite a non-tag file" },
        { { "a.c", "-q" }, {}, "Invalid option character: 'q'" },  // after a name
        { { "-x-", "a.c" }, {}, "Invalid option character: '-'" },
        // Long options: unknown, ambiguous, a parameter missing or given
        // to one that takes none.
        { { "--sort=no", "a.c" }, {}, "Invalid option: '--sort'" },
        { { "--output2=x", "a.c" }, {}, "Invalid option: '--output2'" },
        { { "--helpx" }, {}, "Invalid option: '--helpx'" },
        { { "---help" }, {}, "Invalid option: '---help'" },
        { { "a.c", "--typ" }, {}, "Ambiguous option: '--typ' (--type-tags, --typedefs, --types)" },
        { { "--st", "a.c" }, {}, "Ambiguous option: '--st' (--static-prefix, --statics)" },
        { { "--output" }, {}, "--output: Parameter missing" },
        { { "a.c", "--types" }, {}, "--types: Parameter missing" },
        { { "--xref=yes", "a.c" }, {}, "--xref: No parameter allowed" },
        { { "--version=2" }, {}, "--version: No parameter allowed" },
        { { "a.c" }, { "RIVOR=-q" }, "Invalid option character: 'q'" },
        { { "a.c" }, { "RIVOR=--bogus" }, "Invalid option: '--bogus'" },
        // RIVOR holds options only: a name in it is a mistake.
        { { "a.c" }, { "RIVOR=-a foo -B" }, "RIVOR: Not an option: 'foo'" },
        { { "a.c" }, { "RIVOR=-a -- -B" }, "RIVOR: Not an option: '-B'" },
        // An escaped blank is part of the word: "-x a" holds the letter ' '.
        { { "a.c" }, { "RIVOR=-x\\ a" }, "Invalid option character: ' '" },
        // Found by fuzzing: what the user typed was echoed raw ("--<ESC>[2Jx"
        // cleared the terminal); it is quoted as file names are.
        { { "--\x1b[2Jx", "a.c" }, {}, "Invalid option: '--\\033[2Jx'" },
        { { "--\x1b[2Jx=1", "a.c" }, {}, "Invalid option: '--\\033[2Jx'" },
        { { "-\x1b", "a.c" }, {}, "Invalid option character: '\\033'" },
        { { "-a\r", "a.c" }, {}, "Invalid option character: '\\r'" },
        { { "-i+\x1b", "a.c" }, {}, "-i: Invalid tag option '\\033'" },
        { { "a.c" }, { "RIVOR=-a \x1b[2Jx" }, "RIVOR: Not an option: '\\033[2Jx'" },
        { { "a.c" }, { "RIVOR=-a it's\x7f" }, "RIVOR: Not an option: 'it\\'s\\177'" },
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir, c.env);
        std::string what = ::testing::PrintToString(c.args) + ::testing::PrintToString(c.env);
        EXPECT_EQ(1, r.status) << what;
        EXPECT_EQ("", r.out) << what;
        EXPECT_EQ(0u, r.err.find("rivor ")) << what;  // the usage text first
        EXPECT_TRUE(endsWith(r.err, usageError(c.message))) << what << "\n" << r.err;
    }
    EXPECT_EQ("#define A 1\n", readFile(dir + "/a.c"));
    EXPECT_FALSE(fileExists(dir + "/tags"));
}

TEST(CommandLine, IgnoreListFileErrorsAreSystemErrors)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "#define A 1\n");
    static const struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        { { "-I", "./missing", "a.c" }, "./missing: No such file or directory\n" },
        { { "-I/no/such/file", "a.c" }, "/no/such/file: No such file or directory\n" },
        // An empty name is a file name too; perror then prints the text alone.
        { { "-I", "", "a.c" }, "No such file or directory\n" },
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir);
        EXPECT_EQ(1, r.status) << c.err;
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
    }
    EXPECT_FALSE(fileExists(dir + "/tags"));
}

TEST(CommandLine, HelpRequests)
{
    std::string dir = makeTempDir();
    RunResult help = runRivor({ "--help" }, dir);
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    EXPECT_EQ(0u, help.out.find("rivor "));
    EXPECT_TRUE(endsWith(help.out, "as grep: 0 when a line was printed, 1 when none was, 2 on an error.\n"));
    static const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        { { "-?" }, {} },
        { { "-a?", "a.c" }, {} },
        { { "--hel" }, {} },  // a prefix of one long name
        { { "-help" }, {} },  // not the header list "elp"
        { { "a.c", "--help" }, {} },
        { { "--help", "-q" }, {} },  // before the bad option is seen
        { { "-q" }, { "RIVOR=-?" } },  // before the command line is seen
        { { "a.c" }, { "RIVOR=-a --help" } },
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir, c.env);
        std::string what = ::testing::PrintToString(c.args) + ::testing::PrintToString(c.env);
        EXPECT_EQ(0, r.status) << what;
        EXPECT_EQ("", r.err) << what;
        EXPECT_EQ(help.out, r.out) << what;
    }
    EXPECT_FALSE(fileExists(dir + "/tags"));
}

TEST(CommandLine, Version)
{
    std::string dir = makeTempDir();
    static const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        { { "--version" }, {} },
        { { "--vers" }, {} },
        { { "-u", "a.c", "--version", "-q" }, {} },  // before the bad option is seen
        { { "a.c" }, { "RIVOR=--version" } },
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir, c.env);
        std::string what = ::testing::PrintToString(c.args) + ::testing::PrintToString(c.env);
        EXPECT_EQ(0, r.status) << what;
        EXPECT_EQ("", r.err) << what;
        EXPECT_EQ("rivor 1.0.0\n", r.out) << what;
    }
    EXPECT_FALSE(fileExists(dir + "/tags"));
}

TEST(CommandLine, OptionsFromRivorAndTheCommandLine)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "#define A 1\n");
    writeFile(dir + "/-x.c", "#define X 1\n");
    static const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char *file;  // the tag file written
        const char *tags;
    } cases[] = {
        { { "a.c" }, { "RIVOR=-f my\\ tags" }, "my tags", "A\ta.c\t1\n" },
        { { "-f", "cli", "a.c" }, { "RIVOR=-f env -N" }, "cli", "A\ta.c\t/^#define A\\>/\n" },
        { { "-n", "a.c" }, { "RIVOR=-N" }, "tags", "A\ta.c\t1\n" },  // the command line wins
        { { "a.c", "-N" }, {}, "tags", "A\ta.c\t/^#define A\\>/\n" },  // after the name
        { { "a.c" }, { "RIVOR=-n  --patterns" }, "tags", "A\ta.c\t/^#define A\\>/\n" },
        { { "a.c", "-n" }, { "RIVOR=--patterns" }, "tags", "A\ta.c\t1\n" },
        { { "a.c" }, { "RIVOR=--output my\\ tags" }, "my tags", "A\ta.c\t1\n" },
        { { "--output=long", "a.c" }, {}, "long", "A\ta.c\t1\n" },
        { { "a.c", "--output", "long" }, {}, "long", "A\ta.c\t1\n" },
        { { "--patterns", "--backward", "a.c" }, {}, "tags", "A\ta.c\t?^#define A\\>?\n" },
        { { "--types=-d", "a.c", "--macros" }, {}, "tags", "A\ta.c\t1\n" },
        // A name that starts with '-' is reached after "--" or with "./".
        { { "--", "-x.c" }, {}, "tags", "X\t-x.c\t1\n" },
        { { "./-x.c" }, {}, "tags", "X\t./-x.c\t1\n" },
        { { "-f", "t2", "--", "-x.c", "a.c" }, {}, "t2", "A\ta.c\t1\nX\t-x.c\t1\n" },
        { { "-", "a.c" }, {}, "tags", "A\ta.c\t1\n" },
        { { "-N", "-B", "-", "a.c" }, {}, "tags", "A\ta.c\t?^#define A\\>?\n" },
        { { "-i=", "a.c" }, {}, "tags", "" },
        { { "-i-d", "-d", "a.c" }, {}, "tags", "A\ta.c\t1\n" },
        { { "-s", "a.c" }, {}, "tags", "a.c:A\ta.c\t1\n" },
        { { "-h", "c", "-s", "a.c" }, {}, "tags", "A\ta.c\t1\n" },  // a.c is a header now
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir, c.env);
        std::string what = ::testing::PrintToString(c.args) + ::testing::PrintToString(c.env);
        EXPECT_EQ(0, r.status) << what << r.err;
        EXPECT_EQ("", r.err) << what;
        EXPECT_EQ(c.tags, readFile(dir + "/" + c.file)) << what;
        remove((dir + "/" + c.file).c_str());
    }
}

TEST(CommandLine, XrefListingSortedAndUnsorted)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "#define ZED 1\n#  define   ALPHA\t(2)  \n");
    writeFile(dir + "/b.h", "#define MID 3\n#define ZED 4\n");
    const std::string zedA = "ZED                  def       1  a.c            #define ZED 1\n";
    const std::string alpha = "ALPHA                def       2  a.c            # define ALPHA (2) \n";
    const std::string mid = "MID                  def       1  b.h            #define MID 3\n";
    const std::string zedB = "ZED                  def       2  b.h            #define ZED 4\n";
    static const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        { { "-x", "a.c", "b.h" }, alpha + mid + zedA + zedB, "" },
        { { "-xu", "a.c", "b.h" }, zedA + alpha + mid + zedB, "" },  // in the order found
        { { "-xW", "a.c", "b.h" }, alpha + mid + zedA + zedB,
          "Duplicate entry in a.c and b.h: ZED\n" },
        { { "-xWu", "a.c", "b.h" }, zedA + alpha + mid + zedB, "" },  // -u: no warnings
        // File-local tags carry no prefix in the listing.
        { { "-xs", "a.c" }, alpha + zedA, "" },
        { { "-x", "-i-d", "a.c" }, "", "" },
        { { "-x", "-f", "a.c", "a.c", "b.h" }, alpha + mid + zedA + zedB, "" },  // no tag file
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, dir);
        std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(0, r.status) << what;
        EXPECT_EQ(c.out, r.out) << what;
        EXPECT_EQ(c.err, r.err) << what;
    }
    EXPECT_EQ("#define ZED 1\n#  define   ALPHA\t(2)  \n", readFile(dir + "/a.c"));
    EXPECT_FALSE(fileExists(dir + "/tags"));
}

TEST(TagFileGuard, ARefusedFileIsLeftByteForByte)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/b.c", "#define B 2\n");
    const std::string source =
        "#include <stdio.h>\r\nint main(void) { return 0; }\n" + std::string(1, '\0') + "tail";
    static const std::vector<std::string> commands[] = {
        { "-f", "a.c", "b.c" },
        { "-o", "a.c", "b.c" },
        { "-a", "-f", "a.c", "b.c" },
        { "-aoa.c", "b.c" },
        { "-a", "-u", "-fa.c", "b.c" },
    };
    for (const auto &args : commands) {
        writeFile(dir + "/a.c", source);
        RunResult r = runRivor(args, dir);
        std::string what = ::testing::PrintToString(args);
        EXPECT_EQ(1, r.status) << what;
        EXPECT_TRUE(endsWith(r.err, usageError("-o: Attempt to overwrite a non-tag file")))
            << what;
        EXPECT_EQ(source, readFile(dir + "/a.c")) << what;
    }
}

TEST(TagFileGuard, ATagFileIsRewrittenOrAppendedTo)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/b.c", "#define B 2\n");
    // A tag file whose first line is longer than the guard reads, as a
    // long source line gives it.
    const std::string longLine = "A\tz.c\t/^int A; /* " + std::string(1100, '=') + " *\\/$/\n";
    const std::string pseudoLines =
        "!_TAG_FILE_FORMAT\t2\t/extended format/\n!_TAG_FILE_SORTED\t1\t/0=unsorted/\n";
    const std::string pseudo = pseudoLines + "C\tc.c\t9\n";
    static const struct {
        std::vector<std::string> args;
        std::string before, after;
    } cases[] = {
        { { "b.c" }, "", "B\tb.c\t1\n" },
        { { "-a", "b.c" }, "", "B\tb.c\t1\n" },
        { { "b.c" }, "C\tc.c\t9\n", "B\tb.c\t1\n" },
        { { "-a", "b.c" }, "C\tc.c\t9\nB\tb.c\t1\n", "B\tb.c\t1\nC\tc.c\t9\n" },
        // Without a header the file would be taken for sorted: it gets the
        // word that it is not.
        { { "-a", "-u", "b.c" }, "C\tc.c\t9\n",
          "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\nC\tc.c\t9\nB\tb.c\t1\n" },
        { { "-a", "b.c" }, longLine, longLine + "B\tb.c\t1\n" },
        { { "b.c" }, longLine, "B\tb.c\t1\n" },
        // Another program's tag file, pseudo-tag lines first: rewritten,
        // or appended to and sorted with those lines kept at the top.
        { { "b.c" }, pseudo, "B\tb.c\t1\n" },
        { { "-a", "b.c" }, pseudo, pseudoLines + "B\tb.c\t1\nC\tc.c\t9\n" },
    };
    for (const auto &c : cases) {
        if (c.before.empty())
            remove((dir + "/tags").c_str());
        else
            writeFile(dir + "/tags", c.before);
        RunResult r = runRivor(c.args, dir);
        std::string what = ::testing::PrintToString(c.args) + c.before.substr(0, 20);
        EXPECT_EQ(0, r.status) << what << r.err;
        EXPECT_EQ(c.after, readFile(dir + "/tags")) << what;
    }
}

// Found by fuzzing: in a tree of long names the first line of the tag
// file is longer than any buffer the guard had, and every run after the
// first refused the file rivor wrote.
TEST(TagFileGuard, ATagFileOfLongNamesIsTakenAgain)
{
    std::string dir = makeTempDir();
    std::string path = dir;
    for (int i = 0; i < 5; i++) {
        path += "/" + std::string(250, (char)('a' + i));
        ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path;
    }
    writeFile(path + "/x.c", "int x;\n");
    for (const std::vector<std::string> &args :
         { std::vector<std::string>{ "-R" }, { "-R" }, { "-R", "-a" }, { "-R", "-a", "-u" },
           { "-R", "-X" }, { "-R" } }) {
        RunResult r = runRivor(args, dir);
        EXPECT_EQ(0, r.status) << ::testing::PrintToString(args) << r.err;
    }
    std::string tags = readFile(dir + "/tags");
    EXPECT_LT(1023u, tags.find('\n')) << tags.substr(0, 80);
}

// A CR LF line gets its line number when some other line of the file
// ends in a line feed alone: vim and neovim then read the file with its
// CRs as characters, and "/^int a;$/" would find nothing (E434), while a
// pattern that held the CR would be cut there.  Found by fuzzing from
// outside.  The file is looked at whole, and a CR LF pair split by the
// end of a read is no line feed alone.
TEST(TagLines, ACrLfLineOfAFileOfMixedEndsGetsItsLineNumber)
{
    std::string dir = makeTempDir();
    std::string crlfOnly = std::string(65535, ';').replace(0, 8, "int a;\r\n") + "\r\nint b;\r\n";
    static const struct { const char *note; std::string text; const char *tags; } cases[] = {
        { "a line feed alone after it", "int a;\r\nint b;\n",
          "a\tm.c\t1\nb\tm.c\t/^int b;$/\n" },
        { "a line feed alone far after it", "int a;\r\n" + std::string(200000, '\n'),
          "a\tm.c\t1\n" },
        { "CR LF alone, one pair across a read", crlfOnly,
          "a\tm.c\t/^int a;$/\nb\tm.c\t/^int b;$/\n" },
    };
    for (const auto &c : cases) {
        writeFile(dir + "/m.c", c.text);
        RunResult r = runRivor({ "-f", "-", "m.c" }, dir);
        EXPECT_EQ(0, r.status) << c.note << r.err;
        EXPECT_EQ(c.tags, r.out) << c.note;
    }
}

// A run that reads no source at all (every name missing, a directory
// without -R, a binary file, a list without names, a tree without
// sources) says why for each name, ends with status 1 and leaves the old
// tag file byte for byte; so does -a.  One source read is enough for the
// run to stand, with a message for each name not read.
TEST(NoSilentLoss, ARunThatReadsNoSourceKeepsTheTagFile)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "#define A 1\n");
    writeFile(dir + "/bin.c", std::string("\x7f" "ELF\x02\x01\x01\0\0\0#define B 2\n", 21));
    writeFile(dir + "/empty.list", "");
    writeFile(dir + "/gone.list", "gone.c\r\nsub\n");
    mkdir((dir + "/sub").c_str(), 0700);
    writeFile(dir + "/sub/notes.txt", "#define N 3\n");
    const std::string old = "OLD\told.c\t1\nZ\tz.c\t/^int Z;$/\n";
    static const struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        { { "nosuch.c" }, "nosuch.c: No such file or directory\n" },
        { { "." }, ".: Is a directory (use -R to tag the files in it)\n" },
        { { "bin.c" }, "bin.c: binary file, not scanned\n" },
        { { "nosuch.c", "bin.c", "-a" },
          "nosuch.c: No such file or directory\nbin.c: binary file, not scanned\n" },
        { { "-L", "empty.list" }, "empty.list: No file names\n" },
        { { "-L", "gone.list" },
          "'gone.c\\r': No such file or directory\n"
          "sub: Is a directory (use -R to tag the files in it)\n" },
        { { "-R", "sub" }, "sub: No C or C++ files found\n" },
        { { "-R", "nosuch" }, "nosuch: No such file or directory\n" },
        { { "-R", "--exclude=*.c", "--exclude=sub" }, ".: No C or C++ files found\n" },
    };
    for (const auto &c : cases) {
        for (const char *output : { "tags", "-" }) {
            writeFile(dir + "/tags", old);
            std::vector<std::string> args = c.args;
            args.push_back("-f");
            args.push_back(output);
            RunResult r = runRivor(args, dir);
            std::string what = ::testing::PrintToString(args);
            EXPECT_EQ(1, r.status) << what;
            EXPECT_EQ(c.err, r.err) << what;
            EXPECT_EQ("", r.out) << what;
            EXPECT_EQ(old, readFile(dir + "/tags")) << what;
        }
    }
    // Nothing is left beside the tag file.
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{ ".", "..", "a.c", "bin.c", "empty.list", "gone.list",
                                         "sub", "tags" }),
              names);

    // One source read: the tag file is replaced, the binary file said so.
    RunResult r = runRivor({ "nosuch.c", "bin.c", "a.c" }, dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("nosuch.c: No such file or directory\nbin.c: binary file, not scanned\n", r.err);
    EXPECT_EQ("A\ta.c\t1\n", readFile(dir + "/tags"));
}

// The file names of the duplicate warnings are messages too: a carriage
// return in one is shown escaped, while the tag file keeps the name as is.
TEST(CommandLine, DuplicateWarningsShowNamesSafely)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int twice;\n");
    writeFile(dir + "/b\r.c", "int twice;\n");
    RunResult r = runRivor({ "-W", "a.c", "b\r.c" }, dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Duplicate entry in a.c and 'b\\r.c': twice\n", r.err);
    EXPECT_EQ("twice\ta.c\t/^int twice;$/\ntwice\tb\r.c\t/^int twice;$/\n", readFile(dir + "/tags"));

    // Found by fuzzing: the names were printed raw, the file names quoted.
    // A name with the -s prefix holds its file's name, and a name read from
    // an old tag file (-a) may hold any byte.
    const std::string esc = "e\x1b[7mx.c";
    writeFile(dir + "/" + esc, "static int n;\nstatic int n;\n");
    static const struct {
        const char *note;
        std::vector<std::string> args;
        std::string old;  // the tag file before the run; empty: none
        std::string err;
    } cases[] = {
        { "a prefixed name", { "-s", "-W", "--", esc }, "",
          "Duplicate entry in 'e\\033[7mx.c': 'e\\033[7mx.c:n'\n" },
        { "a name of an old tag file", { "-a", "-W", "a.c" },
          "first\tz.c\t1\ntwice\x1b]0;x\x07\tz.c\t1\ntwice\x1b]0;x\x07\tz.c\t2\n",
          "Duplicate entry in z.c: 'twice\\033]0;x\\a'\n" },
    };
    for (const auto &c : cases) {
        remove((dir + "/tags").c_str());
        if (!c.old.empty())
            writeFile(dir + "/tags", c.old);
        r = runRivor(c.args, dir);
        EXPECT_EQ(0, r.status) << c.note << ": " << r.err;
        EXPECT_EQ(c.err, r.err) << c.note;
    }
}
