// src/driver/driver.cpp: the program's control flow.  Options first, then
// the tag output, the source files one after another (each rescanned once
// in retry mode when its first scan fails), and the post-processing with
// sort, awk and cat.
#include "driver/driver.h"

#include "driver/driver_int.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "input/input.h"
#include "options/options.h"
#include "output/output.h"
#include "parse/parse.h"

extern char **environ;

// The temporary file of standard-output mode; removed at exit whenever it
// exists, and by the handler of an interrupting signal, so that neither a
// fatal error nor an interruption leaves it behind.
static char tempName[PATH_MAX];
static volatile sig_atomic_t tempExists;

// The external commands running now: an interruption stops them first, so
// that none can write a file again once it is removed.  And the scratch
// files of a sort in parts, removed with the temporary file.  A slot is
// filled before the count covers it, with the signals blocked.
enum { MAX_CHILDREN = 256, MAX_SCRATCH = 256 };
static volatile sig_atomic_t childPids[MAX_CHILDREN];  // 0: free
static char scratchNames[MAX_SCRATCH][PATH_MAX];
static volatile sig_atomic_t scratchUsed[MAX_SCRATCH];

static void removeTempFile(void)
{
    if (tempExists) {
        remove(tempName);
        tempExists = 0;
    }
}

// The signals that interrupt a run.
static const int StopSignals[] = { SIGHUP, SIGINT, SIGTERM };

static void blockStopSignals(sigset_t *old)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : StopSignals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, old);
}

static void restoreSignals(const sigset_t *old)
{
    pthread_sigmask(SIG_SETMASK, old, NULL);
}

// Only what is safe in a handler: stop the command, remove the temporary
// file, and end the way the signal ends a process.
static void onStopSignal(int sig)
{
    for (int i = 0; i < MAX_CHILDREN; i++)
        if (childPids[i] > 0)
            kill((pid_t)childPids[i], sig);
    for (int i = 0; i < MAX_CHILDREN; i++)
        if (childPids[i] > 0)
            while (waitpid((pid_t)childPids[i], NULL, 0) < 0 && errno == EINTR)
                ;
    if (tempExists)
        unlink(tempName);
    for (int i = 0; i < MAX_SCRATCH; i++)
        if (scratchUsed[i])
            unlink(scratchNames[i]);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, NULL);
    raise(sig);
}

