// tests/parallel_test.cpp: a run on one CPU and a run on several give the
// same bytes, in every output mode, on a tree with large outputs, files
// that need the rescan, names that cannot be read and names that cannot
// be tagged; a list on a pipe is read while it is still being written;
// and an interrupted run leaves no temporary file.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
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

// The CPUs this test may use.
static int allowedCpus(cpu_set_t *set)
{
    if (sched_getaffinity(0, sizeof *set, set) != 0)
        return 1;
    return CPU_COUNT(set);
}

// Start sh -c script in dir on the first `cpus` CPUs of the test's own,
// with BIN naming the binary, OUT the scratch directory `out` and TMPDIR
// its tmp folder; stdin from stdinFd (or /dev/null when -1).
static pid_t startOn(int cpus, const std::string &dir, const std::string &out,
                     const std::string &script, int stdinFd = -1)
{
    cpu_set_t all, some;
    allowedCpus(&all);
    CPU_ZERO(&some);
    for (int c = 0, k = 0; c < CPU_SETSIZE && k < cpus; c++)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &some);
            k++;
        }
    pid_t pid = fork();
    if (pid == 0) {
        sched_setaffinity(0, sizeof some, &some);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int in = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY);
        int o = open((out + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open((out + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        unsetenv("RIVOR");
        setenv("BIN", RIVOR_BINARY, 1);
        setenv("OUT", out.c_str(), 1);
        setenv("TMPDIR", (out + "/tmp").c_str(), 1);
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)NULL);
        _exit(127);
    }
    return pid;
}

// A fresh scratch directory with an empty tmp folder in it.
static std::string newOut()
{
    std::string out = makeTempDir();
    mkdir((out + "/tmp").c_str(), 0700);
    return out;
}

static RunResult finish(pid_t pid, const std::string &out)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(out + "/stdout");
    r.err = readFile(out + "/stderr");
    // The tag file is written in OUT, which differs from run to run, from
    // names relative to the tree: the one line that says so goes.
    size_t said = r.err.find(": File names given are relative to the current directory");
    if (said != std::string::npos && r.err.compare(0, out.size(), out) == 0)
        r.err.erase(0, r.err.find('\n', said) + 1);
    return r;
}

// A register header: n macros, whose tag lines together pass the memory a
// job may hold (so they spill) and the size of a worker's sink.
static std::string registers(const std::string &prefix, int n)
{
    std::string s = "/* " + prefix + " registers */\n";
    char line[96];
    for (int i = 0; i < n; i++) {
        snprintf(line, sizeof line, "#define %s_REG_%05d_MASK 0x%08xL\n", prefix.c_str(), i,
                 (unsigned)i * 2654435761u);
        s += line;
    }
    return s;
}

static const char *const TreeList =
    "big1.h\nsmall0.c\nsmall1.c\nmissing1.c\nbigbad.c\nsmall2.c\n\nbig2.h\nbad.c\nsubdir\n"
    "tab\tname.c\nsmall3.c\nsmall4.c/x\nunclosed.c\nbig3.h\nsmall5.c\nmissing2.c\nsmall6.c\n"
    "small7.c\n";

// The fixture tree: large outputs, two files whose first scan fails (one
// after lines enough to be written before the failure shows), a file that
// ends inside a parameter list, a directory, a name with a tab, and
// names that cannot be opened; the list interleaves them with small files.
static std::string makeTree()
{
    std::string dir = makeTempDir();
    writeFile(dir + "/big1.h", registers("GFX", 45000));
    writeFile(dir + "/big2.h", registers("DCN", 40000));
    writeFile(dir + "/big3.h", registers("NBIO", 110000));
    writeFile(dir + "/bigbad.c", registers("BAD", 40000) + "int x;\n}\nint y;\n");
    writeFile(dir + "/bad.c", "int x;\n}\n#define M 1\n");
    writeFile(dir + "/unclosed.c", "int z;\nint f(int a,\n");
    writeFile(dir + "/tab\tname.c", "int tabbed;\n");
    mkdir((dir + "/subdir").c_str(), 0700);
    for (int i = 0; i < 8; i++) {
        std::string n = std::to_string(i);
        writeFile(dir + "/small" + n + ".c",
                  "static int v" + n + ";\nint f" + n + "(void) { return " + n + "; }\n#define M" +
                      n + " " + n + "\nstruct s" + n + " { int a; };\nint common;\n");
    }
    writeFile(dir + "/extra.c", "int extra;\n#define M0 0\n");
    writeFile(dir + "/list", TreeList);
    return dir;
}

