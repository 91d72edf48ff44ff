// src/driver/driver_test.cpp: the program end to end: where the tag lines
// go, the list file, the rescan of a file whose first scan fails, and the
// sort and the duplicate check, failures included.

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

// A scratch place for one run: the sources in `work`, $TMPDIR in `tmp`.
struct Scratch {
    std::string work, tmp;
};

static Scratch newScratch()
{
    Scratch s;
    std::string dir = makeTempDir();
    s.work = dir + "/w";
    s.tmp = dir + "/tmp";
    mkdir(s.work.c_str(), 0700);
    mkdir(s.tmp.c_str(), 0700);
    return s;
}

static std::vector<std::string> envOf(const Scratch &s, std::vector<std::string> more = {})
{
    std::vector<std::string> env = { "TMPDIR=" + s.tmp, "LC_ALL", "LANG", "LC_COLLATE" };
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

static RunResult run(const Scratch &s, const std::vector<std::string> &args,
                     const std::string &stdinData = "", std::vector<std::string> env = {})
{
    return runRivor(args, s.work, envOf(s, env), stdinData);
}

// Run a shell script in the work directory, with $BIN naming the binary
// (the variable the program reads itself is cleared in the script).
static RunResult runScript(const Scratch &s, const std::string &script,
                           std::vector<std::string> env = {})
{
    ChildCommand child;
    child.argv = { "/bin/sh", "-c", "BIN='" RIVOR_BINARY "'; unset RIVOR; " + script };
    child.cwd = s.work;
    child.env = envOf(s, env);
    return runChild(child);
}

// What an unsorted tag file starts with, so that an editor does not
// search it by halves.
// The one line that says a file is unsorted.
static const char UnsortedWord[] = "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n";
static const char UnsortedHeader[] = "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
                                     "!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\n";

// Two small sources with macros that sort differently from their order.
static void writeSources(const Scratch &s)
{
    writeFile(s.work + "/a.c", "#define B 1\n#define A 2\n");
    writeFile(s.work + "/b.c", "#define D 1\n#define C 2\n");
}

TEST(Driver, OutputCases)
{
    static const struct {
        const char *note;
        std::vector<std::string> args;
        const char *file;     // where the lines must be; null: standard output
        const char *lines;
    } cases[] = {
        { "default tag file", { "a.c", "b.c" }, "tags",
          "A\ta.c\t2\nB\ta.c\t1\nC\tb.c\t2\nD\tb.c\t1\n" },
        { "named tag file", { "-f", "my.tags", "a.c" }, "my.tags", "A\ta.c\t2\nB\ta.c\t1\n" },
        { "-o names it too", { "-omy.tags", "a.c" }, "my.tags", "A\ta.c\t2\nB\ta.c\t1\n" },
        { "unsorted tag file", { "-u", "a.c", "b.c" }, "tags",
          "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
          "!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\n"
          "B\ta.c\t1\nA\ta.c\t2\nD\tb.c\t1\nC\tb.c\t2\n" },
        { "sorted standard output", { "-f", "-", "b.c", "a.c" }, nullptr,
          "A\ta.c\t2\nB\ta.c\t1\nC\tb.c\t2\nD\tb.c\t1\n" },
        { "unsorted standard output", { "-u", "-f", "-", "b.c", "a.c" }, nullptr,
          "D\tb.c\t1\nC\tb.c\t2\nB\ta.c\t1\nA\ta.c\t2\n" },
        // -a has nothing to append to in standard-output mode.
        { "append to standard output", { "-a", "-f", "-", "a.c" }, nullptr,
          "A\ta.c\t2\nB\ta.c\t1\n" },
        { "warnings off with -u", { "-W", "-u", "-f", "-", "a.c" }, nullptr,
          "B\ta.c\t1\nA\ta.c\t2\n" },
        { "warnings on", { "-W", "a.c" }, "tags", "A\ta.c\t2\nB\ta.c\t1\n" },
        { "warnings on and off again", { "-W", "-w", "a.c" }, "tags", "A\ta.c\t2\nB\ta.c\t1\n" },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeSources(s);
        RunResult r = run(s, c.args);
        EXPECT_EQ(0, r.status) << c.note << ": " << r.err;
        EXPECT_EQ("", r.err) << c.note;
        if (c.file != nullptr) {
            EXPECT_EQ(c.lines, readFile(s.work + "/" + c.file)) << c.note;
            EXPECT_EQ("", r.out) << c.note;
        } else {
            EXPECT_EQ(c.lines, r.out) << c.note;
            EXPECT_FALSE(fileExists(s.work + "/tags")) << c.note;
            EXPECT_FALSE(fileExists(s.work + "/-")) << c.note;
        }
        EXPECT_TRUE(entriesOf(s.tmp).empty()) << c.note << ": a temporary file is left";
    }
}

TEST(Driver, RunWithoutTags)
{
    static const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        { { "empty.c" }, "" },
        { { "-f", "-", "empty.c" }, "" },
        { { "-x", "empty.c" }, "" },
        { { "-u", "-f", "-", "empty.c" }, "" },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeFile(s.work + "/empty.c", "/* nothing */\n");
        RunResult r = run(s, c.args);
        EXPECT_EQ(0, r.status) << c.args[0] << ": " << r.err;
        EXPECT_EQ("", r.err) << c.args[0];
        EXPECT_EQ(c.out, r.out) << c.args[0];
        // Lines that go to standard output leave no tag file behind.
        EXPECT_EQ(c.args.size() == 1, fileExists(s.work + "/tags")) << c.args[0];
        EXPECT_TRUE(entriesOf(s.tmp).empty());
    }
    // A named tag file is still created, empty.
    Scratch s = newScratch();
    writeFile(s.work + "/empty.c", "");
    writeFile(s.work + "/tags", "old\tx.c\t1\n");
    EXPECT_EQ(0, run(s, { "empty.c" }).status);
    EXPECT_EQ("", readFile(s.work + "/tags"));
}