// A signal that the run was started with ignored stays ignored (a command
// started in the background by a shell without job control).
static void catchStopSignals(void)
{
    for (int sig : StopSignals) {
        struct sigaction old;
        if (sigaction(sig, NULL, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_handler = onStopSignal;
        sigemptyset(&act.sa_mask);
        for (int other : StopSignals)
            sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, NULL);
    }
}

// ---- the tag output ---------------------------------------------------------

// The lines go to the descriptor of TagFile.fp, not through stdio, so that
// large pieces are not copied once more.  outputBase is the offset where
// the run's first line went, or -1 when the output cannot be repositioned
// (a pipe).  Appending, the stream's own offset says nothing (standard
// output redirected with ">>" starts at 0 although the file may hold lines
// that are not this run's), so the end of the file counts.
static int outputFd = -1;
static long outputBase;
static long outputDone;
static int outputErrno;  // the first failed write; 0 when none

void writeOutputV(struct iovec *iov, int count)
{
    while (count > 0 && outputErrno == 0) {
        ssize_t done = writev(outputFd, iov, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            // Reported when the output is closed; what follows is dropped.
            outputErrno = errno;
            return;
        }
        outputDone += (long)done;
        while (count > 0 && (size_t)done >= iov->iov_len) {
            done -= (ssize_t)iov->iov_len;
            iov++;
            count--;
        }
        if (count > 0) {
            iov->iov_base = (char *)iov->iov_base + done;
            iov->iov_len -= (size_t)done;
        }
    }
}

void writeOutput(const char *data, size_t n)
{
    if (n == 0)
        return;
    struct iovec one = { (void *)data, n };
    writeOutputV(&one, 1);
}

long outputWritten(void)
{
    return outputDone;
}

int outputRewindable(void)
{
    return outputBase >= 0;
}

void cutOutput(long written)
{
    if (outputBase < 0 || written >= outputDone)
        return;
    if (ftruncate(outputFd, (off_t)(outputBase + written)) == 0) {
        lseek(outputFd, (off_t)(outputBase + written), SEEK_SET);
        outputDone = written;
    }
}

// ---- the per-file procedure, one file after another --------------------------

// strerror_r comes in two forms: the GNU one returns the text, the POSIX
// one fills the buffer and returns 0.  Only one of these is used; inline
// with external linkage, the other draws no warning.
inline const char *systemErrorText(const char *text, const char *)
{
    return text;
}
inline const char *systemErrorText(int failed, const char *buffer)
{
    return failed == 0 ? buffer : "Unknown error";
}

static char *messageOrDie(char *message)
{
    if (message == NULL) {
        perror("Insufficient memory");
        exit(1);
    }
    return message;
}

char *errorMessage(const char *name, int err)
{
    char buffer[256];
    const char *text = systemErrorText(strerror_r(err, buffer, sizeof buffer), buffer);
    return messageOrDie(nameMessage(name, text));
}

char *skipMessage(const char *name, int err, const char *why)
{
    return why != NULL ? messageOrDie(nameMessage(name, why)) : errorMessage(name, err);
}

char *nameProblem(const char *name)
{
    // A tab or a line feed in the file field would break the tag line and
    // make the next run refuse the whole tag file.
    if (strpbrk(name, "\t\n") == NULL)
        return NULL;
    return messageOrDie(nameMessage(name, "File name holds a tab or a line feed; not tagged"));
}

ScanInfo *scanOrDie(void)
{
    ScanInfo *scan = scanCreate();
    if (scan == NULL) {
        perror("Insufficient memory");
        exit(1);
    }
    return scan;
}

// The scan record of the one-after-another run and the sink its lines
// collect in.  When the sink fills, the lines of the files before the
// current one are written; so are the current file's when the output can
// take them back, else they are put aside until the file is done.
static ScanInfo *Scan;
static TagSink Sink;
enum { SINK_SIZE = 1024 * 1024 };
// Lines of one file held in memory before the rest goes to a spill file.
enum { FILE_HOLD_MAX = 1024 * 1024 };

static size_t fileMark;    // where the current file's lines start in Sink
static long fileStart;     // bytes of the run's output before them
static int fileWritten;    // some of them are written already
static HeldOutput fileHeld;  // some of them put aside
static Spill fileSpill = { -1, 0, 0, 0 };

static SinkDrain drainInline;
static void drainInline(TagSink *sink)
{
    if (outputRewindable()) {
        if (sink->length > fileMark)
            fileWritten = 1;
        writeOutput(sink->data, sink->length);
    } else {
        writeOutput(sink->data, fileMark);
        size_t n = sink->length - fileMark;
        const char *lines = sink->data + fileMark;
        if (n > 0 && fileHeld.memory + n > FILE_HOLD_MAX &&
            spillWrite(&fileSpill, fileSpill.end, lines, n)) {
            holdSpilled(&fileHeld, &fileSpill, fileSpill.end, n);
            fileSpill.end += (long)n;
        } else if (n > 0) {
            char *copy = (char *)allocOrDie(n);
            memcpy(copy, lines, n);
            holdMemory(&fileHeld, copy, n);
        }
    }
    sink->length = 0;
    fileMark = 0;
}

static void startFile(void)
{
    fileMark = Sink.length;
    fileStart = outputWritten() + (long)Sink.length;
    fileWritten = 0;
}

// Drop the lines of the current file's failed scan.
static void takeBackFile(int numTags)
{
    if (fileWritten) {
        cutOutput(fileStart);
        Sink.length = 0;
        // Lines that the output could not take back stay in it.
    } else {
        Sink.length = fileMark;
    }
    freePieces(fileHeld.first);
    fileHeld = HeldOutput();
    fileSpill.end = 0;
    Sink.numTags = numTags;
}

// The current file is done: what was put aside goes out, then the rest.
static void endFile(void)
{
    if (fileHeld.first == NULL)
        return;
    static char buffer[64 * 1024];
    for (const Piece *p = fileHeld.first; p != NULL; p = p->next)
        writePiece(p, buffer, sizeof buffer);
    freePieces(fileHeld.first);
    fileHeld = HeldOutput();
    fileSpill.end = 0;
    writeOutput(Sink.data, Sink.length);
    Sink.length = 0;
}

void startTagOutput(void)
{
    fflush(TagFile.fp);
    outputFd = fileno(TagFile.fp);
    int flags = fcntl(outputFd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        outputBase = (long)lseek(outputFd, 0, SEEK_END);
    else
        outputBase = (long)lseek(outputFd, 0, SEEK_CUR);
    outputDone = 0;
    outputErrno = 0;
    Sink.numTags = TagFile.numTags;
}

void drainTags(void)
{
    if (Sink.length > 0)
        writeOutput(Sink.data, Sink.length);
    Sink.length = 0;
    sinkFree(&Sink);
    if (Scan != NULL)
        SourcesRead += Scan->filesOpened;
    scanFree(Scan);
    Scan = NULL;
    spillClose(&fileSpill);
    fileSpill.broken = 0;
}

#ifdef RIVOR_STATS
int Rescans;
#endif

long SourcesRead;

static ScanInfo *theScan(void)
{
    if (Scan == NULL) {
        Scan = scanOrDie();
        Sink.drain = drainInline;
        sinkReserve(&Sink, SINK_SIZE);
    }
    return Scan;
}

void createTagsForFile(const char *name)
{
    char *problem = nameProblem(name);
    if (problem != NULL) {
        fputs(problem, stderr);
        free(problem);
        return;
    }
    ScanInfo *scan = theScan();
    for (int retryMode = 0;; retryMode = 1) {
        int numTags = Sink.numTags;
        startFile();
        int ok = tagSourceFile(scan, &Sink, name, retryMode);
        if (!ok && !retryMode) {
#ifdef RIVOR_STATS
            Rescans++;
#endif
            takeBackFile(numTags);
            continue;
        }
        break;
    }
    endFile();
    TagFile.numTags = Sink.numTags;
}

// One file after another in this thread.
static void tagInOrder(NameSource *source)
{
    const char *name;
    int got;
    while ((got = nextName(source, &name)) > 0) {
        if (got == NAME_MESSAGE)
            fputs(name, stderr);
        else
            createTagsForFile(name);
    }
    if (got < 0) {
        int err = errno;
        drainTags();
        char *message = listErrorMessage(source, err);
        fputs(message, stderr);
        exit(1);
    }
}

pid_t startCommand(const char *const *argv, const char *const *set)
{
    size_t n = 0, m = 0;
    while (environ[n] != NULL)
        n++;
    while (set != NULL && set[m] != NULL)
        m++;
    char **env = (char **)allocOrDie((n + m + 1) * sizeof *env);
    size_t k = 0;
    for (size_t j = 0; j < m; j++)
        env[k++] = (char *)set[j];
    for (size_t i = 0; i < n; i++) {
        int replaced = 0;
        for (size_t j = 0; j < m && !replaced; j++) {
            size_t len = (size_t)(strchr(set[j], '=') - set[j]) + 1;
            replaced = strncmp(environ[i], set[j], len) == 0;
        }
        if (!replaced)
            env[k++] = environ[i];
    }
    env[k] = NULL;
    // The command's number is known to the signal handler before a signal
    // can come; the command itself starts with the signals as they were.
    sigset_t old;
    blockStopSignals(&old);
    int slot = 0;
    while (slot < MAX_CHILDREN && childPids[slot] != 0)
        slot++;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &old);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int err = slot < MAX_CHILDREN ? posix_spawnp(&pid, argv[0], NULL, &attr, (char *const *)argv, env)
                                  : EAGAIN;
    posix_spawnattr_destroy(&attr);
    if (err == 0)
        childPids[slot] = pid;
    restoreSignals(&old);
    free(env);
    if (err != 0) {
        errno = err;
        perror(argv[0]);
        return -1;
    }
    return pid;
}

int awaitCommand(pid_t pid)
{
    if (pid < 0)
        return 0;
    // Wait without reaping, so that the number cannot pass to another
    // process while the handler may still use it.
    siginfo_t info;
    while (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
        ;
    sigset_t old;
    blockStopSignals(&old);
    for (int i = 0; i < MAX_CHILDREN; i++)
        if (childPids[i] == pid)
            childPids[i] = 0;
    restoreSignals(&old);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Run argv[0] from the search path and wait for it; 1 when it exited with
// status 0.  No command interpreter is involved, so no character of a file
// name can act as syntax.  With cLocale set the command runs with LC_ALL=C.
static int runCommand(const char *const *argv, int cLocale)
{
    static const char *const cAll[] = { "LC_ALL=C", NULL };
    return awaitCommand(startCommand(argv, cLocale ? cAll : NULL));
}

int makeScratchFile(char **name)
{
    sigset_t old;
    blockStopSignals(&old);
    int slot = 0;
    while (slot < MAX_SCRATCH && scratchUsed[slot])
        slot++;
    int fd = -1;
    if (slot < MAX_SCRATCH) {
        const char *dir = getenv("TMPDIR");
        if (dir == NULL || *dir == '\0')
            dir = "/tmp";
        snprintf(scratchNames[slot], PATH_MAX, "%s/rivorXXXXXX", dir);
        fd = mkstemp(scratchNames[slot]);
        if (fd >= 0) {
            scratchUsed[slot] = 1;
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            *name = scratchNames[slot];
        }
    } else {
        errno = EMFILE;
    }
    restoreSignals(&old);
    return fd;
}

void removeScratchFile(const char *name)
{
    sigset_t old;
    blockStopSignals(&old);
    for (int i = 0; i < MAX_SCRATCH; i++)
        if (scratchUsed[i] && scratchNames[i] == name) {
            unlink(scratchNames[i]);
            scratchUsed[i] = 0;
        }
    restoreSignals(&old);
}

// The duplicate check: field 1 of each sorted line against the name that
// began the current run of equal names; field `fileField` is the file.
static void checkDuplicates(const char *path)
{
    char program[1024];
    snprintf(program, sizeof program,
             "%s{if ($1==prev){printf(\"Duplicate entry in \") | \"cat>&2\"; "
             "if ($%d!=prevfile) printf(\"%%s and \",prevfile) | \"cat>&2\"; "
             "printf(\"%%s: %%s\\n\",$%d,$1) | \"cat>&2\"; } "
             "else {prev=$1;prevfile=$%d}}",
             Option.xref ? "" : "BEGIN{FS=\"\\t\"}",
             Option.xref ? 4 : 2, Option.xref ? 4 : 2, Option.xref ? 4 : 2);
    const char *argv[] = { "awk", program, path, NULL };
    runCommand(argv, 0);
}

// Parts of a large tag file sorted at the same time: one per CPU.
static int Parts;

// Sort, check and copy the finished output; 1 when all went well.
static int postProcess(int toStdout)
{
    int ok = 1;
    if (TagFile.numTags > 0 && !Option.unsorted) {
        // A relative name is handed on as "./name", so that a name that
        // starts with '-' or holds '=' is never read as an option or an
        // awk assignment.
        static char path[PATH_MAX + 3];
        if (TagFile.name[0] == '/')
            snprintf(path, sizeof path, "%s", TagFile.name);
        else
            snprintf(path, sizeof path, "./%s", TagFile.name);

        // Editors find tags by binary search, which needs plain byte order.
        // A large file is sorted in parts at the same time, one per CPU.
        int sorted = -1;
        if (Parts > 1)
            sorted = sortInParts(path, Parts);
        if (sorted < 0) {
            const char *sortArgv[] = { "sort", "-u", "-o", path, path, NULL };
            sorted = runCommand(sortArgv, 1);
        }
        if (!sorted)
            ok = 0;
        if (sorted && Option.warnings)
            checkDuplicates(path);
        if (toStdout) {
            const char *catArgv[] = { "cat", path, NULL };
            if (!runCommand(catArgv, 0))
                ok = 0;
        }
    }
    if (toStdout)
        removeTempFile();
    return ok;
}

static void openTagOutput(int toStdout)
{
    if (toStdout && Option.unsorted) {
        TagFile.name = NULL;
        TagFile.fp = stdout;
    } else if (toStdout) {
        const char *dir = getenv("TMPDIR");
        if (dir == NULL || *dir == '\0')
            dir = "/tmp";
        snprintf(tempName, sizeof tempName, "%s/rivorXXXXXX", dir);
        TagFile.name = tempName;
        // The file is known to the signal handler as soon as it exists.
        sigset_t old;
        blockStopSignals(&old);
        int fd = mkstemp(tempName);
        if (fd >= 0)
            tempExists = 1;
        restoreSignals(&old);
        if (fd < 0) {
            perrorName(tempName);
            exit(1);
        }
        TagFile.fp = fdopen(fd, "w");
    } else {
        TagFile.name = Option.tagFileName;
        if (isSourceFile(TagFile.name))
            printUsage("-o: Attempt to overwrite a non-tag file");
        TagFile.fp = fopen(TagFile.name, Option.append ? "a" : "w");
    }
    if (TagFile.fp == NULL) {
        perrorName(TagFile.name);
        exit(1);
    }
    startTagOutput();
}

// Close the tag output; a write that failed (a full disk) is an error.
static void closeTagOutput(void)
{
    drainTags();
    int err = outputErrno;
    if (ferror(TagFile.fp) && err == 0)
        err = EIO;
    if (fclose(TagFile.fp) != 0 && err == 0)
        err = errno;
    TagFile.fp = NULL;
    if (err != 0) {
        errno = err;
        perrorName(TagFile.name != NULL ? TagFile.name : "standard output");
        exit(1);
    }
}

// Workers for names: every CPU, but not more than there are files (a
// directory of -R may hold any number).
static int workersFor(const char *listName, char **files)
{
    int workers = workerCount();
    if (listName == NULL && !Option.recurse) {
        int n = 0;
        while (n < workers && files[n] != NULL)
            n++;
        if (n < workers)
            workers = n;
    }
    return workers;
}

void driverMain(int argc, char **argv)
{
    atexit(removeTempFile);
    catchStopSignals();
    parseEnvironmentOptions();
    char **files = argv + 1;
    if (argc > 0)
        files += parseOptions(argv + 1);
    else
        files = argv;
    if (Option.unsorted)
        Option.warnings = 0;
    if (*files == NULL && Option.fileList == NULL && !Option.recurse)
        printUsage("No files specified");

    int toStdout = Option.xref || strcmp(Option.tagFileName, "-") == 0;
    openTagOutput(toStdout);
    // List entries come first, then the command-line names.
    NameSource source;
    openNameSource(&source, Option.fileList, files);
    int workers = workersFor(Option.fileList, files);
    Parts = workerCount();
    if (workers <= 1 || !tagInParallel(&source, workers))
        tagInOrder(&source);
    closeNameSource(&source);
    closeTagOutput();
    freeIgnoreList();
#ifdef RIVOR_STATS
    fprintf(stderr, "rivor: %d tags, %d files rescanned\n", TagFile.numTags, Rescans);
#endif
    exit(postProcess(toStdout) ? 0 : 1);
}
