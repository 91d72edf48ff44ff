// src/driver/driver.cpp: the program's control flow.  Options first, then
// the tag output, the source files one after another (each rescanned once
// in retry mode when its first scan fails), and the post-processing with
// sort, awk and cat.
#include "driver/driver.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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
// exists, so that a fatal error leaves nothing behind either.
static char tempName[PATH_MAX];
static int tempExists;

static void removeTempFile(void)
{
    if (tempExists) {
        remove(tempName);
        tempExists = 0;
    }
}

// The scan record of this run and the sink its lines collect in; the sink
// is drained to the tag output whenever it fills, and at the end.
static ScanInfo *Scan;
static TagSink Sink;
enum { SINK_SIZE = 1024 * 1024 };

// The tag output's offset where the run's first line went, or -1 when the
// output cannot be repositioned (a pipe); and the bytes drained to it
// since.  Appending, the stream's own offset says nothing (standard output
// redirected with ">>" starts at 0 although the file may hold lines that
// are not this run's), so the end of the file counts.
static long outputBase;
static long outputDrained;

static SinkDrain drainToOutput;
static void drainToOutput(TagSink *sink)
{
    // A failed write shows at the close of the output.
    fwrite(sink->data, 1, sink->length, TagFile.fp);
    outputDrained += (long)sink->length;
    sink->length = 0;
}

// Cut the output back to offset position, which lies in what has been
// drained.  An output that cannot be repositioned keeps its lines: there
// is nothing to take back.
static void rollBack(long position)
{
    if (outputBase < 0)
        return;
    fflush(TagFile.fp);
    if (ftruncate(fileno(TagFile.fp), position) == 0) {
        fseek(TagFile.fp, position, SEEK_SET);
        outputDrained = position - outputBase;
    }
}

