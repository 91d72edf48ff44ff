// src/sort/post.cpp: the end of a sorted run: the workers' runs, and
// under -a the lines of the old tag file, merged into the tag output.  An
// old file that is sorted already (as this program leaves it) is read in
// place as one more run; any other is sorted in runs first.
#include "sort/sort.h"
#include "sort/sort_int.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"
#include "output/output.h"
#include "sys/sys.h"
#include "tagfile/tagfile.h"

#ifndef RIVOR_SMALL_BUFFERS
enum {
    SORT_MEMORY = 48 * 1024 * 1024,  // bytes of lines all workers sort at a time
    RUN_MIN = 1024 * 1024,
    RUN_MAX = 16 * 1024 * 1024,
};
#else
// The fuzzing build: inputs of a few KiB fill many runs.
enum { SORT_MEMORY = 64 * 1024, RUN_MIN = 2 * 1024, RUN_MAX = 16 * 1024 };
#endif

size_t runBufferSize(int workers)
{
    size_t size = SORT_MEMORY / (size_t)(workers > 0 ? workers : 1);
    if (size < RUN_MIN)
        size = RUN_MIN;
    if (size > RUN_MAX)
        size = RUN_MAX;
    return size;
}

// 1 when the n bytes are lines in the order of a tag file as the merge
// reads an old one, each with its line feed: the lines of each name
// together, in any order among themselves (this program's are in the order
// of their ranks, another's in byte order), and every line of a name in
// byte order after every line of the name before.
static int isSorted(const char *data, size_t n)
{
    if (n == 0 || data[n - 1] != '\n')
        return 0;
    const char *previous = NULL;
    size_t previousName = 0;
    const char *groupMax = NULL, *beforeMax = NULL;  // of this name, of the one before
    size_t groupMaxLength = 0, beforeMaxLength = 0;
    for (const char *p = data; p < data + n;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(data + n - p));
        size_t length = (size_t)(nl - p);
        size_t name = lineNameLength(p, length);
        if (previous != NULL && !(name == previousName && memcmp(previous, p, name) == 0)) {
            beforeMax = groupMax;
            beforeMaxLength = groupMaxLength;
            groupMax = NULL;
        }
        if (beforeMax != NULL && compareBytes(beforeMax, beforeMaxLength, p, length) > 0)
            return 0;
        if (groupMax == NULL || compareBytes(groupMax, groupMaxLength, p, length) < 0) {
            groupMax = p;
            groupMaxLength = length;
        }
        previous = p;
        previousName = name;
        p = nl + 1;
    }
    return 1;
}

// Sort the lines of data into runs of set, each given a line feed (the
// last one) and a type byte: the one its kind field says, if any.
static void sortOldLines(RunSet *set, const char *data, size_t n)
{
    size_t capacity = runBufferSize(1);
    char *buffer = (char *)allocOrDie(capacity);
    size_t used = 0;
    for (const char *p = data; p < data + n;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(data + n - p));
        size_t length = (size_t)((nl != NULL ? nl : data + n) - p);
        if (used + length + 2 > capacity) {
            runSetAdd(set, buffer, used);
            used = 0;
            if (length + 2 > capacity) {
                capacity = length + 2;
                buffer = (char *)reallocOrDie(buffer, capacity);
            }
        }
        buffer[used++] = (char)typeOfOldLine(p, length);
        memcpy(buffer + used, p, length);
        used += length;
        buffer[used++] = '\n';
        p += length + 1;
    }
    runSetAdd(set, buffer, used);
    runSetSeal(set);
    free(buffer);
}

int sortTagOutput(TagFileInfo *tagFile, RunSet *sets, int numSets, int threads)
{
    const char *sorted = NULL;
    size_t sortedLength = 0;
    void *map = NULL;
    size_t mapLength = 0;
    RunSet *all = sets;
    int numAll = numSets;
    int ok = 1;
    if (tagFile->oldFd >= 0) {
        struct stat st;
        if (fstat(tagFile->oldFd, &st) != 0) {
            reportError(tagFile->name, errno);
            return 0;
        }
        mapLength = (size_t)st.st_size;
        if (mapLength > 0) {
            map = mmap(NULL, mapLength, PROT_READ, MAP_SHARED, tagFile->oldFd, 0);
            if (map == MAP_FAILED) {
                reportError(tagFile->name, errno);
                return 0;
            }
        }
        // The tag file itself is emptied before the result goes in: then
        // its old lines must be elsewhere first.
        int inPlace = tagFile->oldFd == tagFile->fd;
        if (map != NULL && !inPlace && isSorted((const char *)map, mapLength)) {
            sorted = (const char *)map;
            sortedLength = mapLength;
        } else if (map != NULL) {
            all = (RunSet *)allocOrDie((size_t)(numSets + 1) * sizeof *all);
            memcpy(all, sets, (size_t)numSets * sizeof *all);
            runSetInit(&all[numSets]);
            sortOldLines(&all[numSets], (const char *)map, mapLength);
            numAll++;
            munmap(map, mapLength);
            map = NULL;
        }
        if (inPlace && ftruncate(tagFile->fd, 0) != 0) {
            reportError(tagFile->name, errno);
            ok = 0;
        }
    }
    if (ok)
        ok = mergeRuns(&tagFile->writer, all, numAll, sorted, sortedLength, threads,
                       tagFile->mode == OUTPUT_STDOUT);
    if (map != NULL)
        munmap(map, mapLength);
    if (all != sets) {
        runSetFree(&all[numSets]);
        free(all);
    }
    return ok;
}