TEST(Driver, AppendSortsTheWholeFileOnlyWhenTagsWereAdded)
{
    Scratch s = newScratch();
    writeSources(s);
    writeFile(s.work + "/empty.c", "");
    const std::string old = "Z\tz.c\t9\nA\ta.c\t2\n";  // unsorted, and A again below
    writeFile(s.work + "/tags", old);
    RunResult r = run(s, { "-a", "empty.c" });
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(old, readFile(s.work + "/tags")) << "nothing added: left as it was";
    r = run(s, { "-a", "a.c" });
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("A\ta.c\t2\nB\ta.c\t1\nZ\tz.c\t9\n", readFile(s.work + "/tags"));
}

TEST(Driver, ListingGoesToStandardOutputWhateverTheTagFileName)
{
    Scratch s = newScratch();
    writeSources(s);
    writeFile(s.work + "/named", "not a tag file\n");
    RunResult r = run(s, { "-x", "-f", "named", "a.c" });
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("not a tag file\n", readFile(s.work + "/named"));
    EXPECT_FALSE(fileExists(s.work + "/tags"));
    EXPECT_NE(std::string::npos, r.out.find("#define A 2")) << r.out;
    EXPECT_TRUE(entriesOf(s.tmp).empty());
    // Nor is a file named "-" looked at or touched by -f -.
    writeFile(s.work + "/-", "not a tag file\n");
    r = run(s, { "-f", "-", "a.c" });
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("A\ta.c\t2\nB\ta.c\t1\n", r.out);
    EXPECT_EQ("not a tag file\n", readFile(s.work + "/-"));
    // Unsorted, the listing goes out in the order found.
    r = run(s, { "-x", "-u", "a.c" });
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_LT(r.out.find("#define B 1"), r.out.find("#define A 2")) << r.out;
}

