// tests/update_test.cpp: --update end to end: after files of a tree are
// edited, added and deleted, updating those files gives the bytes of a
// full run, in every form of tag file; the lines of other files stay byte
// for byte; a file named that is gone loses its lines.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

// Names shared between files and kinds, so that the order inside one name
// (a type before a function before a variable before a macro) counts.
static void writeFirstTree(const std::string &dir)
{
    mkdir((dir + "/src").c_str(), 0700);
    writeFile(dir + "/src/a.c", "struct shared { int x; };\nint foo(void) { return 1; }\n"
                                "static int bar;\n#define LIMIT 4\n");
    writeFile(dir + "/src/b.c", "int foo;\nint shared(void) { return 2; }\n#define bar 1\n");
    writeFile(dir + "/src/c.h", "typedef int foo;\nint gone_soon(int);\n#define LIMIT 8\n");
    writeFile(dir + "/src/d.c", "int keep_me;\n");
    writeFile(dir + "/src/e.c", "int e_only(void) { return 5; }\nint foo(int x) { return x; }\n");
}

// Edit b.c (a name renamed, one dropped, one added), add f.c, delete e.c.
static void changeTree(const std::string &dir)
{
    writeFile(dir + "/src/b.c", "int foo;\nint renamed(void) { return 2; }\nint LIMIT;\n"
                                "struct bar { int y; };\n");
    writeFile(dir + "/src/f.c", "int foo(void);\nint f_new;\n#define shared 3\n");
    unlink((dir + "/src/e.c").c_str());
}

TEST(Update, GivesTheBytesOfAFullRun)
{
    static const struct {
        const char *note;
        std::vector<std::string> options;
        bool unsorted;
        bool header;  // the file says its form: the update needs no option
    } forms[] = {
        { "sorted", {}, false, false },
        { "sorted, extended", { "-X", "-i+mpq" }, false, true },
        { "sorted, prototypes, numbers", { "-i+p", "-n" }, false, false },
        { "unsorted", { "-u", "-i+p" }, true, true },
        { "unsorted, extended", { "-u", "-X", "-N" }, true, true },
    };
    for (const auto &form : forms) {
        std::string dir = makeTempDir();
        writeFirstTree(dir);
        std::vector<std::string> first = form.options;
        // The files in the order of the walk; an unsorted update puts the
        // lines of the files it names at the end, so they come last here.
        for (const char *f : { "src/a.c", "src/c.h", "src/d.c", "src/e.c", "src/b.c" })
            first.push_back(f);
        ASSERT_EQ(0, runRivor(first, dir).status) << form.note;
        std::string before = readFile(dir + "/tags");
        changeTree(dir);
        // Named files: the edited one, the new one and the deleted one.
        std::vector<std::string> update = form.header ? std::vector<std::string>() : form.options;
        update.insert(update.end(), { "--update", "src/b.c", "src/f.c", "src/e.c" });
        RunResult r = runRivor(update, dir);
        EXPECT_EQ(0, r.status) << form.note;
        EXPECT_EQ("src/e.c: No such file or directory; its tags are removed\n", r.err) << form.note;
        std::vector<std::string> full = form.options;
        full.insert(full.end(), { "-f", "full", "src/a.c", "src/c.h", "src/d.c", "src/b.c", "src/f.c" });
        ASSERT_EQ(0, runRivor(full, dir).status);
        EXPECT_EQ(readFile(dir + "/full"), readFile(dir + "/tags")) << form.note << "\nbefore:\n" << before;
        // -u cannot unsort a sorted file that says so, nor sort an unsorted one.
        if (form.header) {
            std::string said = readFile(dir + "/tags");
            std::vector<std::string> other = { form.unsorted ? "--update" : "-u", "--update", "src/a.c" };
            ASSERT_EQ(0, runRivor(other, dir).status) << form.note;
            if (!form.unsorted) {
                EXPECT_EQ(said, readFile(dir + "/tags")) << form.note;
            }
        }
        // Nothing changed: an update changes no byte.
        std::string now = readFile(dir + "/tags");
        update = form.header ? std::vector<std::string>() : form.options;
        update.insert(update.end(), { "--update", "src/a.c" });
        ASSERT_EQ(0, runRivor(update, dir).status);
        if (!form.unsorted) {
            EXPECT_EQ(now, readFile(dir + "/tags")) << form.note;
        }
        // The walk of a directory: the files below it that are gone lose
        // their lines too.
        if (!form.unsorted) {
            unlink((dir + "/src/d.c").c_str());
            update = form.header ? std::vector<std::string>() : form.options;
            update.insert(update.end(), { "--update", "-R", "src" });
            r = runRivor(update, dir);
            EXPECT_EQ(0, r.status) << form.note << r.err;
            std::vector<std::string> walked = form.options;
            walked.insert(walked.end(), { "-f", "full", "-R", "src" });
            ASSERT_EQ(0, runRivor(walked, dir).status);
            EXPECT_EQ(readFile(dir + "/full"), readFile(dir + "/tags")) << form.note;
        }
    }
}

