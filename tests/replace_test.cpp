// tests/replace_test.cpp: a named tag file is replaced whole.  A run that
// fails, or is interrupted at any point, leaves the old file byte for byte
// as it was and nothing beside it (after SIGKILL, only the unfinished new
// file, named as such); a run that succeeds keeps the old file's
// permission bits and its symbolic link.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

// A tree of sources under dir/src, listed in dir/list, whose tag file is
// some megabytes: large enough that a run takes a while to interrupt.
static void writeTree(const std::string &dir, int files, int macros)
{
    mkdir((dir + "/src").c_str(), 0755);
    std::string list;
    for (int f = 0; f < files; f++) {
        std::string text;
        char line[96];
        for (int i = 0; i < macros; i++) {
            snprintf(line, sizeof line, "#define NAME_%d_%d %d\nint var_%d_%d;\n", (i * 7919) % macros, f,
                     i, i, f);
            text += line;
        }
        std::string name = "src/f" + std::to_string(f) + ".c";
        writeFile(dir + "/" + name, text);
        list += name + "\n";
    }
    writeFile(dir + "/list", list);
}

static pid_t startScript(const std::string &dir, const std::string &script)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        unsetenv("RIVOR");
        setenv("BIN", RIVOR_BINARY, 1);
        setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)NULL);
        _exit(127);
    }
    return pid;
}

// The exit status, or 128 + the signal.
static int await(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static double now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static const char OldTags[] = "old\told.c\t/^int old;$/\nolder\told.c\t7\n";

static RunResult runIn(const std::string &dir, const std::string &script, bool asNobody = false)
{
    ChildCommand child;
    child.argv = { "/bin/sh", "-c", std::string("BIN=") + RIVOR_BINARY + "; " + script };
    child.cwd = dir;
    child.env = { "RIVOR" };
    child.asNobody = asNobody;
    child.timeout = 60;
    return runChild(child);
}

// An interruption at any moment of a run, in the scan, the sort or the
// rename, leaves the old tag file as it was; SIGKILL may leave the
// unfinished new file, and nothing else (lines appended in place to the old
// file stay after SIGKILL, which cannot be caught).
TEST(ReplaceWhole, InterruptedRunKeepsTheOldFile)
{
    std::string dir = makeTempDir();
    mkdir((dir + "/tmp").c_str(), 0700);
    writeTree(dir, 24, 6000);
    static const char *const scripts[] = {
        "exec \"$BIN\" -L list",
        "exec \"$BIN\" -W -L list",
        "exec \"$BIN\" -u -L list",
        "exec \"$BIN\" -a -L list",
        "exec \"$BIN\" -a -u -L list",
        "exec \"$BIN\" --update -L list",
        "exec \"$BIN\" --update -u -L list",
    };
    for (const char *script : scripts) {
        // How long a whole run takes: the interruptions are spread over it.
        writeFile(dir + "/tags", OldTags);
        double start = now();
        ASSERT_EQ(0, await(startScript(dir, script))) << script;
        double span = now() - start;
        std::string whole = readFile(dir + "/tags");
        ASSERT_NE(OldTags, whole) << script;
        int k = 0;
        for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGKILL }) {
            for (int step = 0; step < 6; step++, k++) {
                writeFile(dir + "/tags", OldTags);
                pid_t pid = startScript(dir, script);
                usleep((useconds_t)(span * 1e6 * (step + 0.5) / 6));
                kill(pid, sig);
                int status = await(pid);
                std::string tags = readFile(dir + "/tags");
                // A run that ended before the signal came has replaced it.
                if (status == 0) {
                    EXPECT_TRUE(tags == whole) << script << " " << sig << " " << step;
                    continue;
                }
                EXPECT_EQ(128 + sig, status) << script;
                // A run ended by a signal has changed nothing: once the
                // new file is in place, a stop waits for the exit.  Only
                // SIGKILL, which cannot wait, may come after the rename.
                bool kept = tags == OldTags || (sig == SIGKILL && tags == whole);
                // Appending in place, only SIGKILL can leave lines after the old ones.
                if (sig == SIGKILL && strstr(script, "-a -u") != NULL)
                    kept = tags.compare(0, sizeof OldTags - 1, OldTags) == 0;
                EXPECT_TRUE(kept) << script << " " << sig << " " << step;
                std::vector<std::string> left = entriesOf(dir);
                for (const std::string &name : left) {
                    bool expected = name == "list" || name == "src" || name == "tags" || name == "tmp" ||
                                    (sig == SIGKILL && name.find("tags.rivor-unfinished-") == 0);
                    EXPECT_TRUE(expected) << script << " " << sig << ": " << name << " left";
                    if (name.find("tags.rivor-unfinished-") == 0)
                        unlink((dir + "/" + name).c_str());
                }
                // The sort's scratch files have no name, even after SIGKILL.
                EXPECT_TRUE(entriesOf(dir + "/tmp").empty()) << script << " " << sig;
            }
        }
    }
}

