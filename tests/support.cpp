// tests/support.cpp: helpers shared by the tests.
#include "support.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "driver/driver.h"
#include "input/input.h"
#include "options/options.h"
#include "output/output.h"
#include "parse/parse.h"

// Option is constant-initialised, so this copy sees the defaults.
static const OptionInfo DefaultOption = Option;

static std::vector<std::string> &tempDirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

static void removeTempDirs()
{
    for (const auto &d : tempDirs()) {
        std::string cmd = "rm -rf '" + d + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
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

int waitForExit(int pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult runRivor(const std::vector<std::string> &args, const std::string &cwd,
                   const std::vector<std::string> &env, const std::string &stdinData)
{
    std::string dir = makeTempDir();
    std::string inPath = dir + "/stdin", outPath = dir + "/stdout", errPath = dir + "/stderr";
    writeFile(inPath, stdinData);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        unsetenv("RIVOR");
        for (const auto &e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char *> argv;
        argv.push_back((char *)RIVOR_BINARY);
        for (const auto &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(NULL);
        execv(RIVOR_BINARY, argv.data());
        _exit(127);
    }
    RunResult r;
    r.status = waitForExit(pid);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

void resetOptions()
{
    freeIgnoreList();
    Option = DefaultOption;
}

std::string tagsOf(const std::string &name, const std::string &text)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/" + name, text);
    char here[4096];
    if (getcwd(here, sizeof here) == NULL || chdir(dir.c_str()) != 0)
        abort();
    FILE *out = tmpfile();
    TagFile.name = "tags";
    TagFile.fp = out;
    TagFile.numTags = 0;
    createTagsForFile(name.c_str());
    fflush(out);
    rewind(out);
    std::string result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0)
        result.append(buf, n);
    fclose(out);
    TagFile.fp = NULL;
    if (chdir(here) != 0)
        abort();
    return result;
}
