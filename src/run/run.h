// src/run/run.h: the run's record, the scan of the names on every CPU
// with the output in the order of the names, and the one-file run the
// tests drive.
#ifndef RIVOR_RUN_H
#define RIVOR_RUN_H

#include "names/names.h"
#include "tagfile/tagfile.h"

struct NameSource;
struct RunSet;

// The record of one run, made by the main flow and handed down by
// pointer: each room's part, and the counts of its sources.
struct RunInfo {
    TagFileInfo tagFile;    // the tag output: its replacement and its writer
    NotedInfo noted;        // --update: the files whose old lines go
    NameBaseInfo nameBase;  // where the walk's names are written from
    // Sources that could not be read: the run reports them and ends with
    // status 1, but the tag file holds the others' lines.
    int sourceErrors;
    int sourcesUnreadable;  // names that could not be read at all (a binary file aside)
    long sourcesRead;       // files opened for a scan, by every scan record so far
};

// A run not yet begun.
void runInit(RunInfo *run);

#ifdef RIVOR_STATS
// Files scanned a second time, for the benchmark's build only.
extern int Rescans;
#endif

// Workers the run uses: the CPUs this process may run on.
int workerCount(void);
// Tag every name of source with `workers` threads, the output in the order
// of the names, byte for byte as one scan after another would give it;
// run->tagFile.numTags counts the lines.  1 when done, 0 when a list could
// not be read on (reported once the names before it are written), -1 when
// no thread could be started: then nothing is done yet.
// With sorted set (an array of `workers` sets) the lines go to the sets'
// sorted runs instead of the output.
int tagInParallel(RunInfo *run, NameSource *source, int workers, RunSet *sorted);
// Tag one source file into run->tagFile's output, as a run of one name on one CPU
// tags it: a failed first scan is taken back and the file scanned once
// more in retry mode.
void createTagsForFile(RunInfo *run, const char *name);

#endif