// A stop signal that comes the moment the new file has replaced the old
// one ends the run as it would have ended: the file is the new one.
TEST(ReplaceWhole, AStopAfterTheFileIsInPlaceEndsTheRunWell)
{
    std::string dir = makeTempDir();
    mkdir((dir + "/tmp").c_str(), 0700);
    writeTree(dir, 4, 200);
    for (const char *options : { "", "-u", "-a", "--update" }) {
        writeFile(dir + "/whole", OldTags);
        RunResult whole = runIn(dir, std::string("\"$BIN\" ") + options + " -L list -f whole");
        ASSERT_EQ(0, whole.status) << options;
        for (int sig : { SIGINT, SIGTERM, SIGHUP }) {
            writeFile(dir + "/tags", OldTags);
            std::string script = "LD_PRELOAD=" RIVOR_STOP_AFTER_RENAME " STOP_AFTER_RENAME=" +
                                 std::to_string(sig) + " ASAN_OPTIONS=verify_asan_link_order=0 \"$BIN\" " +
                                 options + " -L list";
            RunResult r = runIn(dir, script);
            EXPECT_EQ(0, r.status) << options << " " << sig << ": " << r.err;
            EXPECT_TRUE(readFile(dir + "/whole") == readFile(dir + "/tags")) << options << " " << sig;
            EXPECT_EQ((std::vector<std::string>{ "list", "src", "tags", "tmp", "whole" }), entriesOf(dir))
                << options << " " << sig;
        }
        unlink((dir + "/whole").c_str());
    }
}

// A damaged line kept from the old file (-a sorted, --update) that would
// begin the new one would make the guard refuse the file from then on:
// the run keeps the old file and names the line; one further down stays.
TEST(ReplaceWhole, AKeptDamagedLineThatWouldBeginTheFileKeepsTheOldFile)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/x.c", "int b;\nint c;\n");
    static const struct {
        const char *old;
        const char *options;
        const char *shown;  // the line in the message; null: the run goes well
    } cases[] = {
        { "b\tx.c\t/^int b;$/\nA\tgo", "-a", "'A\\tgo'" },
        { "b\tx.c\t/^int b;$/\n!_T\n", "-a", "'!_T'" },
        { "b\tx.c\t/^int b;$/\n!_T\n", "--update", "'!_T'" },
        { "b\tx.c\t/^int b;$/\n\x01zz\n", "-a", "'\\001zz'" },
        // Not first, the damaged line stays where it is.
        { "q\tz.c\t1\nA\tgo\n", "--update", nullptr },
        { "q\tz.c\t1\nA\tgo\n", "--update -u", nullptr },
        // Unsorted, a file without a header gets the word that it is
        // unsorted first.
        { "b\tx.c\t/^int b;$/\nA\tgo\n", "--update -u", nullptr },
        { "b\tx.c\t/^int b;$/\nA\tgo", "-a -u", nullptr },
    };
    for (const auto &c : cases) {
        writeFile(dir + "/tags", c.old);
        RunResult r = runIn(dir, std::string("\"$BIN\" ") + c.options + " x.c");
        std::string tags = readFile(dir + "/tags");
        if (c.shown == nullptr) {
            EXPECT_EQ(0, r.status) << c.old << c.options << r.err;
            EXPECT_NE(std::string::npos, tags.find("A\tgo")) << c.old << c.options;
        } else {
            EXPECT_EQ(1, r.status) << c.old << c.options;
            EXPECT_EQ(std::string("tags: The kept line ") + c.shown +
                          " is no tag line and would begin the tag file, which is left as it was "
                          "(remove the line, or write the file anew)\n",
                      r.err)
                << c.old << c.options;
            EXPECT_EQ(c.old, tags) << c.old << c.options;
        }
        EXPECT_EQ((std::vector<std::string>{ "tags", "x.c" }), entriesOf(dir)) << c.old << c.options;
        // The file is taken by the next run.
        EXPECT_EQ(0, runIn(dir, "\"$BIN\" -f tags x.c").status) << c.old << c.options;
    }
}

