// src/sort/sort.h: the sort of the run's lines into the order of a tag
// file: each worker's sorted runs, their merge on every CPU with the
// duplicate check, the order inside one name, and old tag lines read back.
#ifndef RIVOR_SORT_H
#define RIVOR_SORT_H

#include <stddef.h>

#include "output/output.h"
#include "tagfile/tagfile.h"

// The type byte of a line whose tag type is not known.
enum { NO_TYPE = TAG_TYPE_COUNT };
// The tag type of a line of an old tag file, as its kind field says (an
// extended line's), or NO_TYPE.
int typeOfOldLine(const char *line, size_t length);

struct SortEntry;

// The sorted runs of one worker's lines, end to end in a scratch file.
// Records are a TagType byte, the line and its line feed.
struct RunSet {
    int fd;              // the scratch file; -1 until the first run
    char name[4096];     // its directory, for messages
    long end;            // its length
    long *starts;        // where each run starts; run i ends where i + 1 starts
    int count, capacity;
    int error;           // errno of a failed write; the runs are then spoilt
    SortEntry *index;    // scratch for sorting a run
    size_t indexCapacity;
    char *stage;         // scratch for writing a run
};

void runSetInit(RunSet *set);
// Sort the n bytes of records (whole ones) and append them as one run,
// repeated lines dropped.
void runSetAdd(RunSet *set, const char *records, size_t n);
// The last run is in: free what sorting a run takes.
void runSetSeal(RunSet *set);
// Drop the runs from index from on (a rescanned file's); -1: none.
void runSetDrop(RunSet *set, int from);
void runSetFree(RunSet *set);
// Free count sets at once.
void runSetsFree(RunSet *sets, int count);
// The order of the sort: bytes as unsigned, then the shorter first.
int compareBytes(const char *a, size_t an, const char *b, size_t bn);
// The length of the name that begins a line: up to its first tab.
size_t lineNameLength(const char *line, size_t length);
// Where the lines of a type stand among the lines of one name: lower first.
int rankOfType(int type);
// Bytes of lines each worker sorts at a time, when there are `workers`.
size_t runBufferSize(int workers);

// Sort the runs of the workers (with the lines of the old tag file under
// -a) into the tag output tagFile: 1 when all went well.
int sortTagOutput(TagFileInfo *tagFile, RunSet *sets, int numSets, int threads);

#endif
