// tests/support.h: helpers shared by the tests: scratch directories,
// files, running the real binary, and scanning a source in-process.
#ifndef RIVOR_TESTS_SUPPORT_H
#define RIVOR_TESTS_SUPPORT_H

#include <string>
#include <vector>

// A new empty directory under $TMPDIR (or /tmp), removed at process exit.
std::string makeTempDir();
void writeFile(const std::string &path, const std::string &data);
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);

struct RunResult {
    int status;       // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
};

// Wait for the child pid; its exit status, or 128 + the signal that
// ended it.
int waitForExit(int pid);

// Run the rivor binary with args in directory cwd.  RIVOR is removed from
// the environment; env entries ("NAME=value", or "NAME" to unset) are
// applied on top.  stdinData is fed to its standard input.
RunResult runRivor(const std::vector<std::string> &args, const std::string &cwd,
                   const std::vector<std::string> &env = {},
                   const std::string &stdinData = "");

// Put Option back to the program's defaults (and empty the ignore list).
void resetOptions();

// Write text to dir/name, scan it in-process with the driver's per-file
// procedure (including the retry rescan), and return the tag lines
// written.  File names in the lines are "name" as given (relative to the
// current directory, which is changed to dir for the scan).
std::string tagsOf(const std::string &name, const std::string &text);

#endif