// Failures found during or after the scan keep the old file too, and say
// so with status 1.
TEST(ReplaceWhole, FailedRunKeepsTheOldFile)
{
    std::string dir = makeTempDir();
    mkdir((dir + "/tmp").c_str(), 0700);
    writeTree(dir, 4, 6000);
    mkdir((dir + "/sub").c_str(), 0755);
    static const struct {
        const char *note;
        const char *script;
        const char *err;  // standard error begins with it
    } cases[] = {
        { "a list that cannot be read on", "\"$BIN\" -L sub", "sub: Is a directory\nsub: No file names\n" },
        { "a list that cannot be read on, unsorted", "\"$BIN\" -u -L sub", "sub: Is a directory\nsub: No file names\n" },
        // The sort's runs in $TMPDIR reach the limit first.
        { "a size limit, sorted", "trap '' XFSZ; ulimit -f 400; \"$BIN\" -L list", "tmp: File too large\n" },
        { "a size limit, unsorted", "trap '' XFSZ; ulimit -f 400; \"$BIN\" -u -L list",
          "tags: File too large\n" },
        { "a size limit, appended", "trap '' XFSZ; ulimit -f 400; \"$BIN\" -a -L list",
          "tmp: File too large\n" },
        { "a size limit, appended unsorted", "trap '' XFSZ; ulimit -f 400; \"$BIN\" -a -u -L list",
          "tags: File too large\n" },
    };
    for (const auto &c : cases) {
        writeFile(dir + "/tags", OldTags);
        ChildCommand child;
        child.argv = { "/bin/sh", "-c", std::string("BIN=") + RIVOR_BINARY + "; " + c.script };
        child.cwd = dir;
        child.env = { "RIVOR", "TMPDIR=" + dir + "/tmp" };
        child.timeout = 120;
        RunResult r = runChild(child);
        EXPECT_EQ(1, r.status) << c.note;
        EXPECT_EQ(strncmp(c.err, "tmp:", 4) == 0 ? dir + "/" + c.err : std::string(c.err), r.err) << c.note;
        EXPECT_EQ(OldTags, readFile(dir + "/tags")) << c.note;
        EXPECT_EQ((std::vector<std::string>{ "list", "src", "sub", "tags", "tmp" }), entriesOf(dir))
            << c.note;
        EXPECT_TRUE(entriesOf(dir + "/tmp").empty()) << c.note;
    }
}

static mode_t modeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : (mode_t)-1;
}

// The new file takes the old one's permission bits; a new tag file gets
// what the umask leaves of 0666.
TEST(ReplaceWhole, PermissionBitsAreKept)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    for (mode_t mode : { 0600, 0640, 0664, 0604 }) {
        writeFile(dir + "/tags", OldTags);
        chmod((dir + "/tags").c_str(), mode);
        for (const char *args : { "", "-u", "-a", "-a -u" }) {
            RunResult r = runIn(dir, std::string("\"$BIN\" ") + args + " a.c");
            EXPECT_EQ(0, r.status) << r.err;
            EXPECT_EQ(mode, modeOf(dir + "/tags")) << args;
        }
    }
    unlink((dir + "/tags").c_str());
    RunResult r = runIn(dir, "umask 027; \"$BIN\" a.c");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0640u, modeOf(dir + "/tags"));
    EXPECT_EQ("a\ta.c\t/^int a;$/\n", readFile(dir + "/tags"));
}