TEST(Driver, FatalStartUpErrors)
{
    static const struct {
        const char *note;
        std::vector<std::string> args;
        const char *err;  // found in standard error
    } cases[] = {
        { "no files", {}, "No files specified" },
        { "only options", { "-u" }, "No files specified" },
        { "tag file in a missing directory", { "-f", "no/tags", "a.c" },
          "no/tags: No such file or directory\n" },
        { "missing list file", { "-L", "nolist", "a.c" }, "nolist: No such file or directory\n" },
        { "missing list file, standard output", { "-f", "-", "-L", "nolist", "a.c" },
          "nolist: No such file or directory\n" },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeSources(s);
        RunResult r = run(s, c.args);
        EXPECT_EQ(1, r.status) << c.note;
        EXPECT_NE(std::string::npos, r.err.find(c.err)) << c.note << ": " << r.err;
        EXPECT_EQ("", r.out) << c.note;
        // The temporary file made before the list file was tried is gone.
        EXPECT_TRUE(entriesOf(s.tmp).empty()) << c.note;
    }
    // A run that cannot read its list keeps the old tag file.
    Scratch s = newScratch();
    writeFile(s.work + "/tags", "x\tx.c\t1\n");
    EXPECT_EQ(1, run(s, { "-L", "nolist" }).status);
    EXPECT_EQ("x\tx.c\t1\n", readFile(s.work + "/tags"));
    EXPECT_EQ((std::vector<std::string>{ "tags" }), entriesOf(s.work + "/."));
}

// A name that cannot be opened is skipped with its message; one that is
// no file to read (a directory) is a failure of the run, reported, and the
// other files are tagged all the same.
TEST(Driver, UnreadableSourcesAreSkipped)
{
    Scratch s = newScratch();
    writeSources(s);
    mkdir((s.work + "/dir.c").c_str(), 0700);
    RunResult r = run(s, { "-u", "-f", "-", "missing.c", "a.c" });
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("missing.c: No such file or directory\n", r.err);
    EXPECT_EQ("B\ta.c\t1\nA\ta.c\t2\n", r.out);
    r = run(s, { "-u", "-f", "-", "missing.c", "dir.c", "a.c" });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("missing.c: No such file or directory\n"
              "dir.c: Is a directory (use -R to tag the files in it)\n",
              r.err);
    EXPECT_EQ("B\ta.c\t1\nA\ta.c\t2\n", r.out);
}