// The messages of the list, in its order.
static const char *const TreeMessages =
    "missing1.c: No such file or directory\n"
    "No such file or directory\n"
    "subdir: Is a directory (use -R to tag the files in it)\n"
    "'tab\\tname.c': File name holds a tab or a line feed; not tagged\n"
    "small4.c/x: Not a directory\n"
    "missing2.c: No such file or directory\n";

// Every output mode, with what the run leaves in OUT beside its standard
// output and error.
static const struct {
    const char *note;
    const char *script;
    const char *file;  // in OUT, or null
} Modes[] = {
    { "unsorted tag file", "\"$BIN\" -u -f \"$OUT/tags\" -L list extra.c", "tags" },
    { "sorted tag file", "\"$BIN\" -f \"$OUT/tags\" -L list extra.c", "tags" },
    { "sorted, duplicate warnings", "\"$BIN\" -W -f \"$OUT/tags\" -L list extra.c", "tags" },
    { "appended", "printf 'old\\to.c\\t1\\n' >\"$OUT/tags\"; \"$BIN\" -a -f \"$OUT/tags\" -L list",
      "tags" },
    { "appended, unsorted",
      "printf 'old\\to.c\\t1\\n' >\"$OUT/tags\"; \"$BIN\" -a -u -f \"$OUT/tags\" -L list", "tags" },
    { "standard output, sorted", "\"$BIN\" -f - -L list extra.c", NULL },
    { "standard output, unsorted to a file", "\"$BIN\" -u -f - -L list extra.c", NULL },
    { "standard output, unsorted to a pipe", "\"$BIN\" -u -f - -L list extra.c | cat", NULL },
    { "standard output, appended to", "echo keep >\"$OUT/o\"; \"$BIN\" -u -f - -L list >>\"$OUT/o\"",
      "o" },
    { "listing, sorted", "\"$BIN\" -x -L list", NULL },
    { "listing, unsorted", "\"$BIN\" -x -u -L list extra.c", NULL },
    { "listing to a pipe", "\"$BIN\" -x -u -L list | cat", NULL },
    // Writes past the size limit fail: the file holds what fits, and the
    // first failure is the one reported (the scratch directory's name,
    // which differs from run to run, taken out of the message).
    { "a tag file that cannot grow",
      "trap '' XFSZ; ulimit -f 8000; \"$BIN\" -u -f \"$OUT/tags\" -L list 2>\"$OUT/e\"; s=$?; "
      "sed \"s|$OUT|OUT|\" \"$OUT/e\" >&2; rm \"$OUT/e\"; exit $s",
      "tags" },
    { "prefixes and line numbers", "\"$BIN\" -s -n -u -f \"$OUT/tags\" -L list", "tags" },
    { "patterns, backward", "\"$BIN\" -N -B -u -f \"$OUT/tags\" -L list", "tags" },
    { "list on standard input", "\"$BIN\" -u -f \"$OUT/tags\" -L - extra.c <list", "tags" },
    { "list on a pipe", "cat list | \"$BIN\" -f - -L - extra.c", NULL },
    { "names only", "\"$BIN\" -u -f - big1.h small0.c missing1.c bigbad.c small1.c", NULL },
    // The walk hands out names as it finds them, in byte order.
    { "a tree walked", "\"$BIN\" -u -f - -R --exclude='*bin' . missing1.c", NULL },
    { "no tags at all", "\"$BIN\" -f - missing1.c subdir missing2.c", NULL },
    { "a list that cannot be read on", "\"$BIN\" -u -f \"$OUT/tags\" -L subdir small0.c", "tags" },
    // No command is run: none need be found.
    { "no commands to be found", "PATH=/nonexistent \"$BIN\" -W -f \"$OUT/tags\" -L list", "tags" },
};