// A tag file that is a symbolic link stays one; the file it leads to is
// replaced, also when it does not exist yet.  A device takes the lines as
// they come.
TEST(ReplaceWhole, LinksAndDevices)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    mkdir((dir + "/real").c_str(), 0755);
    writeFile(dir + "/real/tags", OldTags);
    ASSERT_EQ(0, symlink("real/tags", (dir + "/tags").c_str()));
    ASSERT_EQ(0, symlink("tags", (dir + "/link2").c_str()));
    for (const char *name : { "tags", "link2" }) {
        RunResult r = runIn(dir, std::string("\"$BIN\" -f ") + name + " a.c");
        EXPECT_EQ(0, r.status) << r.err;
        struct stat st;
        ASSERT_EQ(0, lstat((dir + "/" + name).c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_EQ("a\ta.c\t/^int a;$/\n", readFile(dir + "/real/tags")) << name;
        EXPECT_EQ((std::vector<std::string>{ "tags" }), entriesOf(dir + "/real"));
    }
    // A link to a file not yet there.
    ASSERT_EQ(0, symlink("real/new", (dir + "/dangling").c_str()));
    RunResult r = runIn(dir, "\"$BIN\" -f dangling a.c");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("a\ta.c\t/^int a;$/\n", readFile(dir + "/real/new"));

    r = runIn(dir, "\"$BIN\" -f /dev/null a.c && \"$BIN\" -u -f /dev/null a.c");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
}

// Where no new file can be made beside the tag file, the file itself is
// rewritten, once the run has succeeded.
TEST(ReplaceWhole, ReadOnlyDirectoryRewritesInPlace)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    chmod(dir.c_str(), 0755);
    chmod((dir + "/a.c").c_str(), 0644);
    if (geteuid() == 0 && runIn(dir, "\"$BIN\" -u -f - a.c", true).status != 0)
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile(dir + "/tags", OldTags);
    chmod((dir + "/tags").c_str(), 0666);
    chmod((dir + "/a.c").c_str(), 0644);
    chmod(dir.c_str(), 0555);
    for (const char *args : { "", "-u", "-a -u" }) {
        RunResult r = runIn(dir, std::string("\"$BIN\" ") + args + " a.c", true);
        EXPECT_EQ(0, r.status) << args << ": " << r.err;
    }
    EXPECT_EQ("!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
              "!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\n"
              "a\ta.c\t/^int a;$/\na\ta.c\t/^int a;$/\n",
              readFile(dir + "/tags"));
    EXPECT_EQ((std::vector<std::string>{ "a.c", "tags" }), entriesOf(dir));
    // Sorted, the old lines are sorted in with the new ones.
    RunResult r = runIn(dir, "\"$BIN\" -a a.c", true);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\na\ta.c\t/^int a;$/\n",
              readFile(dir + "/tags"));
    EXPECT_EQ((std::vector<std::string>{ "a.c", "tags" }), entriesOf(dir));
    // Appended unsorted to a file without a header, it is written anew in
    // place: the word that it is unsorted, its lines, the run's.
    writeFile(dir + "/tags", "y\ts.c\t1");
    r = runIn(dir, "\"$BIN\" -a -u a.c", true);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\ny\ts.c\t1\na\ta.c\t/^int a;$/\n",
              readFile(dir + "/tags"));
    EXPECT_EQ((std::vector<std::string>{ "a.c", "tags" }), entriesOf(dir));

    // Found by fuzzing: a failed run emptied the tag file it rewrote in
    // place.  The lines wait in $TMPDIR until the run has succeeded.
    for (const char *args : { "nosuch.c", "-u nosuch.c", "-a nosuch.c", "-X nosuch.c",
                              "-L nosuch.list" }) {
        writeFile(dir + "/tags", OldTags);
        r = runIn(dir, std::string("\"$BIN\" ") + args, true);
        EXPECT_EQ(1, r.status) << args;
        EXPECT_EQ(OldTags, readFile(dir + "/tags")) << args;
        EXPECT_EQ((std::vector<std::string>{ "a.c", "tags" }), entriesOf(dir)) << args;
    }
    chmod(dir.c_str(), 0755);
}