TEST(Driver, ListFile)
{
    // A name of 1150 characters: eleven directories of 100 and a file.
    const int depth = 11;
    std::string longName;
    for (int i = 0; i < depth; i++)
        longName += std::string(100, 'd') + "/";
    longName += std::string(1150 - longName.size() - 2, 'f') + ".c";
    ASSERT_EQ(1150u, longName.size());

    const struct {
        const char *note;
        std::vector<std::string> args;
        std::string list, stdinData;
        std::string out, err;
    } cases[] = {
        { "list, then arguments", { "-L", "list", "b.c" }, "a.c\nb.c\n", "",
          "B\ta.c\t1\nA\ta.c\t2\nD\tb.c\t1\nC\tb.c\t2\nD\tb.c\t1\nC\tb.c\t2\n", "" },
        // An option after a name is an option all the same.
        { "arguments first on the line", { "b.c", "-L", "list" }, "a.c\n", "",
          "B\ta.c\t1\nA\ta.c\t2\nD\tb.c\t1\nC\tb.c\t2\n", "" },
        { "standard input", { "-L", "-" }, "", "b.c\na.c\n",
          "D\tb.c\t1\nC\tb.c\t2\nB\ta.c\t1\nA\ta.c\t2\n", "" },
        { "no final newline", { "-L", "list" }, "a.c\nb.c", "",
          "B\ta.c\t1\nA\ta.c\t2\nD\tb.c\t1\nC\tb.c\t2\n", "" },
        // An empty line is an empty name, which cannot be opened (perror
        // leaves out the colon for an empty name).
        { "empty line", { "-L", "list" }, "a.c\n\nb.c\n", "",
          "B\ta.c\t1\nA\ta.c\t2\nD\tb.c\t1\nC\tb.c\t2\n", "No such file or directory\n" },
        // Names are taken as they stand: the CR stays when a file of that
        // name exists, blanks too.  Else a list made on another system
        // names the file without its CR; a name found neither way shows
        // its CR in the message.
        { "CR LF", { "-L", "list" }, "a.c\r\n", "", "R\ta.c\r\t1\n", "" },
        { "CR LF of another system", { "-L", "list" }, "b.c\r\nnone.c\r\n", "",
          "D\tb.c\t1\nC\tb.c\t2\n", "'none.c\\r': No such file or directory\n" },
        { "blanks kept", { "-L", "list" }, " a.c\n", "", "",
          " a.c: No such file or directory\n" },
        { "empty list", { "-L", "list" }, "", "", "", "list: No file names\n" },
        // A line longer than 1023 characters is one name all the same.
        { "long name", { "-L", "list" }, longName + "\nb.c\n", "",
          "L\t" + longName + "\t1\nD\tb.c\t1\nC\tb.c\t2\n", "" },
        { "long name on standard input", { "-L", "-" }, "", "a.c\n" + longName,
          "B\ta.c\t1\nA\ta.c\t2\nL\t" + longName + "\t1\n", "" },
        { "long line is not cut into names", { "-L", "list" }, longName + "b.c\n", "", "",
          longName + "b.c: No such file or directory\n" },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeSources(s);
        writeFile(s.work + "/a.c\r", "#define R 1\n");
        std::string dir = s.work;
        for (int i = 0; i < depth; i++)
            mkdir((dir += "/" + std::string(100, 'd')).c_str(), 0700);
        writeFile(s.work + "/" + longName, "#define L 1\n");
        writeFile(s.work + "/list", c.list);
        std::vector<std::string> args = { "-u", "-f", "-" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run(s, args, c.stdinData);
        // Here a run that reads no source is one without lines: status 1.
        EXPECT_EQ(c.out.empty() ? 1 : 0, r.status) << c.note;
        EXPECT_EQ(c.out, r.out) << c.note;
        EXPECT_EQ(c.err, r.err) << c.note;
    }
}

// The first scan of bad.c fails at the stray '}' after tagging x, and so
// does the second; only the second scan's line may remain.
static const char BadSource[] = "int x;\n}\n#define M 1\n";
static const char BadLine[] = "x\tbad.c\t/^int x;$/\n";

// A failing source whose lines fill far more than the driver holds back,
// so that the failed scan's lines have reached the output before the scan
// fails; and the tag lines of its rescan.
static const int BigCount = 150000;
static std::string bigSource()
{
    std::string text;
    for (int i = 0; i < BigCount; i++)
        text += "int v" + std::to_string(i) + ";\n";
    return text + "}\n";
}
static const std::string &bigLines()
{
    static std::string lines;
    if (lines.empty())
        for (int i = 0; i < BigCount; i++)
            lines += "v" + std::to_string(i) + "\tbig.c\t/^int v" + std::to_string(i) + ";$/\n";
    return lines;
}

TEST(Driver, FailedScanIsTakenBackBeforeTheRescan)
{
    static const struct {
        const char *note;
        const char *script;  // output in the file out
        std::string before;  // out before the run
        std::string after;
    } cases[] = {
        { "tag file", "\"$BIN\" -u -f out bad.c a.c", "",
          std::string(UnsortedHeader) + BadLine + "B\ta.c\t1\nA\ta.c\t2\n" },
        { "from a list", "printf 'a.c\\nbad.c\\n' >list; \"$BIN\" -u -f out -L list", "",
          std::string(UnsortedHeader) + "B\ta.c\t1\nA\ta.c\t2\n" + BadLine },
        { "sorted", "\"$BIN\" -f out bad.c bad.c", "", BadLine },
        // Only this run's lines are taken back.
        { "appended", "\"$BIN\" -a -u -f out a.c bad.c", std::string(UnsortedWord) + "old\to.c\t1\n",
          std::string(UnsortedWord) + "old\to.c\t1\nB\ta.c\t1\nA\ta.c\t2\n" + BadLine },
        { "standard output, a file", "\"$BIN\" -u -f - bad.c >out", "", BadLine },
        { "standard output, through the temporary file", "\"$BIN\" -f - bad.c >out", "",
          BadLine },
        // Standard output opened for appending: the lines so far are not
        // this run's to take back.
        { "standard output, appended", "\"$BIN\" -u -f - bad.c >>out", "keep\n",
          std::string("keep\n") + BadLine },
        { "standard output, appended after lines", "\"$BIN\" -u -f - a.c bad.c >>out", "keep\n",
          std::string("keep\nB\ta.c\t1\nA\ta.c\t2\n") + BadLine },
        // Lines the failed scan had already passed to the output are cut
        // off it again.
        { "tag file, lines already written", "\"$BIN\" -u -f out a.c big.c", "",
          std::string(UnsortedHeader) + "B\ta.c\t1\nA\ta.c\t2\n" + bigLines() },
        { "appended, lines already written", "\"$BIN\" -a -u -f out a.c big.c",
          std::string(UnsortedWord) + "old\to.c\t1\n",
          std::string(UnsortedWord) + "old\to.c\t1\nB\ta.c\t1\nA\ta.c\t2\n" + bigLines() },
        { "standard output appended, lines already written",
          "\"$BIN\" -u -f - a.c big.c >>out", "keep\n",
          "keep\nB\ta.c\t1\nA\ta.c\t2\n" + bigLines() },
        // A pipe cannot be taken back, but a failed scan's lines are held
        // until the file is done: only the rescan's go through.
        { "standard output, a pipe", "\"$BIN\" -u -f - bad.c | cat >out", "",
          std::string(BadLine) },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeSources(s);
        writeFile(s.work + "/bad.c", BadSource);
        writeFile(s.work + "/big.c", bigSource());
        writeFile(s.work + "/out", c.before);
        RunResult r = runScript(s, c.script);
        EXPECT_EQ(0, r.status) << c.note << ": " << r.err;
        std::string out = readFile(s.work + "/out");
        if (c.after.size() < 1000) {
            EXPECT_EQ(c.after, out) << c.note;
        } else {
            // A diff of texts this long would take more memory than is here.
            size_t at = std::mismatch(out.begin(), out.end(), c.after.begin(), c.after.end())
                            .first - out.begin();
            EXPECT_TRUE(c.after == out) << c.note << ": " << out.size() << " bytes for "
                                        << c.after.size() << ", first difference at " << at
                                        << ": " << out.substr(at, 60);
        }
    }
}

TEST(Driver, DuplicateWarnings)
{
    static const struct {
        const char *note;
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        { "two files", { "-W", "a.c", "b.c" }, "Duplicate entry in a.c and b.c: count\n" },
        { "one file, two lines", { "-W", "two.c" }, "Duplicate entry in two.c: count\n" },
        { "three files", { "-W", "a.c", "b.c", "c.c" },
          "Duplicate entry in a.c and b.c: count\nDuplicate entry in a.c and c.c: count\n" },
        // The same line twice is dropped by the sort, so it is no duplicate.
        { "same file twice", { "-W", "a.c", "a.c" }, "" },
        { "not asked for", { "a.c", "b.c" }, "" },
        { "switched off", { "-W", "-u", "a.c", "b.c" }, "" },
        { "standard output", { "-W", "-f", "-", "a.c", "b.c" },
          "Duplicate entry in a.c and b.c: count\n" },
        // In a listing the file is the fourth blank-separated field.
        { "listing", { "-W", "-x", "a.c", "b.c" }, "Duplicate entry in a.c and b.c: count\n" },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        for (const char *f : { "a.c", "b.c", "c.c" })
            writeFile(s.work + "/" + f, "#define count 1\n");
        writeFile(s.work + "/two.c", "#define count 1\n#define count 2\n");
        RunResult r = run(s, c.args);
        EXPECT_EQ(0, r.status) << c.note;
        EXPECT_EQ(c.err, r.err) << c.note;
    }
}

TEST(Driver, WarningsComeBeforeTheCopiedLines)
{
    Scratch s = newScratch();
    writeFile(s.work + "/a.c", "#define count 1\n");
    writeFile(s.work + "/b.c", "#define count 1\n");
    RunResult r = runScript(s, "\"$BIN\" -W -f - a.c b.c >out 2>&1");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Duplicate entry in a.c and b.c: count\ncount\ta.c\t1\ncount\tb.c\t1\n",
              readFile(s.work + "/out"));
}

