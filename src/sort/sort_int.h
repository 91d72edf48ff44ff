// src/sort/sort_int.h: what the files of the sort share: the merge of the
// runs, which the end of a sorted run calls.
#ifndef RIVOR_SORT_INT_H
#define RIVOR_SORT_INT_H

#include <stddef.h>

#include "sort/sort.h"

// Merge the runs of every set, and a sorted stretch of plain lines (an old
// tag file; sortedLength 0 for none), with `threads` threads, and write the
// result to out, repeated lines dropped; with Option.warnings
// the names tagged more than once go to standard error, before all lines
// when warningsFirst is set, else as they are found.  1 when done, 0 when
// a run could not be read (reported).
int mergeRuns(WriterInfo *out, RunSet *sets, int numSets, const char *sorted, size_t sortedLength,
              int threads, int warningsFirst);

#endif