// A tag file rewritten in place on a disk too full for its new lines is
// left as it was: the room is taken before a byte of it is overwritten.
// It needs a small file system of its own: a tmpfs mounted in a mount
// namespace of the test's (root only), the tag file's name too long for a
// new file beside it, so that the lines go in place.
TEST(ReplaceWhole, FullDiskLeavesTheFileRewrittenInPlace)
{
    std::string dir = makeTempDir();
    std::string source;
    for (int i = 0; i < 6000; i++)
        source += "int variable_number_" + std::to_string(i) + ";\n";
    writeFile(dir + "/big.c", source);
    std::string deep;
    for (int i = 0; i < 16; i++)
        deep += std::string(250, (char)('a' + i)) + "/";
    std::string script =
        "mkdir small && BIN=\"$BIN\" unshare -m sh -c '"
        "mount -t tmpfs -o size=256k tmpfs small || exit 77; "
        "T=small/" + deep + std::string(56, 't') + "; mkdir -p small/" + deep + " && "
        "printf \"old\\tx.c\\t1\\n\" > \"$T\" && "
        "dd if=/dev/zero of=small/fill bs=1k count=240 2>/dev/null; "
        "\"$BIN\" -f \"$T\" big.c; echo $?; cat \"$T\"'";
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    RunResult r = runIn(dir, script);
    if (r.status == 77 || r.out.empty())
        GTEST_SKIP() << "no tmpfs in a mount namespace here: " << r.err;
    EXPECT_EQ("1\nold\tx.c\t1\n", r.out) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("No space left on device")) << r.err;
}

// Where the new file's name would be too long to make beside the tag file,
// a tag file that is not there yet is made in place, and made for nothing
// by a failed run, it goes again.
TEST(ReplaceWhole, TagFileMadeInPlaceGoesWithAFailedRun)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    // 16 directories of 250 characters and a name of 56: 4,072 bytes, too
    // long for the name of the new file beside it.
    std::string deep;
    for (int i = 0; i < 16; i++)
        deep += std::string(250, (char)('a' + i)) + "/";
    std::string tags = deep + std::string(56, 't');
    std::string script = "mkdir -p " + deep + " && T=" + tags + " && ";
    RunResult r = runIn(dir, script + "\"$BIN\" -f \"$T\" nosuch.c; echo $?; ls " + deep);
    EXPECT_EQ("1\n", r.out) << r.err;
    r = runIn(dir, script + "\"$BIN\" -f \"$T\" a.c && cat \"$T\" && ls " + deep);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("a\ta.c\t/^int a;$/\n" + std::string(56, 't') + "\n", r.out);
}

// Appending, the header of the file stays the only one, and a file that
// says it is sorted says so no more once unsorted lines are appended.
TEST(ReplaceWhole, HeaderLinesWhenAppending)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    writeFile(dir + "/b.c", "int b;\n");
    RunResult r = runIn(dir, "\"$BIN\" -X a.c && \"$BIN\" -a -X b.c && cat tags");
    EXPECT_EQ(0, r.status) << r.err;
    std::string sorted = r.out;
    EXPECT_EQ(1u, (size_t)std::count(sorted.begin(), sorted.end(), '!') / 4) << sorted;
    EXPECT_NE(std::string::npos, sorted.find("!_TAG_FILE_SORTED\t1\t")) << sorted;
    EXPECT_LT(sorted.find("a\ta.c"), sorted.find("b\tb.c")) << sorted;

    r = runIn(dir, "\"$BIN\" -a -u -X b.c && cat tags");
    EXPECT_EQ(0, r.status) << r.err;
    std::string expected = sorted;
    expected.replace(expected.find("!_TAG_FILE_SORTED\t1\t"), 20, "!_TAG_FILE_SORTED\t0\t");
    EXPECT_EQ(0u, r.out.find(expected)) << r.out;
    EXPECT_LT(expected.size(), r.out.size());
    // A run that appends nothing changes nothing.
    writeFile(dir + "/tags", sorted);
    writeFile(dir + "/empty.c", "\n");
    r = runIn(dir, "\"$BIN\" -a -u empty.c && cat tags");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(sorted, r.out);
}