TEST(Parallel, SameBytesOnOneCpuAndOnSeveral)
{
    cpu_set_t set;
    int cpus = allowedCpus(&set);
    int several = cpus < 4 ? cpus : 4;
    std::string tree = makeTree();
    for (const auto &m : Modes) {
        std::string one = newOut(), many = newOut(), all = newOut();
        RunResult a = finish(startOn(1, tree, one, m.script), one);
        RunResult b = finish(startOn(several, tree, many, m.script), many);
        RunResult c = finish(startOn(cpus, tree, all, m.script), all);
        EXPECT_EQ(a.status, b.status) << m.note;
        EXPECT_EQ(a.status, c.status) << m.note;
        // Compared as a whole: a difference would print megabytes.
        EXPECT_TRUE(a.out == b.out && a.out == c.out) << m.note;
        EXPECT_EQ(a.err, b.err) << m.note;
        EXPECT_EQ(a.err, c.err) << m.note;
        if (m.file != NULL) {
            std::string fa = readFile(one + "/" + m.file);
            EXPECT_TRUE(fa == readFile(many + "/" + m.file)) << m.note;
            EXPECT_TRUE(fa == readFile(all + "/" + m.file)) << m.note;
            EXPECT_FALSE(fa.empty() && a.status == 0) << m.note;
        }
        // Nothing is left in $TMPDIR: no temporary file, no spill file.
        EXPECT_TRUE(entriesOf(many + "/tmp").empty()) << m.note;
        EXPECT_TRUE(entriesOf(all + "/tmp").empty()) << m.note;
    }
}

// What the modes above compare must be right in the first place.
TEST(Parallel, TreeOutputInOrderWithItsMessages)
{
    cpu_set_t set;
    int cpus = allowedCpus(&set);
    std::string tree = makeTree();
    std::string out = newOut();
    RunResult r = finish(startOn(cpus, tree, out, "\"$BIN\" -u -f \"$OUT/tags\" -L list extra.c"), out);
    EXPECT_EQ(1, r.status);  // subdir is no file to read
    EXPECT_EQ(TreeMessages, r.err);
    std::string tags = readFile(out + "/tags");
    // The file says it is unsorted first.
    const std::string header = "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
                               "!_TAG_PROGRAM_OPTIONS\t-i=defgtvS\t/options that shape the lines/\n";
    ASSERT_EQ(header, tags.substr(0, header.size()));
    tags.erase(0, header.size());
    // Each file's lines come in the order of the list, and the rescanned
    // files give the lines of their second scan only.
    std::vector<std::string> order;
    size_t bigbadLines = 0, badLines = 0;
    for (size_t at = 0; at < tags.size();) {
        size_t tab = tags.find('\t', at), tab2 = tags.find('\t', tab + 1);
        size_t nl = tags.find('\n', at);
        std::string file = tags.substr(tab + 1, tab2 - tab - 1);
        if (order.empty() || order.back() != file)
            order.push_back(file);
        bigbadLines += file == "bigbad.c";
        badLines += file == "bad.c";
        at = nl + 1;
    }
    std::vector<std::string> expected = { "big1.h", "small0.c", "small1.c", "bigbad.c",
                                          "small2.c", "big2.h",  "bad.c",   "small3.c",
                                          "unclosed.c", "big3.h", "small5.c", "small6.c",
                                          "small7.c", "extra.c" };
    EXPECT_EQ(expected, order);
    EXPECT_EQ(40001u, bigbadLines);  // 40000 macros and x
    EXPECT_EQ(1u, badLines);         // x; M follows the stray brace

    // A pipe cannot take lines back; they are held instead, so it gets
    // the second scan's lines only, as a file does.
    std::string piped = newOut();
    RunResult p = finish(startOn(cpus, tree, piped, "\"$BIN\" -u -f - -L list extra.c | cat"), piped);
    EXPECT_EQ(0, p.status);  // the status of cat
    EXPECT_TRUE(p.out == tags);
}

// Wait until path holds text, up to ten seconds.
static bool waitFor(const std::string &path, const std::string &text)
{
    for (int i = 0; i < 1000; i++) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        struct timespec pause = { 0, 10 * 1000 * 1000 };
        nanosleep(&pause, NULL);
    }
    return false;
}

// `find | rivor -L -`: the names are scanned as they come, not once the
// list is complete.
TEST(Parallel, ListOnAPipeIsScannedAsItComes)
{
    cpu_set_t set;
    int cpus = allowedCpus(&set);
    std::string tree = makeTree();
    for (int n : { 1, cpus }) {
        std::string out = newOut();
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));  // the child keeps its end only
        pid_t pid = startOn(n, tree, out, "exec \"$BIN\" -u -f \"$OUT/tags\" -L -", fds[0]);
        close(fds[0]);
        // A message is written once the name's turn has come.
        static const char first[] = "small0.c\nmissing1.c\n";
        ASSERT_EQ((ssize_t)(sizeof first - 1), write(fds[1], first, sizeof first - 1));
        EXPECT_TRUE(waitFor(out + "/stderr", "missing1.c: No such file or directory\n")) << n;
        static const char rest[] = "small1.c\n";
        ASSERT_EQ((ssize_t)(sizeof rest - 1), write(fds[1], rest, sizeof rest - 1));
        close(fds[1]);
        RunResult r = finish(pid, out);
        EXPECT_EQ(0, r.status) << n;
        std::string tags = readFile(out + "/tags");
        EXPECT_LT(tags.find("\tsmall0.c\t"), tags.find("\tsmall1.c\t")) << n;
    }
}