// A tag file name is only ever a file name: no character of it acts as
// syntax of any kind, and one that looks like an option or an assignment
// is neither.
TEST(Driver, TagFileNamesWithAwkwardCharacters)
{
    static const char *const names[] = {
        "-my tags", "it's \"q\"; rm -rf x", "$(touch pwned)`touch pwned`", "x=1", "-o",
        "*", " lead and trail ",
    };
    for (const char *name : names) {
        Scratch s = newScratch();
        writeFile(s.work + "/a.c", "#define count 1\n#define A 2\n");
        writeFile(s.work + "/b.c", "#define count 1\n");
        mkdir((s.work + "/x").c_str(), 0700);
        RunResult r = run(s, { "-W", "-f", name, "a.c", "b.c" });
        EXPECT_EQ(0, r.status) << name << ": " << r.err;
        EXPECT_EQ("Duplicate entry in a.c and b.c: count\n", r.err) << name;
        EXPECT_EQ("A\ta.c\t2\ncount\ta.c\t1\ncount\tb.c\t1\n", readFile(s.work + "/" + name))
            << name;
        EXPECT_FALSE(fileExists(s.work + "/pwned")) << name;
        EXPECT_TRUE(fileExists(s.work + "/x")) << name;
    }
}

// The scratch files of the sort are made in $TMPDIR (or /tmp) and never
// seen there.
TEST(Driver, ScratchFilesInTmpdir)
{
    std::string many;
    for (int i = 0; i < 20000; i++)
        many += "#define M" + std::to_string(i * 7919 % 20000) + " 1\n";
    for (const char *tmpdir : { "t m;p$(touch pwned)'", "-t" }) {
        Scratch s = newScratch();
        writeFile(s.work + "/many.c", many);
        mkdir((s.work + "/" + tmpdir).c_str(), 0700);
        RunResult r = run(s, { "-W", "-f", "-", "many.c" }, "", { std::string("TMPDIR=") + tmpdir });
        EXPECT_EQ(0, r.status) << tmpdir << ": " << r.err;
        EXPECT_EQ(0u, r.out.find("M0\tmany.c\t1\nM1\tmany.c\t")) << tmpdir;
        EXPECT_TRUE(entriesOf(s.work + "/" + tmpdir).empty()) << tmpdir;
        EXPECT_FALSE(fileExists(s.work + "/pwned"));
    }
    // A TMPDIR that does not exist: the sort has nowhere to put its runs.
    Scratch s = newScratch();
    writeSources(s);
    RunResult r = run(s, { "-f", "-", "a.c" }, "", { "TMPDIR=" + s.work + "/none" });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(s.work + "/none: No such file or directory\n", r.err);
    EXPECT_EQ("", r.out);
    writeFile(s.work + "/tags", "old\to.c\t1\n");
    r = run(s, { "a.c" }, "", { "TMPDIR=" + s.work + "/none" });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("old\to.c\t1\n", readFile(s.work + "/tags"));
}