void startTagOutput(void)
{
    int flags = fcntl(fileno(TagFile.fp), F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        outputBase = (long)lseek(fileno(TagFile.fp), 0, SEEK_END);
    else
        outputBase = ftell(TagFile.fp);
    outputDrained = 0;
    Sink.numTags = TagFile.numTags;
}

void drainTags(void)
{
    if (Sink.length > 0)
        drainToOutput(&Sink);
    fflush(TagFile.fp);
    sinkFree(&Sink);
    scanFree(Scan);
    Scan = NULL;
}

#ifdef RIVOR_STATS
// Files scanned a second time, for the benchmark's build only.
static int rescans;
#endif

static ScanInfo *theScan(void)
{
    if (Scan == NULL) {
        Scan = scanCreate();
        if (Scan == NULL) {
            perror("Insufficient memory");
            exit(1);
        }
        Sink.drain = drainToOutput;
        sinkReserve(&Sink, SINK_SIZE);
    }
    return Scan;
}

void createTagsForFile(const char *name)
{
    // A tab or a line feed in the file field would break the tag line and
    // make the next run refuse the whole tag file.
    if (strpbrk(name, "\t\n") != NULL) {
        fprintf(stderr, "%s: File name holds a tab or a line feed; not tagged\n", name);
        return;
    }
    ScanInfo *scan = theScan();
    for (int retryMode = 0;; retryMode = 1) {
        long drained = outputDrained;
        size_t held = Sink.length;
        int numTags = Sink.numTags;
        int ok = tagSourceFile(scan, &Sink, name, retryMode);
        if (!ok && !retryMode) {
#ifdef RIVOR_STATS
            rescans++;
#endif
            // Take back the failed scan's lines: those still held, and
            // those drained to the output meanwhile.
            if (outputDrained != drained) {
                Sink.length = 0;
                rollBack(outputBase + drained + (long)held);
                // Lines before this file's that the output could not take
                // back are in the output all the same.
            } else {
                Sink.length = held;
            }
            Sink.numTags = numTags;
            continue;
        }
        break;
    }
    TagFile.numTags = Sink.numTags;
}

static void createTagsForArgs(char **names)
{
    for (; *names != NULL; names++)
        createTagsForFile(*names);
}

// Each line of the list names one file, whatever its length.
static void createTagsForList(const char *listName)
{
    FILE *list = stdin;
    if (strcmp(listName, "-") != 0) {
        list = fopen(listName, "r");
        if (list == NULL) {
            perror(listName);
            exit(1);
        }
    }
    char *line = NULL;
    size_t size = 0;
    ssize_t length;
    errno = 0;
    while ((length = getline(&line, &size, list)) >= 0) {
        if (length > 0 && line[length - 1] == '\n')
            line[length - 1] = '\0';
        createTagsForFile(line);
        errno = 0;
    }
    if (errno == ENOMEM) {
        perror("Insufficient memory");
        exit(1);
    }
    // A list that cannot be read to its end (a directory) is no short list.
    if (ferror(list)) {
        perror(listName);
        exit(1);
    }
    free(line);
    if (list != stdin)
        fclose(list);
}

// Run argv[0] from the search path and wait for it; 1 when it exited with
// status 0.  No command interpreter is involved, so no character of a file
// name can act as syntax.  With cLocale set the command runs with LC_ALL=C.
static int runCommand(const char *const *argv, int cLocale)
{
    char **env = environ;
    char **own = NULL;
    if (cLocale) {
        size_t n = 0;
        while (environ[n] != NULL)
            n++;
        own = (char **)malloc((n + 2) * sizeof *own);
        if (own == NULL) {
            perror("Insufficient memory");
            exit(1);
        }
        size_t k = 0;
        static char cAll[] = "LC_ALL=C";
        own[k++] = cAll;
        for (size_t i = 0; i < n; i++)
            if (strncmp(environ[i], "LC_ALL=", 7) != 0)
                own[k++] = environ[i];
        own[k] = NULL;
        env = own;
    }
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], NULL, NULL, (char *const *)argv, env);
    free(own);
    if (err != 0) {
        errno = err;
        perror(argv[0]);
        return 0;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        const char *sortArgv[] = { "sort", "-u", "-o", path, path, NULL };
        int sorted = runCommand(sortArgv, 1);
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
        int fd = mkstemp(tempName);
        if (fd < 0) {
            perror(tempName);
            exit(1);
        }
        tempExists = 1;
        TagFile.fp = fdopen(fd, "w");
    } else {
        TagFile.name = Option.tagFileName;
        if (isSourceFile(TagFile.name))
            printUsage("-o: Attempt to overwrite a non-tag file");
        TagFile.fp = fopen(TagFile.name, Option.append ? "a" : "w");
    }
    if (TagFile.fp == NULL) {
        perror(TagFile.name);
        exit(1);
    }
    startTagOutput();
}

// Close the tag output; a write that failed (a full disk) is an error.
static void closeTagOutput(void)
{
    drainTags();
    int failed = ferror(TagFile.fp);
    if (fclose(TagFile.fp) != 0)
        failed = 1;
    TagFile.fp = NULL;
    if (failed) {
        perror(TagFile.name != NULL ? TagFile.name : "standard output");
        exit(1);
    }
}

void driverMain(int argc, char **argv)
{
    atexit(removeTempFile);
    parseEnvironmentOptions();
    char **files = argv + 1;
    if (argc > 0)
        files += parseOptions(argv + 1);
    else
        files = argv;
    if (Option.unsorted)
        Option.warnings = 0;
    if (*files == NULL && Option.fileList == NULL)
        printUsage("No files specified");

    int toStdout = Option.xref || strcmp(Option.tagFileName, "-") == 0;
    openTagOutput(toStdout);
    if (Option.fileList != NULL)
        createTagsForList(Option.fileList);
    createTagsForArgs(files);
    closeTagOutput();
    freeIgnoreList();
#ifdef RIVOR_STATS
    fprintf(stderr, "rivor: %d tags, %d files rescanned\n", TagFile.numTags, rescans);
#endif
    exit(postProcess(toStdout) ? 0 : 1);
}
