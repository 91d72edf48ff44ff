// tests/hostile_test.cpp: what a real tree can hold, end to end through the
// binary: huge lines, deep nesting, NUL bytes, binaries, files cut off in
// the middle of a construct, special files, awkward file names; and the
// faults of the surroundings: a full output, unwritable places, a list
// file that cannot be read.  Every run must finish, exit with the right
// status and leave a tag file the next run can rewrite.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tagfile/tagfile.h"
#include "support.h"

namespace {

// One scratch place: the sources in `work`, $TMPDIR in `tmp`.
struct Scratch {
    std::string work;
    std::string tmp;
};

Scratch newScratch()
{
    Scratch s;
    s.work = makeTempDir();
    s.tmp = makeTempDir();
    // Open to an unprivileged child (see runRivorAs).
    chmod(s.work.c_str(), 0777);
    chmod(s.tmp.c_str(), 0777);
    return s;
}

// Run rivor in s.work with $TMPDIR at s.tmp and standard input empty.  The
// run is killed after two minutes, so that a hang fails the test instead
// of stopping the suite.  stdoutPath, when given, receives standard
// output instead of a capture file (/dev/full).  With asNobody the child
// runs as an unprivileged user when the tests run as root, for whom file
// modes are no obstacle.
RunResult runRivorAs(const Scratch &s, const std::vector<std::string> &args,
                     const std::string &stdoutPath = "", bool asNobody = false)
{
    ChildCommand child;
    child.argv.push_back(RIVOR_BINARY);
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.cwd = s.work;
    child.env = { "RIVOR", "TMPDIR=" + s.tmp };
    child.stdoutPath = stdoutPath;
    child.asNobody = asNobody;
    child.timeout = 120;
    return runChild(child);
}

// Whether an unprivileged child can reach the scratch places at all: the
// temporary directory they lie in may be closed to others.
bool nobodyCanWorkIn(const Scratch &s)
{
    if (geteuid() != 0)
        return true;
    RunResult o = runRivorAs(s, { "--version" }, "", true);
    return o.status == 0;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The tag file at path, which must be one the guard lets the next run
// rewrite: every line of it one the guard takes for a tag line when it
// stands first, the last one ended by a line feed.  An empty file is one
// too, but a missing one is not.
std::string expectWellFormed(const std::string &path, const std::string &note)
{
    EXPECT_TRUE(fileExists(path)) << note << ": no tag file";
    EXPECT_FALSE(isSourceFile(path.c_str())) << note << ": the next run would refuse it";
    std::string tags = readFile(path);
    if (tags.empty())
        return tags;
    EXPECT_EQ('\n', tags.back()) << note;
    std::string probe = makeTempDir() + "/first";
    for (const std::string &line : linesOf(tags)) {
        writeFile(probe, line + "\n");
        if (isSourceFile(probe.c_str())) {
            ADD_FAILURE() << note << ": not a tag line: " << line.substr(0, 200);
            break;
        }
    }
    return tags;
}

// The names of the tag lines, prefix included.
std::vector<std::string> namesOf(const std::string &tags)
{
    std::vector<std::string> names;
    for (const std::string &line : linesOf(tags))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

bool hasName(const std::string &tags, const std::string &name)
{
    for (const std::string &n : namesOf(tags))
        if (n == name)
            return true;
    return false;
}

// A string literal with its NUL bytes.
template <size_t N> std::string bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

// A first line of 4 KiB, past which a NUL no longer makes the file binary.
std::string pastProbe(const std::string &text)
{
    return "/*" + std::string(4096 - 5, ' ') + "*/\n" + text;
}

std::string repeat(const std::string &s, int n)
{
    std::string r;
    r.reserve(s.size() * n);
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

const int Deep = 100000;
const std::string Megabyte(1 << 20, 'x');

}  // namespace

// Sources a real tree holds.  Each run ends with status 0 and a tag file of
// well-formed lines holding the names listed (and none of those listed as
// absent); a second run over the same tag file is accepted by the guard and
// writes the same file again.
TEST(Hostile, SourcesEndWithAWellFormedTagFile)
{
    static const struct {
        const char *note;
        std::string text;
        std::vector<std::string> args;  // before the file name
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        { "a 1 MB initializer line",
          "int before;\nint longest = " + repeat("1+", 1 << 19) + "1;\nint after;\n",
          { "-N" }, { "before", "longest", "after" }, {} },
        { "a 1 MB comment, literal and word",
          "int before;\n/* " + Megabyte + " */\nchar *s = \"" + Megabyte + "\";\nint " +
              Megabyte + ";\nint after;\n",
          { "-N" }, { "before", "s", "after" }, {} },
        { "a 1 MB line of declarators",
          "int " + repeat("v, ", 1 << 18) + "last;\nint after;\n",
          {}, { "v", "last", "after" }, {} },
        { "100000 nested braces",
          "int before;\nvoid f(void) " + repeat("{", Deep) + repeat("}", Deep) + "\nint after;\n",
          {}, { "before", "f", "after" }, {} },
        { "100000 opening braces only",
          "int before;\nvoid f(void) " + repeat("{", Deep) + "\n", {}, { "before" }, {} },
        { "100000 closing braces only",
          "int before;\n" + repeat("}", Deep) + "\nint after;\n", {}, { "before" }, {} },
        { "100000 nested parentheses",
          "int f" + repeat("(", Deep) + repeat(")", Deep) + ";\nint after;\n",
          { "-i+p" }, { "f", "after" }, {} },
        { "100000 nested brackets",
          "int a" + repeat("[", Deep) + repeat("]", Deep) + ";\nint after;\n",
          {}, { "a", "after" }, {} },
        { "100000 nested #if lines",
          repeat("#if 1\n", Deep) + "int deep;\n" + repeat("#endif\n", Deep) + "int after;\n",
          {}, { "deep", "after" }, {} },
        { "100000 #if 0 lines",
          repeat("#if 0\n", Deep) + "int hidden;\n" + repeat("#endif\n", Deep) + "int after;\n",
          {}, { "after" }, { "hidden" } },
        // Levels past those the stream keeps are counted: the #endif of
        // the #if 0 is found, and only it ends the skipped text.
        { "25 levels inside #if 0",
          "#if 0\n" + repeat("#if 1\n", 25) + repeat("#endif\n", 25) + "int hidden;\n#endif\n"
              "int after;\n",
          {}, { "after" }, { "hidden" } },
        { "100000 nested struct bodies",
          repeat("struct s { ", Deep) + "int x; " + repeat("} m; ", Deep) + "\nint after;\n",
          {}, { "s", "after" }, {} },
        { "NUL bytes",
          pastProbe(bytes("int a;\0int b;\n#define\0X 1\nint c\0d;\nint e;\n")),
          { "-N" }, { "a", "e" }, {} },
        { "unterminated block comment", "int a;\n/* never closed\nint b;\n", {}, { "a" }, { "b" } },
        { "unterminated string at end of file", "int a;\nchar *s = \"open", {}, { "a" }, {} },
        { "unterminated character literal at end of file", "int a;\nchar c = 'x", {}, { "a" }, {} },
        { "#define at end of file without a line feed", "int a;\n#define LAST", { "-N" },
          { "a", "LAST" }, {} },
        { "#define without a name at end of file", "int a;\n#define", {}, { "a" }, {} },
        { "#if at end of file", "int a;\n#if", {}, { "a" }, {} },
        { "backslash at end of file", "int a;\n#define B \\", {}, { "a", "B" }, {} },
        { "a lone # at end of file", "int a;\n#", {}, { "a" }, {} },
        { "#define followed by a digit, punctuation or NUL",
          pastProbe(bytes("#define 42 x\n#define (y) 1\n#define +z 1\n#define \0w 1\n#define ok 1\n")),
          {}, { "ok" }, { "42", "y", "z", "w" } },
        // Assembler in a header: "663f" is a label reference, not f.
        { "numbers with letters", "\taltinstruction_entry 663f, 661f, 664f-663f\nint after;\n",
          {}, { "after" }, { "f" } },
        // A keyword after a name lands in the current name slot.
        { "a keyword after a name", "n int();\na b int();\nint k;\n", { "-i+p" }, { "k" },
          { "int" } },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeFile(s.work + "/hostile.c", c.text);
        std::vector<std::string> args = { "-f", "tags" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("hostile.c");
        RunResult o = runRivorAs(s, args);
        EXPECT_EQ(0, o.status) << c.note << ": " << o.err;
        EXPECT_EQ("", o.err) << c.note;
        std::string tags = expectWellFormed(s.work + "/tags", c.note);
        for (const auto &n : c.present)
            EXPECT_TRUE(hasName(tags, n)) << c.note << ": no tag " << n;
        for (const auto &n : c.absent)
            EXPECT_FALSE(hasName(tags, n)) << c.note << ": tag " << n;

        RunResult again = runRivorAs(s, args);
        EXPECT_EQ(0, again.status) << c.note << ": second run: " << again.err;
        EXPECT_EQ(tags, readFile(s.work + "/tags")) << c.note << ": second run";
    }
}

// A real binary (tests/fixtures/binary, a small program built once and
// kept, so that every build scans the same bytes), its NULs made line
// feeds so that it passes for text, given as a source in every output
// form: as it is (its first '}' ends the scan early) and with every
// bracket, '=' and '/' (which may open a comment never closed) taken out,
// so that the scan runs through all of it.  (With its NULs, it is skipped
// as a binary file.)
TEST(Hostile, BinaryFileAsASource)
{
    std::string binary = readFile(RIVOR_SOURCE_DIR "/tests/fixtures/binary");
    ASSERT_GT(binary.size(), 4096u);
    for (char &c : binary)
        if (c == '\0')
            c = '\n';
    std::string flat = "int before;\n";
    const std::string *blobs[] = { &binary, &flat };
    for (char c : binary)
        if (strchr("{}()[]=/", c) == NULL)
            flat += c;
    flat += "\nint after;\n";
    static const std::vector<std::string> forms[] = {
        { "-f", "tags", "-N", "-s", "-i+p" },
        { "-f", "tags", "-n", "-B" },
        { "-f", "tags" },
    };
    for (const std::string *blob : blobs) {
        Scratch s = newScratch();
        writeFile(s.work + "/blob.c", *blob);
        for (const auto &form : forms) {
            std::vector<std::string> args = form;
            args.push_back("blob.c");
            std::string note = std::string(blob == &flat ? "flat " : "") + "binary, " +
                               std::to_string(form.size()) + " options";
            RunResult o = runRivorAs(s, args);
            EXPECT_EQ(0, o.status) << note << ": " << o.err;
            std::string tags = expectWellFormed(s.work + "/tags", note);
            if (blob == &flat) {
                EXPECT_TRUE(hasName(tags, "after")) << note;
            }
            EXPECT_EQ(0, runRivorAs(s, args).status) << note << ": second run";
        }
        RunResult x = runRivorAs(s, { "-x", "blob.c" });
        EXPECT_EQ(0, x.status);
        for (const std::string &line : linesOf(x.out))
            EXPECT_LE(line.size(), 1022u);
    }
}

// A directory and a FIFO are no regular files: skipped with a word each
// (the FIFO is never opened, so nothing waits for a writer).  An
// unreadable file is reported and skipped.  The run goes on.
TEST(Hostile, SpecialFilesAreSkipped)
{
    Scratch s = newScratch();
    writeFile(s.work + "/a.c", "int a;\n");
    mkdir((s.work + "/dir.c").c_str(), 0755);
    ASSERT_EQ(0, mkfifo((s.work + "/pipe.c").c_str(), 0666));
    // Neither is read (a FIFO could block the run), and both are failures.
    RunResult o = runRivorAs(s, { "-u", "-f", "-", "dir.c", "pipe.c", "a.c" });
    EXPECT_EQ(1, o.status) << o.err;
    EXPECT_EQ("dir.c: Is a directory (use -R to tag the files in it)\n"
              "pipe.c: Not a regular file\n",
              o.err);
    EXPECT_EQ("a\ta.c\t/^int a;$/\n", o.out);

    if (!nobodyCanWorkIn(s))
        GTEST_SKIP() << "no unprivileged user can reach " << s.work;
    writeFile(s.work + "/secret.c", "int secret;\n");
    chmod((s.work + "/secret.c").c_str(), 0);
    o = runRivorAs(s, { "-u", "-f", "-", "secret.c", "a.c" }, "", true);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("secret.c: Permission denied\n", o.err);
    EXPECT_EQ("a\ta.c\t/^int a;$/\n", o.out);
}

// File names with blanks, quotes, ';' and the characters a command
// interpreter acts on, as sources and as the tag file: the names reach the
// tag lines and the sort unchanged, and the result is a tag file the next
// run rewrites.  A ':' in the name of a file whose file-local tags carry
// the prefix, and a tab or line feed in a name, must not leave lines that
// the guard refuses either.
TEST(Hostile, AwkwardFileNames)
{
    static const struct {
        const char *source;
        const char *tagFile;
        bool prefix;
    } cases[] = {
        { "a b'c\"d;e.c", "tags", false },
        { "x|y&z$(true)`w`;*?.c", "my tags; 'q' \"dq\" $(x)", true },
        { "-dash.c", "-tags", true },
        { "x:y.c", "tags", true },
        { "tab\there.c", "tags", false },
        { "line\nfeed.c", "tags", false },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        std::string src = c.source;
        writeFile(s.work + "/" + src, "static int v;\nint w;\n");
        // A name that starts with '-' is reached through "./" on the command line.
        std::string arg = src[0] == '-' ? "./" + src : src;
        std::vector<std::string> args = { "-f", c.tagFile };
        if (c.prefix)
            args.push_back("-s");
        args.push_back(arg);
        RunResult o = runRivorAs(s, args);
        EXPECT_NE(128 + SIGALRM, o.status) << src;
        if (src.find_first_of("\t\n") != std::string::npos) {
            // Such a name cannot stand in a tag line at all: with nothing
            // else to tag, the run fails and makes no tag file.
            EXPECT_EQ(1, o.status) << src;
            EXPECT_FALSE(fileExists(s.work + "/" + c.tagFile)) << src;
            continue;
        }
        std::string tags = expectWellFormed(s.work + "/" + c.tagFile, src);
        EXPECT_EQ(0, o.status) << src << ": " << o.err;
        std::string prefix = c.prefix ? arg + ":" : "";
        std::vector<std::string> want = { prefix + "v\t" + arg + "\t/^static int v;$/\n",
                                          "w\t" + arg + "\t/^int w;$/\n" };
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want[0] + want[1], tags) << src;
        RunResult again = runRivorAs(s, args);
        EXPECT_EQ(0, again.status) << src << ": second run: " << again.err;
        EXPECT_EQ(tags, readFile(s.work + "/" + c.tagFile)) << src;
    }
}

// Faults of the surroundings: each ends with a message on standard error
// and status 1, and leaves nothing in $TMPDIR.  (A missing or failing sort
// and a full standard output are tried with the driver's own tests.)
TEST(Hostile, FaultsFailCleanly)
{
    static const struct {
        const char *note;
        std::vector<std::string> args;
        const char *stdoutPath;  // else captured
        bool asNobody;
        const char *err;  // found in standard error
    } cases[] = {
        // /dev/full reads as NUL bytes, so the guard refuses it already.
        { "tag file on a full device", { "-f", "/dev/full", "a.c" }, "", false,
          "-o: Attempt to overwrite a non-tag file" },
        { "sorted standard output on a full device", { "-f", "-", "a.c" }, "/dev/full", false,
          "" },
        { "unsorted standard output on a full device", { "-u", "-f", "-", "a.c" }, "/dev/full",
          false, "standard output: No space left on device" },
        { "tag file in an unwritable directory", { "-f", "ro/tags", "a.c" }, "", true,
          "ro/tags: Permission denied" },
        { "temporary file in an unwritable directory", { "-f", "-", "a.c" }, "", true,
          ": Permission denied" },
        { "list file that cannot be read", { "-L", "ro/list", "a.c" }, "", true,
          "ro/list: Permission denied" },
        { "list file that is a directory", { "-L", "ro", "a.c" }, "", false, "ro: " },
    };
    for (const auto &c : cases) {
        Scratch s = newScratch();
        writeFile(s.work + "/a.c", "int a;\n");
        mkdir((s.work + "/ro").c_str(), 0755);
        writeFile(s.work + "/ro/list", "a.c\n");
        chmod((s.work + "/ro/list").c_str(), 0);
        chmod((s.work + "/ro").c_str(), 0555);
        if (c.asNobody && !nobodyCanWorkIn(s)) {
            ADD_FAILURE() << c.note << ": no unprivileged user can reach " << s.work;
            continue;
        }
        if (std::string(c.note).find("temporary") != std::string::npos) {
            chmod(s.tmp.c_str(), 0555);
        }
        RunResult o = runRivorAs(s, c.args, c.stdoutPath, c.asNobody);
        EXPECT_EQ(1, o.status) << c.note << ": " << o.err;
        EXPECT_NE("", o.err) << c.note;
        EXPECT_NE(std::string::npos, o.err.find(c.err)) << c.note << ": " << o.err;
        EXPECT_TRUE(entriesOf(s.tmp).empty()) << c.note << ": left in $TMPDIR";
        EXPECT_FALSE(fileExists(s.work + "/ro/tags")) << c.note;
        chmod((s.work + "/ro").c_str(), 0755);
    }
}

// A tag file the guard refuses stays byte for byte as it was, also with -a.
TEST(Hostile, RefusedTagFileIsUntouched)
{
    Scratch s = newScratch();
    writeFile(s.work + "/a.c", "int a;\n");
    const std::string binary = readFile(RIVOR_BINARY);
    const std::string source = "#include <stdio.h>\nint main;\n";
    for (const auto &args : std::vector<std::vector<std::string>>{
             { "-f", "target", "a.c" }, { "-a", "-f", "target", "a.c" } }) {
        for (const std::string *old : { &binary, &source }) {
            writeFile(s.work + "/target", *old);
            RunResult o = runRivorAs(s, args);
            EXPECT_EQ(1, o.status) << args[0];
            EXPECT_NE(std::string::npos, o.err.find("-o: Attempt to overwrite a non-tag file"));
            EXPECT_TRUE(readFile(s.work + "/target") == *old) << args[0];
        }
    }
}

// The analysis follows nested bodies to its limit on a stack of its own,
// whatever the stack limit the run starts with, on one CPU and on several.
TEST(Hostile, DeepNestingUnderASmallStackLimit)
{
    Scratch s = newScratch();
    std::string text;
    for (int i = 0; i < 999; i++)
        text += "namespace n" + std::to_string(i) + " {\n";
    text += "int deep;\n" + std::string(999, '}') + "\nint after;\n";
    writeFile(s.work + "/deep.cpp", text);
    writeFile(s.work + "/a.c", "int a;\n");
    for (const char *cpus : { "taskset -c 0", "" }) {
        ChildCommand child;
        child.argv = { "/bin/sh", "-c",
                       std::string("ulimit -s 256 && exec ") + cpus + " \"$BIN\" -u -f - deep.cpp a.c" };
        child.cwd = s.work;
        child.env = { "RIVOR", std::string("BIN=") + RIVOR_BINARY };
        child.timeout = 60;
        RunResult r = runChild(child);
        EXPECT_EQ(0, r.status) << cpus << r.err;
        EXPECT_NE(std::string::npos, r.out.find("deep\tdeep.cpp\t/^int deep;$/\n")) << cpus;
        EXPECT_NE(std::string::npos, r.out.find("after\tdeep.cpp\t")) << cpus;
        EXPECT_NE(std::string::npos, r.out.find("a\ta.c\t")) << cpus;
    }
}