// Build a locale whose collation is not byte order, if the machine can.
static std::string localeDir()
{
    static std::string dir;
    static bool tried;
    if (!tried) {
        tried = true;
        std::string d = makeTempDir();
        ChildCommand child;
        child.argv = { "/usr/bin/env", "localedef", "-i", "en_US", "-f", "UTF-8",
                      d + "/en_US.UTF-8" };
        runChild(child);
        if (fileExists(d + "/en_US.UTF-8/LC_COLLATE"))
            dir = d;
    }
    return dir;
}

TEST(Driver, SortIsInByteOrderWhateverTheLocale)
{
    std::string loc = localeDir();
    if (loc.empty())
        GTEST_SKIP() << "no locale with a collation other than byte order";
    static const char *const settings[] = {
        "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8", "LC_COLLATE=en_US.UTF-8",
    };
    for (const char *setting : settings) {
        Scratch s = newScratch();
        writeFile(s.work + "/t.c", "#define a 1\n#define B 2\n#define _x 3\n");
        // The test shows nothing unless the locale really sorts otherwise.
        RunResult plain = runScript(s, "sort t.c", { "LOCPATH=" + loc, setting });
        if (plain.out != "#define a 1\n#define B 2\n#define _x 3\n")
            GTEST_SKIP() << setting << " sorts in byte order here";
        for (const char *out : { "tags", "-" }) {
            RunResult r = run(s, { "-f", out, "t.c" }, "", { "LOCPATH=" + loc, setting });
            EXPECT_EQ(0, r.status) << r.err;
            EXPECT_EQ("B\tt.c\t2\n_x\tt.c\t3\na\tt.c\t1\n",
                      *out == '-' ? r.out : readFile(s.work + "/tags"))
                << setting;
        }
    }
}