// The lines of the files not named are not touched, whatever their form:
// a line another program wrote, or one this one would write otherwise.
TEST(Update, KeepsOtherLinesByteForByte)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    const std::string old = "a\ta.c\t/^int old_a;$/\n"
                            "m\tm.c\t/^odd line, kept$/;\"\tzz\n"
                            "z\tz.c\t99\n";
    writeFile(dir + "/tags", old);
    RunResult r = runRivor({ "--update", "a.c" }, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("a\ta.c\t/^int a;$/\n"
              "m\tm.c\t/^odd line, kept$/;\"\tzz\n"
              "z\tz.c\t99\n",
              readFile(dir + "/tags"));
    // Only missing files named: their lines go, and the run went well.
    r = runRivor({ "--update", "z.c", "./m.c" }, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("a\ta.c\t/^int a;$/\n", readFile(dir + "/tags"));
    // A directory walked that is gone: the lines of its files go with it.
    writeFile(dir + "/tags", "a\ta.c\t/^int a;$/\nx\tgone/x.c\t1\ny\tgone/sub/y.c\t2\nz\tgone.c\t3\n");
    r = runRivor({ "--update", "-R", "gone" }, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("gone: No such file or directory; its tags are removed\n", r.err);
    EXPECT_EQ("a\ta.c\t/^int a;$/\nz\tgone.c\t3\n", readFile(dir + "/tags"));
    // An old line without a tab (cut short), of the name of a new line:
    // kept, and it names no file to read again.  Found by fuzzing from
    // outside: the update read memory at address 1 and crashed.
    writeFile(dir + "/tags", "a\ta.c\t/^int old_a;$/\na\n");
    r = runRivor({ "--update", "a.c" }, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("a\ta.c\t/^int a;$/\na\n", readFile(dir + "/tags"));
    // A tag file not there yet: a run as any other.
    unlink((dir + "/tags").c_str());
    r = runRivor({ "--update", "a.c" }, dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("a\ta.c\t/^int a;$/\n", readFile(dir + "/tags"));
}

// A file with a header says the options that shaped its lines; a run that
// adds to it takes them, and one that would mix in another form is
// refused before anything is touched.
TEST(Update, OneFormPerFile)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "struct s { int m; };\n");
    writeFile(dir + "/b.c", "int b(void) { return 0; }\n");
    ASSERT_EQ(0, runRivor({ "-X", "-i+mq", "a.c" }, dir).status);
    std::string made = readFile(dir + "/tags");
    EXPECT_NE(std::string::npos,
              made.find("!_TAG_PROGRAM_OPTIONS\t-X -i=defgtvSmq\t/options that shape the lines/\n"))
        << made;
    ASSERT_EQ(0, runRivor({ "-X", "-i+mq", "-f", "full", "a.c", "b.c" }, dir).status);
    for (const char *how : { "-a", "--update" }) {
        writeFile(dir + "/tags", made);
        RunResult r = runRivor({ how, "b.c" }, dir);
        EXPECT_EQ(0, r.status) << how << r.err;
        EXPECT_EQ(readFile(dir + "/full"), readFile(dir + "/tags")) << how;
        // The same options again are no conflict.
        writeFile(dir + "/tags", made);
        EXPECT_EQ(0, runRivor({ how, "-X", "-i+mq", "b.c" }, dir).status) << how;
        EXPECT_EQ(readFile(dir + "/full"), readFile(dir + "/tags")) << how;
        // A list that changes the file's list to itself is no conflict.
        writeFile(dir + "/tags", made);
        EXPECT_EQ(0, runRivor({ how, "-i+m", "-S", "b.c" }, dir).status) << how;
        EXPECT_EQ(readFile(dir + "/full"), readFile(dir + "/tags")) << how;
        static const struct {
            std::vector<std::string> options;
            const char *given;
        } conflicts[] = {
            { { "-i=defgtvS" }, "-i=defgtvS" },
            { { "-N" }, "-N" },
            { { "-i-m", "-B" }, "-i=defgtvSq -B" },  // -i changes the file's list
            { { "-s" }, "-i=defgtvPSmq" },
        };
        for (const auto &c : conflicts) {
            writeFile(dir + "/tags", made);
            std::vector<std::string> args = c.options;
            args.insert(args.end(), { how, "b.c" });
            r = runRivor(args, dir);
            EXPECT_EQ(1, r.status) << how << " " << c.given;
            EXPECT_EQ(std::string("tags: Tag file of the form '-X -i=defgtvSmq'; '") + c.given +
                          "' would put lines of another form in it (leave it out, or write the file anew)\n",
                      r.err);
            EXPECT_EQ(made, readFile(dir + "/tags")) << how << " " << c.given;
        }
    }
    // A plain file has no header, and takes the run's options as ever.
    ASSERT_EQ(0, runRivor({ "a.c" }, dir).status);
    EXPECT_EQ("s\ta.c\t/^struct s { int m; };$/\n", readFile(dir + "/tags"));
    ASSERT_EQ(0, runRivor({ "-a", "-n", "b.c" }, dir).status);
    EXPECT_EQ("b\tb.c\t1\ns\ta.c\t/^struct s { int m; };$/\n", readFile(dir + "/tags"));
}

// An editor's hook names the file saved as the editor has it: absolute, or
// from another directory; the update finds its lines all the same, and
// writes the new ones under the name the walk gives it.
TEST(Update, TheFileNamedAsTheEditorHasIt)
{
    std::string dir = makeTempDir();
    writeFirstTree(dir);
    ASSERT_EQ(0, runRivor({ "-R" }, dir).status);
    changeTree(dir);
    ASSERT_EQ(0, runRivor({ "-R", "-f", "full" }, dir).status);
    std::string sub = dir + "/src";
    const struct {
        std::vector<std::string> args;
        std::string cwd;
    } hooks[] = {
        { { "--update", dir + "/src/b.c", dir + "/src/f.c", "./src/e.c" }, dir },
        { { "--update", "-f", "../tags", "b.c", "f.c", "e.c" }, sub },
        { { "--update", "-f", dir + "/tags", "src/b.c", "src/f.c", "src/e.c" }, dir },
    };
    std::string first = readFile(dir + "/tags");
    for (const auto &h : hooks) {
        RunResult r = runRivor(h.args, h.cwd);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(readFile(dir + "/full"), readFile(dir + "/tags")) << h.args[1];
    }
}

// A directory of the walk that cannot be read is not known to be gone:
// the lines of its files stay.  As root, rivor runs as an unprivileged
// user, for whom modes count.
TEST(Update, AnUnreadableDirectoryKeepsItsLines)
{
    std::string dir = makeTempDir();
    mkdir((dir + "/sub").c_str(), 0777);
    mkdir((dir + "/sub/locked").c_str(), 0777);
    writeFile(dir + "/sub/a.c", "int a;\n");
    writeFile(dir + "/sub/locked/l.c", "int l;\n");
    writeFile(dir + "/tags", "a\tsub/a.c\t/^int old_a;$/\nl\tsub/locked/l.c\t/^int l;$/\n");
    chmod(dir.c_str(), 0777);
    chmod((dir + "/tags").c_str(), 0666);
    chmod((dir + "/sub/locked").c_str(), 0);
    ChildCommand child;
    child.argv = { RIVOR_BINARY, "--update", "-R", "sub" };
    child.cwd = dir;
    child.env = { "RIVOR" };
    child.asNobody = true;
    RunResult r = runChild(child);
    chmod((dir + "/sub/locked").c_str(), 0777);
    if (r.status != 0 && r.err.find("Permission denied") == std::string::npos)
        GTEST_SKIP() << "no unprivileged user can reach " << dir << ": " << r.err;
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("sub/locked: Permission denied\n", r.err);
    EXPECT_EQ("a\tsub/a.c\t/^int a;$/\nl\tsub/locked/l.c\t/^int l;$/\n", readFile(dir + "/tags"));
}