// Appending unsorted, in place.  Found by fuzzing: the first new line was
// glued to an old last line without its line feed; a file whose header
// said it was sorted twice, or past the first 4 KiB, still said so once;
// and a new file got no header that it is unsorted, which a plain -u run
// writes.
TEST(ReplaceWhole, AppendingUnsortedInPlace)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "int a;\n");
    writeFile(dir + "/empty.c", "\n");
    const std::string a = "a\ta.c\t/^int a;$/\n";
    const std::string sorted1 = "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted/\n";
    const std::string sorted0 = "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n";
    // The header of a new unsorted file.
    const std::string header0 =
        sorted0 + "!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\n";
    std::string kinds;
    for (int i = 0; i < 200; i++)
        kinds += "!_TAG_KIND_DESCRIPTION\tk" + std::to_string(i) + ",kind\t/a kind of this file/\n";
    static const char *const None = "(none)";
    const struct {
        const char *note;
        std::string before;  // None: no tag file
        const char *source;
        std::string after;
    } cases[] = {
        // Without a header (a sorted run without -X writes none) an editor
        // takes the file for sorted: it is written anew, the word that it
        // is unsorted first.
        { "no line feed at the end", "y\ts.c\t1", "a.c", sorted0 + "y\ts.c\t1\n" + a },
        { "no line feed, nothing to append", "y\ts.c\t1", "empty.c", "y\ts.c\t1" },
        { "a line feed at the end", "y\ts.c\t1\n", "a.c", sorted0 + "y\ts.c\t1\n" + a },
        { "sorted", sorted1 + "y\ts.c\t1\n", "a.c", sorted0 + "y\ts.c\t1\n" + a },
        { "sorted twice", sorted1 + sorted1 + "y\ts.c\t1\n", "a.c",
          sorted0 + sorted0 + "y\ts.c\t1\n" + a },
        { "sorted after 4 KiB of header", kinds + sorted1 + "y\ts.c\t1\n", "a.c",
          kinds + sorted0 + "y\ts.c\t1\n" + a },
        { "sorted, nothing to append", sorted1 + "y\ts.c\t1\n", "empty.c", sorted1 + "y\ts.c\t1\n" },
        // Only the header at the top says what the file is.
        { "a line of the same text below a tag", "y\ts.c\t1\n" + sorted1, "a.c",
          sorted0 + "y\ts.c\t1\n" + sorted1 + a },
        { "a new file", None, "a.c", header0 + a },
        { "an empty file", "", "a.c", header0 + a },
    };
    for (const auto &c : cases) {
        if (c.before == None)
            unlink((dir + "/tags").c_str());
        else
            writeFile(dir + "/tags", c.before);
        RunResult r = runIn(dir, std::string("\"$BIN\" -a -u ") + c.source);
        EXPECT_EQ(0, r.status) << c.note << ": " << r.err;
        EXPECT_EQ(c.after, readFile(dir + "/tags")) << c.note;
    }
    // What a plain -u run writes.
    unlink((dir + "/tags").c_str());
    RunResult r = runIn(dir, "\"$BIN\" -u a.c");
    EXPECT_EQ(header0 + a, readFile(dir + "/tags")) << r.err;
    // --update -u of a file without a header puts the run's lines at its
    // end too.
    writeFile(dir + "/b.c", "int b;\n");
    r = runIn(dir, "\"$BIN\" a.c b.c && echo 'int b2;' > b.c && \"$BIN\" --update -u b.c");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(sorted0 + a + "b2\tb.c\t/^int b2;$/\n", readFile(dir + "/tags"));
}

// A file system that fills up during the run: the old tag file stays as
// it was, the run says why with status 1, and nothing is left beside it.
// Needs a small file system of its own: a tmpfs mounted for the test.
TEST(ReplaceWhole, FullFileSystemKeepsTheOldFile)
{
    std::string dir = makeTempDir();
    mkdir((dir + "/tmp").c_str(), 0700);
    mkdir((dir + "/small").c_str(), 0755);
    writeTree(dir, 4, 6000);
    if (geteuid() != 0 || runIn(dir, "mount -t tmpfs -o size=256k tmpfs small 2>/dev/null").status != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    for (const char *args : { "", "-u", "-a", "-a -u", "-W" }) {
        writeFile(dir + "/small/tags", OldTags);
        RunResult r = runIn(dir, std::string("TMPDIR=tmp \"$BIN\" ") + args + " -f small/tags -L list");
        EXPECT_EQ(1, r.status) << args;
        EXPECT_EQ("small/tags: File names given are relative to the current directory, not to the "
                  "tag file's, where an editor looks for them (give absolute names, or -R)\n"
                  "small/tags: No space left on device\n",
                  r.err)
            << args;
        EXPECT_EQ(OldTags, readFile(dir + "/small/tags")) << args;
        EXPECT_EQ((std::vector<std::string>{ "tags" }), entriesOf(dir + "/small")) << args;
        EXPECT_TRUE(entriesOf(dir + "/tmp").empty()) << args;
    }
    runIn(dir, "umount small");
}
