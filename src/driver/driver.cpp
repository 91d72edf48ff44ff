// src/driver/driver.cpp: the program's control flow.  Options first, then
// the tag output, the source files on every CPU, the sort, and last the
// choice between the new tag file and the old one.  The run's record is
// made here, and the program ends here: the other rooms return the status
// to end with.
#include "driver/driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/base.h"
#include "input/input.h"
#include "names/names.h"
#include "options/options.h"
#include "output/output.h"
#include "parse/parse.h"
#include "run/run.h"
#include "sort/sort.h"
#include "sys/sys.h"
#include "tagfile/tagfile.h"

// A write that failed (a full disk) is an error: 1 when all was written.
static int outputWentWell(const TagFileInfo *tagFile)
{
    int err = outputError(&tagFile->writer);
    if (err != 0) {
        reportError(tagFile->name != NULL ? tagFile->name : "standard output", err);
        return 0;
    }
    return 1;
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
            workers = n > 0 ? n : 1;
    }
    return workers;
}

void takeRefsOptions(void)
{
    // The occurrences in the order of the files, as they stand, and every
    // kind of definition read to tell them.
    Option.unsorted = 1;
    Option.include.members = 1;
    Option.include.namespaces = 1;
}

void driverMain(int argc, char **argv)
{
    // The run's record: every room gets its part of it.  driverMain never
    // returns, so it lives until the exit handler has run.
    RunInfo run;
    runInit(&run);
    TagFileInfo *tagFile = &run.tagFile;
    abandonAtExit(tagFile);
    catchStopSignals();
    // Out of memory on any thread, the run is cut short as an
    // interruption cuts it.
    OutOfMemoryCleanup = clearOnStop;
    // Every step that may end the run returns the status to end with, and
    // the run ends here, where the exit handler clears what it made.
    int status = parseEnvironmentOptions();
    if (status != RUN_ON)
        exit(status);
    char **files = argv;
    if (argc > 0) {
        int first = 0;
        status = parseOptions(argv + 1, &first);
        if (status != RUN_ON)
            exit(status);
        files = argv + 1 + first;
    }
    const int refs = Option.refs.count > 0;
    if (refs)
        takeRefsOptions();
    int toStdout = refs || Option.xref || strcmp(Option.tagFileName, "-") == 0;
    if ((Option.append || Option.update) && !toStdout && (status = takeTagFileForm()) != RUN_ON)
        exit(status);
    if (Option.unsorted)
        Option.warnings = 0;
    if (*files == NULL && Option.fileList == NULL && !Option.recurse)
        exit(printUsage("No files specified"));

    if ((status = openTagOutput(tagFile, toStdout)) != RUN_ON)
        exit(status);
    nameBaseStart(&run.nameBase, toStdout ? NULL : Option.tagFileName);
    // List entries come first, then the command-line names.
    NameSource source;
    if (!openNameSource(&source, Option.fileList, files))
        exit(1);
    source.base = &run.nameBase;
    source.noted = Option.update ? &run.noted : NULL;
    int workers = workersFor(Option.fileList, files);
    int sorted = !Option.unsorted;
    RunSet *runs = NULL;
    if (sorted) {
        runs = (RunSet *)allocOrDie((size_t)workers * sizeof *runs);
        for (int i = 0; i < workers; i++)
            runSetInit(&runs[i]);
    }
    int ok = tagInParallel(&run, &source, workers, runs);
    if (ok < 0) {
        perror("Cannot start a thread");
        ok = 0;
    }
    closeNameSource(&source);
    // Not one source read (every name missing, a directory, a binary):
    // the old tag file is kept, however few lines it would lose.
    if (run.sourcesRead == 0 && !(tagFile->updateOld && updateNotedAny(&run.noted))) {
        reportNothingRead(&source);
        ok = 0;
    }
    freeIgnoreList();
    freeExcludeList();
#ifdef RIVOR_STATS
    fprintf(stderr, "rivor: %d tags, %d files rescanned\n", tagFile->numTags, Rescans);
#endif
    // Appending, a run that adds no tag leaves the file as it was.
    int keep = 1;
    if (tagFile->updateOld) {
        // Lines may go although none came.
        if (ok)
            ok = updateTagFile(&run, runs, workers);
    } else if (Option.append && tagFile->numTags == 0)
        keep = 0;
    else if (ok && sorted && tagFile->numTags > 0) {
#ifdef RIVOR_STATS
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
#endif
        ok = sortTagOutput(tagFile, runs, workers, workerCount());
#ifdef RIVOR_STATS
        clock_gettime(CLOCK_MONOTONIC, &t1);
        fprintf(stderr, "rivor: merge %.3f s\n",
                (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
#endif
    }
    endOutput(&tagFile->writer);
    if (!outputWentWell(tagFile))
        ok = 0;
    // Only a run that went well replaces the tag file.
    if (!finishTagOutput(tagFile, ok && keep))
        ok = 0;
    if (runs != NULL) {
        runSetsFree(runs, workers);
        free(runs);
    }
    freeRefNames();
    // --refs ends as grep does: 2 on an error, else 0 when it printed a
    // line and 1 when it found none.
    if (refs)
        exit(!ok || run.sourceErrors != 0 || run.sourcesUnreadable != 0 ? 2
               : tagFile->numTags > 0                               ? 0
                                                                    : 1);
    exit(ok && run.sourceErrors == 0 ? 0 : 1);
}
