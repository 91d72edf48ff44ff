// tests/support.cpp: helpers shared by the tests.
#include "support.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "options/options.h"
#include "run/run.h"
#include "tagfile/tagfile.h"

// Option is constant-initialised, so this copy sees the defaults.
static const OptionInfo DefaultOption = Option;

void resetOptions()
{
    freeIgnoreList();
    freeExcludeList();
    Option = DefaultOption;
}

namespace {

// Every test starts from the default options, whatever the one before it
// left behind.
struct ResetOptionsListener : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { resetOptions(); }
};

[[maybe_unused]] const bool ListenerAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetOptionsListener);
    return true;
}();

}  // namespace

static std::vector<std::string> &tempDirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

// Remove path and, for a directory, everything below it; symbolic links
// are removed, not followed.  A directory a test closed is opened again
// first.
static void removeTree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(path.c_str());
        return;
    }
    chmod(path.c_str(), 0700);
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    for (const auto &n : names)
        removeTree(path + "/" + n);
    rmdir(path.c_str());
}

static void removeTempDirs()
{
    for (const auto &d : tempDirs())
        removeTree(d);
}

std::string makeTempDir()
{
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rivor-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == NULL) {
        perror("mkdtemp");
        abort();
    }
    if (tempDirs().empty())
        atexit(removeTempDirs);
    tempDirs().push_back(buf.data());
    return buf.data();
}

void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), (std::streamsize)data.size());
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> entriesOf(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == NULL)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // ThreadSanitizer's runtime makes tsan.rodata.PID in $TMPDIR while
        // a process starts and removes it soon after: a run killed in that
        // moment leaves it, and it is none of rivor's.
        if (n != "." && n != ".." && n.compare(0, 12, "tsan.rodata.") != 0)
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Wait for the child pid; its exit status, or 128 + the signal that
// ended it.
static int waitForExit(int pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends a child that runs a body at once with the status it exits with:
// the exit handlers of the test process (which remove its scratch
// directories) must not run in the child.  Registered last, this runs
// first.
static void leaveChild(int status, void *)
{
    fflush(NULL);
    _exit(status);
}

static const uid_t Nobody = 65534;

RunResult runChild(const ChildCommand &child)
{
    std::string dir = makeTempDir();
    std::string inPath = dir + "/stdin", errPath = dir + "/stderr";
    std::string outPath = child.stdoutPath.empty() ? dir + "/stdout" : child.stdoutPath;
    writeFile(inPath, child.stdinData);
    std::vector<char *> argv;
    for (const auto &a : child.argv)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    fflush(NULL);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        if (!child.cwd.empty() && chdir(child.cwd.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto &e : child.env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // As root, file modes are no obstacle; the files above are open.
        if (child.asNobody && geteuid() == 0 &&
            (setgroups(0, NULL) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(126);
        if (child.timeout > 0)
            alarm(child.timeout);
        if (child.body) {
            on_exit(leaveChild, NULL);
            int status = child.body();
            fflush(NULL);
            _exit(status);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    r.status = waitForExit(pid);
    r.out = child.stdoutPath.empty() ? readFile(outPath) : "";
    r.err = readFile(errPath);
    return r;
}

RunResult runRivor(const std::vector<std::string> &args, const std::string &cwd,
                   const std::vector<std::string> &env, const std::string &stdinData)
{
    ChildCommand child;
    child.argv.push_back(RIVOR_BINARY);
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.cwd = cwd;
    child.env.push_back("RIVOR");
    child.env.insert(child.env.end(), env.begin(), env.end());
    child.stdinData = stdinData;
    return runChild(child);
}

ScanPtr newScan()
{
    ScanInfo *scan = scanCreate();
    if (scan == NULL)
        abort();
    return ScanPtr(scan, scanFree);
}

std::string captureTagOutput(const std::function<void(RunInfo *run)> &body, int *numTags)
{
    FILE *out = tmpfile();
    if (out == NULL)
        abort();
    RunInfo run;
    runInit(&run);
    run.tagFile.name = "tags";
    run.tagFile.fd = fileno(out);
    startTagOutput(&run.tagFile);
    body(&run);
    if (numTags != nullptr)
        *numTags = run.tagFile.numTags;
    rewind(out);
    std::string result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0)
        result.append(buf, n);
    fclose(out);
    return result;
}

std::string tagsOf(const std::string &name, const std::string &text)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/" + name, text);
    char here[4096];
    if (getcwd(here, sizeof here) == NULL || chdir(dir.c_str()) != 0)
        abort();
    int numTags = 0;
    std::string result = captureTagOutput([&](RunInfo *run) { createTagsForFile(run, name.c_str()); }, &numTags);
    if (chdir(here) != 0)
        abort();
    // The count the post-processing goes by is that of the lines kept.
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), numTags) << name;
    return result;
}

static LineReader readStringLine;
static int readStringLine(const void *source, long location, char *buf, int size)
{
    const std::string &text = *(const std::string *)source;
    size_t n = 0;
    if (location >= 0 && (size_t)location < text.size()) {
        const char *p = text.data() + location;
        size_t span = std::min(text.size() - (size_t)location, (size_t)size - 1);
        const char *nl = (const char *)memchr(p, '\n', span);
        n = nl != NULL ? (size_t)(nl - p) + 1 : span;
        memcpy(buf, p, n);
    }
    buf[n] = '\0';
    return (int)n;
}

// Some line of the text ends in a line feed alone, as fileHasLoneLineFeed
// says of a file.
static ReturnTest stringKeepsReturns;
static int stringKeepsReturns(const void *source)
{
    const std::string &text = *(const std::string *)source;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r')
            return 1;
    return 0;
}

TagOrigin stringOrigin(const char *fileName, const std::string *text)
{
    return TagOrigin{ fileName, readStringLine, text, stringKeepsReturns };
}

// The tags of text in file `name`, as "<letter>:<name>" with the -i letter
// of the type and a '*' for a file-local tag, grouped by type in the order
// d e f g p t v and in file order within a type.
std::string summary(const std::string &name, const std::string &text)
{
    static const struct { char letter; int IncludeFlags::*flag; } types[] = {
        { 'd', &IncludeFlags::macros },     { 'e', &IncludeFlags::enumValues },
        { 'f', &IncludeFlags::functions },  { 'g', &IncludeFlags::typeTags },
        { 'p', &IncludeFlags::prototypes }, { 't', &IncludeFlags::typedefs },
        { 'v', &IncludeFlags::variables },
    };
    std::string out;
    for (const auto &t : types) {
        resetOptions();
        Option.include = IncludeFlags{};
        Option.include.*t.flag = 1;
        Option.include.statics = 1;
        Option.include.prefix = 1;
        Option.locate = LOCATE_LINE_NUMBERS;
        std::string lines = tagsOf(name, text);
        size_t pos = 0;
        while (pos < lines.size()) {
            size_t end = lines.find('\n', pos);
            std::string line = lines.substr(pos, end - pos);
            pos = end + 1;
            std::string field = line.substr(0, line.find('\t'));
            std::string prefix = name + ":";
            bool local = field.compare(0, prefix.size(), prefix) == 0;
            if (local)
                field = field.substr(prefix.size());
            if (!out.empty())
                out += ' ';
            out += std::string(1, t.letter) + ":" + field + (local ? "*" : "");
        }
    }
    return out;
}