// An interrupted run leaves nothing in $TMPDIR, and ends by the signal.
TEST(Parallel, InterruptedRunLeavesNoScratchFile)
{
    cpu_set_t set;
    int cpus = allowedCpus(&set);
    std::string tree = makeTree();
    for (int n : { 1, cpus }) {
        for (int sig : { SIGINT, SIGTERM, SIGHUP }) {
            // While the list is still coming.
            std::string out = newOut();
            int fds[2];
            ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));  // the child keeps its end only
            pid_t pid = startOn(n, tree, out, "exec \"$BIN\" -f - -L -", fds[0]);
            close(fds[0]);
            static const char names[] = "bad.c\nbig1.h\n";
            ASSERT_EQ((ssize_t)(sizeof names - 1), write(fds[1], names, sizeof names - 1));
            usleep(200000);
            kill(pid, sig);
            EXPECT_EQ(128 + sig, finish(pid, out).status) << n << " " << sig;
            close(fds[1]);
            EXPECT_TRUE(entriesOf(out + "/tmp").empty()) << n << " " << sig;
        }
    }
}

// The sort gives byte for byte what "LC_ALL=C sort -u" gives, whatever the
// lines hold, on one CPU and on several.
TEST(Parallel, SortGivesTheBytesOfSortU)
{
    cpu_set_t set;
    int cpus = allowedCpus(&set);
    std::string tree = makeTree();
    // Lines for -a to keep: many repeats, shared prefixes, bytes past
    // 0x7f, a NUL, a carriage return, empty lines, lines that differ only
    // past a tab, a long line, and no line feed at the end.
    std::string old = "aaa\tx.c\t1\n";
    unsigned seed = 12345;
    for (int i = 0; i < 300000; i++) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = (seed >> 8) % 1000;
        old += std::string(1, "abcGHIxyz_\x80\xff"[r % 12]) + "name" + std::to_string(r % 700) +
               "\tf" + std::to_string(r % 7) + ".c\t" + std::to_string(r) + "\n";
        if (i % 50000 == 0)
            old += std::string("nul\0byte\tz.c\t1\n", 15) + "cr\tz.c\t1\r\n" + "\n" +
                   "tab\tz.c\t/^a\tb$/\n" + "tab\tz.c\t/^a\tc$/\n";
    }
    old += std::string(3 * 1024 * 1024, 'L') + "\n" + "last\tz.c\t9";
    std::string expected;
    {
        std::string out = newOut();
        writeFile(out + "/tags", old);
        // The last old line gets its line feed.
        RunResult u = finish(startOn(cpus, tree, out,
                                     "{ cat \"$OUT/tags\"; echo; \"$BIN\" -u -f - big1.h small0.c; } | "
                                     "LC_ALL=C sort -u"),
                             out);
        ASSERT_EQ(0, u.status) << u.err;
        expected = u.out;
    }
    for (int k = 0; k < 2; k++) {
        std::string out = newOut();
        writeFile(out + "/tags", old);
        RunResult r = finish(startOn(k == 0 ? 1 : cpus, tree, out,
                                     "\"$BIN\" -a -f \"$OUT/tags\" big1.h small0.c"),
                             out);
        EXPECT_EQ(0, r.status) << k << r.err;
        EXPECT_EQ("", r.err) << k;
        std::string sorted = readFile(out + "/tags");
        EXPECT_EQ(expected.size(), sorted.size()) << k;
        EXPECT_TRUE(expected == sorted) << k;
        EXPECT_TRUE(entriesOf(out + "/tmp").empty()) << k;
        // Sorted already, a tag file is merged with the new lines as it is.
        r = finish(startOn(k == 0 ? 1 : cpus, tree, out,
                           "\"$BIN\" -f \"$OUT/t2\" big1.h bad.c && "
                           "\"$BIN\" -a -f \"$OUT/t2\" small1.c big2.h bad.c && "
                           "\"$BIN\" -u -f - big1.h bad.c small1.c big2.h bad.c | LC_ALL=C sort -u "
                           "| cmp - \"$OUT/t2\""),
                   out);
        EXPECT_EQ(0, r.status) << k << r.err << r.out;
    }
    EXPECT_NE(std::string::npos, expected.find("GFX_REG_44999_MASK\tbig1.h\t"));
}
