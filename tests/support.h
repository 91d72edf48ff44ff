// tests/support.h: helpers shared by the tests: scratch directories,
// files, running a child process and the real binary, scan records, the
// tag output of the driver's per-file procedure, and an in-memory origin
// for the line formatters.  Every test starts with Option at the
// program's defaults (a listener in support.cpp resets it).
#ifndef RIVOR_TESTS_SUPPORT_H
#define RIVOR_TESTS_SUPPORT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "output/output.h"
#include "run/run.h"

// A new empty directory under $TMPDIR (or /tmp), removed with all it holds
// at process exit.
std::string makeTempDir();
void writeFile(const std::string &path, const std::string &data);
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
// The names in a directory, "." and ".." and the sanitizer runtime's own
// files left out, in byte order.
std::vector<std::string> entriesOf(const std::string &dir);

struct RunResult {
    int status;       // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
};

// What a child process runs and where.  When body is set it runs in the
// forked child, which ends with the status body returns or calls exit()
// with (the parent's exit handlers do not run in it); else argv[0] is
// executed (a path, not searched for) with argv.
struct ChildCommand {
    std::vector<std::string> argv;
    std::function<int()> body;
    std::string cwd;               // empty: the parent's
    std::vector<std::string> env;  // "NAME=value" sets, "NAME" unsets; in order
    std::string stdinData;         // its standard input
    std::string stdoutPath;        // when set, standard output goes there, uncaptured
    bool asNobody = false;         // when run as root: as an unprivileged user
    unsigned timeout = 0;          // seconds until it is killed; 0: none
};

// Run the child and wait for it; its standard output and error are
// captured in scratch files.
RunResult runChild(const ChildCommand &child);

// Run the rivor binary with args in directory cwd.  RIVOR is removed from
// the environment; env entries ("NAME=value", or "NAME" to unset) are
// applied on top.  stdinData is fed to its standard input.
RunResult runRivor(const std::vector<std::string> &args, const std::string &cwd,
                   const std::vector<std::string> &env = {},
                   const std::string &stdinData = "");

// Put Option back to the program's defaults (and empty the ignore list).
// Done before every test; a test calls it itself only between its cases.
void resetOptions();

// A scan record of the tests' own, freed (its file closed) with the pointer.
typedef std::unique_ptr<ScanInfo, void (*)(ScanInfo *)> ScanPtr;
ScanPtr newScan();

// Run body with a run record whose tag output is a fresh temporary
// stream (numTags from 0), and return what reached the stream.  *numTags,
// when given, receives the record's numTags afterwards.
std::string captureTagOutput(const std::function<void(RunInfo *run)> &body,
                             int *numTags = nullptr);

// Write text to dir/name, scan it in-process with the driver's per-file
// procedure (including the retry rescan), and return the tag lines
// written.  File names in the lines are "name" as given (relative to the
// current directory, which is changed to dir for the scan).  A count of
// lines in the run's numTags other than that of the lines kept fails the test.
std::string tagsOf(const std::string &name, const std::string &text);

// An origin named fileName whose lines are read from *text as
// fileReadLine reads them from a file; text must outlive it.
TagOrigin stringOrigin(const char *fileName, const std::string *text);

// A sink that only grows, for the formatters.
struct TestSink {
    TagSink sink = {};
    ~TestSink() { sinkFree(&sink); }
    std::string text() const { return sink.length > 0 ? std::string(sink.data, sink.length) : ""; }
};

// The tags of text in file `name`, as "<letter>:<name>" with the -i letter
// of the type and a '*' for a file-local tag, grouped by type in the order
// d e f g p t v and in file order within a type.
std::string summary(const std::string &name, const std::string &text);

#endif