// A new tag file is given room on disk ahead of its lines and cut to its
// length at the end: the room is no part of the file, and room that the
// limit on a file's size refuses fails nothing that fits.
TEST(Driver, RoomAheadOfTheLinesIsNotKept)
{
    std::string many;
    for (int i = 0; i < 500; i++)
        many += "#define M" + std::to_string(i) + " 1\n";
    for (const char *limit : { "", "trap '' XFSZ; ulimit -f 64; " })
    for (const char *mode : { "-u", "-W" }) {
        Scratch s = newScratch();
        writeFile(s.work + "/many.c", many);
        RunResult r = runScript(s, std::string(limit) + "\"$BIN\" " + mode + " -f new.tags many.c");
        EXPECT_EQ(0, r.status) << limit << mode << ": " << r.err;
        std::string tags = readFile(s.work + "/new.tags");
        EXPECT_EQ(std::string::npos, tags.find('\0')) << limit << mode;
        size_t lines = 0;
        for (size_t at = 0; (at = tags.find("\tmany.c\t", at)) != std::string::npos; at++)
            lines++;
        EXPECT_EQ(500u, lines) << limit << mode;
    }
}

TEST(Driver, WriteErrorOnTheTagOutputIsAFailure)
{
    std::string many;
    for (int i = 0; i < 500; i++)
        many += "#define M" + std::to_string(i) + " 1\n";
    static const struct {
        const char *note;
        const char *script;
        const char *err;       // the start of standard error
    } cases[] = {
        { "standard output full", "\"$BIN\" -u -f - many.c >/dev/full",
          "standard output: No space left on device\n" },
        { "sorted to a full output", "\"$BIN\" -f - many.c >/dev/full",
          "standard output: No space left on device\n" },
        { "file too large", "trap '' XFSZ; ulimit -f 4; \"$BIN\" -u -f big.tags many.c",
          "big.tags: File too large\n" },
        { "file too large, appending", "trap '' XFSZ; ulimit -f 4; \"$BIN\" -u -a -f big.tags many.c",
          "big.tags: File too large\n" },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeFile(s.work + "/many.c", many);
        RunResult r = runScript(s, c.script);
        EXPECT_EQ(1, r.status) << c.note;
        EXPECT_EQ(0u, r.err.find(c.err)) << c.note << ": " << r.err;
        EXPECT_TRUE(entriesOf(s.tmp).empty()) << c.note;
        EXPECT_FALSE(fileExists(s.work + "/big.tags")) << c.note;
    }
}
