// src/sort/sort.cpp: the sort of the run's lines into the order of a tag
// file, repeated lines dropped.  Each worker sorts the lines of its
// finished files in runs as they come and puts the runs into a scratch
// file of its own; at the end all runs are merged at once, by ranges of
// names on every CPU, and written once, in order.  The duplicate check of
// -W runs in the same pass.
//
// Runs and merge order lines by their bytes alone, each taken as unsigned
// and a line before a longer one it begins, whatever the locale: names in
// byte order, and the lines of one name side by side.  A
// line travels with its tag type (a record is the type as one byte, the
// line and its line feed), and as the merge puts out the lines of one name
// it orders them by the rank of their types, the definition a reader most
// likely means first (TypeRanks), in byte order within a rank.  A
// cross-reference listing stays in byte order.
#include "sort/sort.h"
#include "sort/sort_int.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "base/base.h"
#include "options/options.h"
#include "output/output.h"
#include "sys/sys.h"
#include "tagfile/tagfile.h"

#ifndef RIVOR_SMALL_BUFFERS
enum {
    CHUNK_TARGET = 1024 * 1024,      // bytes of output a merge range aims at
    MAX_RANGES = 1 << 14,
    SAMPLES_PER_RANGE = 8,           // lines sampled to place one bound
    STAGE_SIZE = 256 * 1024,         // a run goes to its file in pieces this big
};
#else
// The fuzzing build: a few KiB of lines make several ranges and stages.
enum { CHUNK_TARGET = 1024, MAX_RANGES = 1 << 14, SAMPLES_PER_RANGE = 8, STAGE_SIZE = 2 * 1024 };
#endif

// The order of the sort: bytes as unsigned, then length.
static inline int compareLines(const char *a, size_t an, const char *b, size_t bn)
{
    int c = memcmp(a, b, an < bn ? an : bn);
    if (c != 0)
        return c;
    return an < bn ? -1 : an > bn;
}

// compareLines for two lines whose keys are equal: past the eight bytes
// the keys hold when both lines have them.
static inline int compareAfterKey(const char *a, size_t an, const char *b, size_t bn)
{
    if (an >= 8 && bn >= 8)
        return compareLines(a + 8, an - 8, b + 8, bn - 8);
    return compareLines(a, an, b, bn);
}

// ---- the order of one name's lines -----------------------------------------

// ORDER TagType: where the lines of each type stand among the lines of one
// name.  Type definitions first, as a class before its constructors (which
// are functions of its name); then function definitions; then variables,
// members and enumerated values; then namespaces, opened in many files and
// seldom the place meant; then macros; then prototypes, the declarations
// of what is defined elsewhere.  Last, lines whose type is not known (one
// of an old tag file without a kind).
enum { RANK_COUNT = 7 };
static const unsigned char TypeRanks[] = {
    0,  // TT_TAG
    4,  // TT_DEF
    2,  // TT_ENUM
    5,  // TT_PROTO
    1,  // TT_FUNC
    0,  // TT_TYPE
    2,  // TT_VAR
    2,  // TT_MEMBER
    3,  // TT_NAMESPACE
    6,  // NO_TYPE
};
static_assert(sizeof TypeRanks == NO_TYPE + 1, "TypeRanks out of step");

static inline int rankOf(int type)
{
    return TypeRanks[type >= 0 && type < NO_TYPE ? type : NO_TYPE];
}

int compareBytes(const char *a, size_t an, const char *b, size_t bn)
{
    return compareLines(a, an, b, bn);
}

size_t lineNameLength(const char *line, size_t length)
{
    const char *tab = (const char *)memchr(line, '\t', length);
    return tab != NULL ? (size_t)(tab - line) : length;
}

int rankOfType(int type)
{
    return rankOf(type);
}

int typeOfOldLine(const char *line, size_t length)
{
    // Past the name and the file, to the address.
    const char *p = line, *end = line + length;
    for (int tabs = 0; tabs < 2; tabs++) {
        p = (const char *)memchr(p, '\t', (size_t)(end - p));
        if (p == NULL)
            return NO_TYPE;
        p++;
    }
    // A pattern ends at its first delimiter that no backslash escapes.
    if (p < end && (*p == '/' || *p == '?')) {
        char delim = *p++;
        while (p < end && *p != delim)
            p += *p == '\\' && end - p > 1 ? 2 : 1;
        if (p == end)
            return NO_TYPE;
        p++;
    } else {
        while (p < end && *p >= '0' && *p <= '9')
            p++;
    }
    if (end - p < 3 || memcmp(p, ";\"\t", 3) != 0)
        return NO_TYPE;
    // The kind is the field without a colon, or "kind:" and a letter.
    for (p += 3; p < end;) {
        const char *tab = (const char *)memchr(p, '\t', (size_t)(end - p));
        const char *fieldEnd = tab != NULL ? tab : end;
        size_t n = (size_t)(fieldEnd - p);
        const char *colon = (const char *)memchr(p, ':', n);
        const char *kind = NULL;
        if (colon == NULL)
            kind = p;
        else if (colon - p == 4 && memcmp(p, "kind", 4) == 0)
            kind = colon + 1;
        if (kind != NULL) {
            int type = fieldEnd - kind == 1 ? tagTypeOfKind((unsigned char)*kind) : -1;
            return type >= 0 ? type : NO_TYPE;
        }
        p = fieldEnd + 1;
    }
    return NO_TYPE;
}

// ---- runs ---------------------------------------------------------------------

// One line of a run being sorted: its first eight bytes as a number, so
// that most comparisons take one step, and where it is.
struct SortEntry {
    uint64_t key;
    uint32_t offset;  // of the record (its type byte) in the buffer
    uint32_t length;  // of the line, without the line feed
};

static inline uint64_t keyOf(const char *text, size_t n)
{
    uint64_t k = 0;
    if (n >= 8) {
        memcpy(&k, text, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        k = __builtin_bswap64(k);
#endif
        return k;
    }
    // Short lines are padded with zero bytes: a tie on the key is then
    // settled by the whole line, which a NUL in it needs.
    for (size_t i = 0; i < 8; i++)
        k = k << 8 | (i < n ? (unsigned char)text[i] : 0u);
    return k;
}

void runSetInit(RunSet *set)
{
    memset(set, 0, sizeof *set);
    set->fd = -1;
}

static void addRunStart(RunSet *set, long offset)
{
    if (set->count == set->capacity) {
        set->capacity = set->capacity > 0 ? 2 * set->capacity : 64;
        set->starts = (long *)reallocOrDie(set->starts, (size_t)set->capacity * sizeof *set->starts);
    }
    set->starts[set->count++] = offset;
}

static void putRunBytes(RunSet *set, const char *data, size_t n)
{
    if (set->error != 0 || n == 0)
        return;
    if (!pwriteAll(set->fd, data, n, set->end)) {
        set->error = errno;
        return;
    }
    set->end += (long)n;
}

void runSetAdd(RunSet *set, const char *records, size_t n)
{
    if (n == 0 || set->error != 0)
        return;
    if (set->fd < 0) {
        set->fd = makeScratchFile(set->name, sizeof set->name);
        if (set->fd < 0) {
            set->error = errno;
            return;
        }
    }
    // Lines are about a hundred bytes; the index grows when they are fewer.
    SortEntry *index = set->index;
    size_t k = 0;
    for (const char *p = records; p < records + n;) {
        if (k == set->indexCapacity) {
            set->indexCapacity = set->indexCapacity > 0 ? 2 * set->indexCapacity : n / 64 + 16;
            set->index = (SortEntry *)reallocOrDie(set->index, set->indexCapacity * sizeof *set->index);
            index = set->index;
        }
        const char *text = p + 1;
        const char *nl = (const char *)memchr(text, '\n', (size_t)(records + n - text));
        size_t length = (size_t)(nl - text);
        index[k].key = keyOf(text, length);
        index[k].offset = (uint32_t)(p - records);
        index[k].length = (uint32_t)length;
        k++;
        p = nl + 1;
    }
    std::sort(index, index + k, [records](const SortEntry &a, const SortEntry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        int c = compareAfterKey(records + a.offset + 1, a.length, records + b.offset + 1, b.length);
        if (c != 0)
            return c < 0;
        // One line made by tags of two types: the one kept below is the
        // first, and its type the one of the lower rank.
        return rankOf((unsigned char)records[a.offset]) < rankOf((unsigned char)records[b.offset]);
    });
    addRunStart(set, set->end);
    if (set->stage == NULL)
        set->stage = (char *)allocOrDie(STAGE_SIZE);
    char *stage = set->stage;
    size_t used = 0;
    const SortEntry *last = NULL;
    for (size_t i = 0; i < k; i++) {
        const SortEntry *e = &index[i];
        const char *text = records + e->offset + 1;
        // A line repeated in the run is kept once.
        if (last != NULL && last->key == e->key && last->length == e->length &&
            compareAfterKey(records + last->offset + 1, last->length, text, e->length) == 0)
            continue;
        last = e;
        size_t size = (size_t)e->length + 2;
        if (used + size > STAGE_SIZE) {
            putRunBytes(set, stage, used);
            used = 0;
        }
        if (size > STAGE_SIZE) {
            putRunBytes(set, records + e->offset, size);
            continue;
        }
        memcpy(stage + used, records + e->offset, size);
        used += size;
    }
    putRunBytes(set, stage, used);
}

void runSetSeal(RunSet *set)
{
    free(set->index);
    free(set->stage);
    set->index = NULL;
    set->indexCapacity = 0;
    set->stage = NULL;
}

void runSetDrop(RunSet *set, int from)
{
    if (from < 0 || from >= set->count)
        return;
    set->end = set->starts[from];
    set->count = from;
}

void runSetFree(RunSet *set)
{
    if (set->fd >= 0)
        close(set->fd);
    free(set->starts);
    free(set->index);
    free(set->stage);
    runSetInit(set);
}

static void *freeRunSet(void *arg)
{
    runSetFree((RunSet *)arg);
    return NULL;
}

void runSetsFree(RunSet *sets, int count)
{
    // Closing a scratch file frees its pages in the cache, which takes a
    // while for a large one: the files are closed at the same time.
    pthread_t *ids = (pthread_t *)allocOrDie((size_t)count * sizeof *ids);
    int *started = (int *)allocOrDie((size_t)count * sizeof *started);
    sigset_t old;
    blockStopSignals(&old);
    for (int i = 0; i < count; i++)
        started[i] = sets[i].fd >= 0 && i > 0 && startThread(&ids[i], freeRunSet, &sets[i]);
    restoreSignals(&old);
    for (int i = 0; i < count; i++)
        if (!started[i])
            runSetFree(&sets[i]);
    for (int i = 0; i < count; i++)
        if (started[i])
            pthread_join(ids[i], NULL);
    free(started);
    free(ids);
}

// ---- the merge --------------------------------------------------------------

// A sorted run as the merge reads it: records with a type byte before each
// line, or plain lines (a tag file that is sorted already).
struct Run {
    const char *base;
    size_t length;
    int typed;
};

// A line of a run: where its text starts and how long it is.
static inline const char *lineAt(const Run *run, size_t offset, size_t *length)
{
    const char *text = run->base + offset + run->typed;
    const char *nl = (const char *)memchr(text, '\n', run->length - (offset + (size_t)run->typed));
    *length = (size_t)(nl - text);
    return text;
}

// The first record at or after byte offset at (a record start, or the end).
static size_t recordFrom(const Run *run, size_t at)
{
    if (at == 0)
        return 0;
    const char *nl = (const char *)memchr(run->base + at - 1, '\n', run->length - (at - 1));
    return nl != NULL ? (size_t)(nl - run->base) + 1 : run->length;
}

// The first record of the run whose line is not below key; key null: the end.
static size_t lowerBound(const Run *run, const char *key, size_t keyLength)
{
    if (key == NULL)
        return run->length;
    size_t lo = 0, hi = run->length;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        size_t at = recordFrom(run, mid);
        if (at >= hi)
            at = lo;
        size_t n;
        const char *text = lineAt(run, at, &n);
        if (compareLines(text, n, key, keyLength) < 0)
            lo = (size_t)(text + n + 1 - run->base);
        else
            hi = at;
    }
    return lo;
}

// A line of the merge: where it is, how long, and its rank.
struct MergedLine {
    const char *text;
    size_t length;
    int rank;
};

// Where a run is in a merge.
struct Cursor {
    uint64_t key;  // the first eight bytes of its line, as in a SortEntry
    const Run *run;
    size_t at;     // its record; in an old tag file, the one after its name
    size_t end;    // the end of its part of the range
    const char *text;
    size_t length;
    MergedLine *group;  // an old tag file's lines of one name, in byte order
    size_t groupCount, groupNext, groupCapacity;
};

// The lines of the name at c->at of an old tag file (whose names are in
// byte order, and the lines of each name in the order of their ranks),
// sorted into byte order; c->at moves past them.
static void readGroup(Cursor *c)
{
    const Run *run = c->run;
    c->groupCount = c->groupNext = 0;
    size_t nameLength = 0;
    while (c->at < c->end) {
        size_t length;
        const char *text = lineAt(run, c->at, &length);
        if (c->groupCount == 0) {
            const char *tab = (const char *)memchr(text, '\t', length);
            nameLength = tab != NULL ? (size_t)(tab - text) : length;
        } else if (length < nameLength || (length > nameLength && text[nameLength] != '\t') ||
                   memcmp(text, c->group[0].text, nameLength) != 0) {
            break;
        }
        if (c->groupCount == c->groupCapacity) {
            c->groupCapacity = c->groupCapacity > 0 ? 2 * c->groupCapacity : 16;
            c->group = (MergedLine *)reallocOrDie(c->group, c->groupCapacity * sizeof *c->group);
        }
        c->group[c->groupCount++] = MergedLine{ text, length, 0 };
        c->at = (size_t)(text + length + 1 - run->base);
    }
    if (c->groupCount > 1)
        std::sort(c->group, c->group + c->groupCount, [](const MergedLine &a, const MergedLine &b) {
            return compareLines(a.text, a.length, b.text, b.length) < 0;
        });
}

// Put the cursor on its next line: 0 when its part of the range is done.
static int nextLine(Cursor *c, int first)
{
    if (c->run->typed) {
        if (!first)
            c->at = (size_t)(c->text + c->length + 1 - c->run->base);
        if (c->at >= c->end)
            return 0;
        c->text = lineAt(c->run, c->at, &c->length);
    } else {
        if (c->groupNext == c->groupCount) {
            if (c->at >= c->end)
                return 0;
            readGroup(c);
        }
        c->text = c->group[c->groupNext].text;
        c->length = c->group[c->groupNext].length;
        c->groupNext++;
    }
    c->key = keyOf(c->text, c->length);
    return 1;
}

static inline int cursorBelow(const Cursor *a, const Cursor *b)
{
    if (a->key != b->key)
        return a->key < b->key;
    return compareAfterKey(a->text, a->length, b->text, b->length) < 0;
}

static void siftDown(Cursor **heap, int n, int i)
{
    for (;;) {
        int least = i, l = 2 * i + 1, r = l + 1;
        if (l < n && cursorBelow(heap[l], heap[least]))
            least = l;
        if (r < n && cursorBelow(heap[r], heap[least]))
            least = r;
        if (least == i)
            return;
        std::swap(heap[i], heap[least]);
        i = least;
    }
}

// A growing text of one range's warnings.
struct Text {
    char *data;
    size_t length, capacity;
};

static void textAdd(Text *t, const char *s, size_t n)
{
    if (t->length + n > t->capacity) {
        t->capacity = (t->length + n) * 2 + 256;
        t->data = (char *)reallocOrDie(t->data, t->capacity);
    }
    memcpy(t->data + t->length, s, n);
    t->length += n;
}

// The fields the duplicate check compares: a tag line split at each tab,
// field 2 the file; a listing line at runs of blanks and tabs, leading
// ones skipped, field 4 the file.
static void fieldOf(const char *line, size_t n, int which, const char **field, size_t *length)
{
    const char *p = line, *end = line + n;
    if (!Option.xref) {
        for (int f = 1; f < which && p < end; f++) {
            const char *tab = (const char *)memchr(p, '\t', (size_t)(end - p));
            p = tab != NULL ? tab + 1 : end;
        }
        const char *tab = (const char *)memchr(p, '\t', (size_t)(end - p));
        *field = p;
        *length = (size_t)((tab != NULL ? tab : end) - p);
        return;
    }
    for (int f = 1;; f++) {
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        const char *start = p;
        while (p < end && *p != ' ' && *p != '\t')
            p++;
        if (f == which || p == end) {
            *field = f == which ? start : end;
            *length = f == which ? (size_t)(p - start) : 0;
            return;
        }
    }
}

// A file name or a tag name of a warning, shown as every message shows a
// file name: a name read from an old tag file (-a), or one with the -s
// prefix, may hold any byte.
static void addShownName(Text *t, const char *name, size_t length)
{
    char *shown = shownSpan(name, length);
    if (shown == NULL)
        dieOutOfMemory();
    textAdd(t, shown, strlen(shown));
    free(shown);
}

// The duplicate check's state across the lines of one range.
struct DuplicateCheck {
    int havePrevious;  // a name was seen (the empty one, before the first range)
    const char *name, *file;
    size_t nameLength, fileLength;
    Text warnings;
};

static void checkLine(DuplicateCheck *d, const char *line, size_t n)
{
    const char *name, *file;
    size_t nameLength, fileLength;
    fieldOf(line, n, 1, &name, &nameLength);
    fieldOf(line, n, Option.xref ? 4 : 2, &file, &fileLength);
    if (d->havePrevious && nameLength == d->nameLength && memcmp(name, d->name, nameLength) == 0) {
        static const char head[] = "Duplicate entry in ";
        textAdd(&d->warnings, head, sizeof head - 1);
        if (fileLength != d->fileLength || memcmp(file, d->file, fileLength) != 0) {
            addShownName(&d->warnings, d->file, d->fileLength);
            textAdd(&d->warnings, " and ", 5);
        }
        addShownName(&d->warnings, file, fileLength);
        textAdd(&d->warnings, ": ", 2);
        addShownName(&d->warnings, name, nameLength);
        textAdd(&d->warnings, "\n", 1);
    } else {
        d->havePrevious = 1;
        d->name = name;
        d->nameLength = nameLength;
        d->file = file;
        d->fileLength = fileLength;
    }
}

// A buffer of a range, with its size.
struct Buffer {
    char *data;
    size_t capacity;
};

// One range of the merge: what a thread made of it.
struct Range {
    char *lines;   // the merged lines, or null while not yet done
    size_t length;
    size_t capacity;  // of lines
    Text warnings;
    int done;
    size_t *cuts;  // where each run's part of the next range starts
    int cutsReady;
};

struct MergeInfo {
    pthread_mutex_t lock;
    pthread_cond_t rangeDone;  // the writer: a range is done
    pthread_cond_t written;    // the threads: the writer moved on
    pthread_cond_t cutsReady;  // the threads: a range's cuts are known
    const Run *runs;
    int numRuns;
    char **bounds;             // numRanges - 1 bounds, ascending
    size_t *boundLengths;
    int numRanges;
    Range *ranges;
    int next;                  // the next range to merge
    int writtenUpTo;           // ranges before it are written
    int window;                // ranges merged ahead of the writer, at most
    int emitLines;             // put the merged lines out
    int check;                 // check for duplicates
    WriterInfo *out;           // where the merged lines go
    // Buffers of ranges written, for the ranges to come: the writer hands
    // them back rather than freeing them, since a freed buffer of this size
    // goes back to the system, and each range would fault a new one in.
    Buffer *spares;
    int numSpares;
    int maxSpares;
};


// The lines of the name being merged, held until the name is done and then
// put out rank by rank.
struct NameRun {
    MergedLine *lines;
    size_t count, capacity;
    size_t nameLength;  // of lines[0]
    uint64_t key;       // of lines[0]
    uint64_t lastKey;   // of lines[count - 1]
    unsigned ranks;     // a bit for each rank among the lines
};

// Where the lines go: the range's text (out, when the lines are put out)
// and the duplicate check.
struct MergeOutput {
    const MergeInfo *merge;
    char *out;
    size_t used;
    DuplicateCheck check;
};

static void putLine(MergeOutput *o, const MergedLine *line)
{
    if (o->out != NULL) {
        memcpy(o->out + o->used, line->text, line->length);
        o->used += line->length;
        o->out[o->used++] = '\n';
    }
    if (o->merge->check)
        checkLine(&o->check, line->text, line->length);
}

// Put out the lines of the name, lowest rank first, and forget them.
static void flushNameRun(NameRun *run, MergeOutput *o)
{
    if ((run->ranks & (run->ranks - 1)) == 0) {
        for (size_t i = 0; i < run->count; i++)
            putLine(o, &run->lines[i]);
    } else {
        for (int q = 0; q < RANK_COUNT; q++)
            if ((run->ranks & (1u << q)) != 0)
                for (size_t i = 0; i < run->count; i++)
                    if (run->lines[i].rank == q)
                        putLine(o, &run->lines[i]);
    }
    run->count = 0;
    run->ranks = 0;
}

// 1 when the line (in byte order after the run's first) has the run's
// name: the name and a tab begin it.  The keys hold the first eight bytes.
static inline int isOfNameRun(const NameRun *run, const char *text, size_t length, uint64_t key)
{
    size_t n = run->nameLength;
    if (length <= n || text[n] != '\t')
        return 0;
    size_t inKey = n < 8 ? n : 8;
    if (inKey > 0 && (key ^ run->key) >> (64 - 8 * inKey) != 0)
        return 0;
    return n <= 8 || memcmp(text + 8, run->lines[0].text + 8, n - 8) == 0;
}

// Take the next line of the merge, in byte order: a repeat of the line
// before is dropped (keeping the lower rank, when two tags made it), and a
// line of a new name puts out the lines of the name before.
static void takeLine(NameRun *run, MergeOutput *o, const char *text, size_t length,
                     uint64_t key, int rank)
{
    if (run->count > 0) {
        MergedLine *last = &run->lines[run->count - 1];
        if (run->lastKey == key && last->length == length &&
            compareAfterKey(last->text, length, text, length) == 0) {
            if (rank < last->rank) {
                last->rank = rank;
                run->ranks |= 1u << rank;
            }
            return;
        }
        if (Option.xref || !isOfNameRun(run, text, length, key))
            flushNameRun(run, o);
    }
    if (run->count == run->capacity) {
        run->capacity = run->capacity > 0 ? 2 * run->capacity : 64;
        run->lines = (MergedLine *)reallocOrDie(run->lines, run->capacity * sizeof *run->lines);
    }
    if (run->count == 0) {
        const char *tab = (const char *)memchr(text, '\t', length);
        run->nameLength = tab != NULL ? (size_t)(tab - text) : length;
        run->key = key;
    }
    run->lines[run->count++] = MergedLine{ text, length, rank };
    run->lastKey = key;
    run->ranks |= 1u << rank;
}

// A buffer of at least n bytes for a range's lines: a spare one, or a new
// one somewhat bigger, so that it serves the ranges to come.
static Buffer takeBuffer(MergeInfo *merge, size_t n)
{
    Buffer b = { NULL, 0 };
    pthread_mutex_lock(&merge->lock);
    if (merge->numSpares > 0)
        b = merge->spares[--merge->numSpares];
    pthread_mutex_unlock(&merge->lock);
    if (b.capacity >= n)
        return b;
    free(b.data);
    b.capacity = n + n / 4;
    b.data = (char *)allocOrDie(b.capacity);
    return b;
}

static void mergeRange(MergeInfo *merge, int r)
{
    const char *hi = r < merge->numRanges - 1 ? merge->bounds[r] : NULL;
    size_t hiLength = r < merge->numRanges - 1 ? merge->boundLengths[r] : 0;
    Range *range = &merge->ranges[r];
    // Each range finds where its end bound cuts the runs; the next one
    // starts there.  The ranges are taken in order, so the cuts of the
    // range before are on their way.
    size_t *cuts = (size_t *)allocOrDie((size_t)merge->numRuns * sizeof *cuts);
    for (int i = 0; i < merge->numRuns; i++)
        cuts[i] = lowerBound(&merge->runs[i], hi, hiLength);
    const size_t *starts = NULL;
    pthread_mutex_lock(&merge->lock);
    range->cuts = cuts;
    range->cutsReady = 1;
    pthread_cond_broadcast(&merge->cutsReady);
    if (r > 0) {
        while (!merge->ranges[r - 1].cutsReady)
            pthread_cond_wait(&merge->cutsReady, &merge->lock);
        starts = merge->ranges[r - 1].cuts;
    }
    pthread_mutex_unlock(&merge->lock);
    Cursor *cursors = (Cursor *)allocOrDie((size_t)merge->numRuns * sizeof *cursors);
    Cursor **heap = (Cursor **)allocOrDie((size_t)merge->numRuns * sizeof *heap);
    int n = 0;
    size_t bytes = 0;
    for (int i = 0; i < merge->numRuns; i++) {
        const Run *run = &merge->runs[i];
        Cursor *c = &cursors[i];
        c->run = run;
        c->at = starts != NULL ? starts[i] : 0;
        c->end = cuts[i];
        c->group = NULL;
        c->groupCount = c->groupNext = c->groupCapacity = 0;
        if (c->at >= c->end)
            continue;
        bytes += c->end - c->at;
        nextLine(c, 1);
        heap[n++] = c;
    }
    for (int i = n / 2 - 1; i >= 0; i--)
        siftDown(heap, n, i);
    MergeOutput o;
    memset(&o, 0, sizeof o);
    o.merge = merge;
    Buffer buffer = { NULL, 0 };
    if (merge->emitLines)
        buffer = takeBuffer(merge, bytes + 1);
    o.out = buffer.data;
    // The check starts as if a line of the empty name went before the
    // first: a first line without a name is its duplicate.  A later range
    // starts on a new name.
    o.check.havePrevious = r == 0;
    o.check.name = "";
    o.check.file = "";
    NameRun names;
    memset(&names, 0, sizeof names);
    while (n > 0) {
        Cursor *c = heap[0];
        int type = c->run->typed ? (unsigned char)c->run->base[c->at]
                                 : typeOfOldLine(c->text, c->length);
        takeLine(&names, &o, c->text, c->length, c->key, Option.xref ? 0 : rankOf(type));
        if (!nextLine(c, 0))
            heap[0] = heap[--n];
        siftDown(heap, n, 0);
    }
    flushNameRun(&names, &o);
    free(names.lines);
    for (int i = 0; i < merge->numRuns; i++)
        free(cursors[i].group);
    free(heap);
    free(cursors);
    pthread_mutex_lock(&merge->lock);
    range->lines = o.out;
    range->length = o.used;
    range->capacity = buffer.capacity;
    range->warnings = o.check.warnings;
    range->done = 1;
    pthread_cond_signal(&merge->rangeDone);
    pthread_mutex_unlock(&merge->lock);
}

static void *runMerger(void *arg)
{
    MergeInfo *merge = (MergeInfo *)arg;
    pthread_mutex_lock(&merge->lock);
    for (;;) {
        while (merge->next < merge->numRanges && merge->next >= merge->writtenUpTo + merge->window)
            pthread_cond_wait(&merge->written, &merge->lock);
        if (merge->next >= merge->numRanges)
            break;
        int r = merge->next++;
        // The ranges are all taken: the threads that wait for room end.
        if (merge->next == merge->numRanges)
            pthread_cond_broadcast(&merge->written);
        pthread_mutex_unlock(&merge->lock);
        mergeRange(merge, r);
        pthread_mutex_lock(&merge->lock);
    }
    pthread_mutex_unlock(&merge->lock);
    return NULL;
}

struct Sample {
    const char *text;
    size_t length;
};

// Bounds are names as the duplicate check takes them: every line of one
// name sorts at or above the name, and every line of a name below it sorts
// below (a name ends at a tab or a blank, below every character of a
// name), so that no range splits the lines of a name.
static void chooseBounds(MergeInfo *merge, const Run *runs, int numRuns, size_t total,
                         int numRanges)
{
    int want = numRanges * SAMPLES_PER_RANGE;
    Sample *samples = (Sample *)allocOrDie((size_t)want * sizeof *samples + sizeof *samples);
    int n = 0;
    for (int i = 0; i < numRuns && n < want; i++) {
        int share = (int)((double)want * (double)runs[i].length / (double)total) + 1;
        for (int j = 0; j < share && n < want; j++) {
            size_t at = recordFrom(&runs[i], (size_t)((double)runs[i].length * (j + 0.5) / share));
            if (at >= runs[i].length)
                continue;
            Sample *s = &samples[n++];
            s->text = lineAt(&runs[i], at, &s->length);
            const char *name;
            size_t nameLength;
            fieldOf(s->text, s->length, 1, &name, &nameLength);
            s->text = name;
            s->length = nameLength;
        }
    }
    std::sort(samples, samples + n, [](const Sample &a, const Sample &b) {
        return compareLines(a.text, a.length, b.text, b.length) < 0;
    });
    merge->bounds = (char **)allocOrDie((size_t)numRanges * sizeof *merge->bounds);
    merge->boundLengths = (size_t *)allocOrDie((size_t)numRanges * sizeof *merge->boundLengths);
    int numBounds = 0;
    for (int r = 1; r < numRanges && n > 0; r++) {
        const Sample *s = &samples[(long)r * n / numRanges];
        if (s->length == 0)
            continue;
        if (numBounds > 0 &&
            compareLines(s->text, s->length, merge->bounds[numBounds - 1],
                         merge->boundLengths[numBounds - 1]) <= 0)
            continue;
        char *bound = (char *)allocOrDie(s->length);
        memcpy(bound, s->text, s->length);
        merge->bounds[numBounds] = bound;
        merge->boundLengths[numBounds++] = s->length;
    }
    merge->numRanges = numBounds + 1;
    free(samples);
}

// Merge the runs, writing the lines (emitLines) and the warnings (check)
// in order.  Warnings go to standard error as each range is done.
static void mergePass(WriterInfo *out, const Run *runs, int numRuns, size_t total, int threads,
                      int emitLines, int check)
{
    // The merge's record, shared by its threads while they run.
    MergeInfo mergeRecord;
    MergeInfo *merge = &mergeRecord;
    merge->out = out;
    int numRanges = (int)(total / CHUNK_TARGET) + 1;
    if (numRanges < 2 * threads && total > 2 * (size_t)CHUNK_TARGET)
        numRanges = 2 * threads;
    if (numRanges > MAX_RANGES)
        numRanges = MAX_RANGES;
    pthread_mutex_init(&merge->lock, NULL);
    pthread_cond_init(&merge->rangeDone, NULL);
    pthread_cond_init(&merge->written, NULL);
    pthread_cond_init(&merge->cutsReady, NULL);
    merge->runs = runs;
    merge->numRuns = numRuns;
    chooseBounds(merge, runs, numRuns, total, numRanges);
    merge->ranges = (Range *)allocOrDie((size_t)merge->numRanges * sizeof *merge->ranges);
    memset(merge->ranges, 0, (size_t)merge->numRanges * sizeof *merge->ranges);
    merge->next = 0;
    merge->writtenUpTo = 0;
    // Each thread one range ahead of the writer, and some to spare for
    // ranges that take longer.
    merge->window = threads + threads / 2 + 1;
    merge->emitLines = emitLines;
    merge->check = check;
    // A buffer is in a range of the window or spare.
    merge->maxSpares = merge->window + 1;
    merge->spares = (Buffer *)allocOrDie((size_t)merge->maxSpares * sizeof *merge->spares);
    merge->numSpares = 0;

    sigset_t old;
    blockStopSignals(&old);
    pthread_t *ids = (pthread_t *)allocOrDie((size_t)threads * sizeof *ids);
    int started = 0;
    for (; started < threads; started++)
        if (!startThread(&ids[started], runMerger, merge))
            break;
    restoreSignals(&old);
    if (started == 0) {
        // No thread to be had: this one merges alone, then writes.
        merge->window = merge->numRanges;
        runMerger(merge);
    }

    for (int r = 0; r < merge->numRanges; r++) {
        pthread_mutex_lock(&merge->lock);
        while (!merge->ranges[r].done)
            pthread_cond_wait(&merge->rangeDone, &merge->lock);
        pthread_mutex_unlock(&merge->lock);
        Range *range = &merge->ranges[r];
        if (range->warnings.length > 0)
            writeAll(2, range->warnings.data, range->warnings.length);
        free(range->warnings.data);
        writeOutput(merge->out, range->lines, range->length);
        pthread_mutex_lock(&merge->lock);
        if (range->lines != NULL && merge->numSpares < merge->maxSpares) {
            merge->spares[merge->numSpares++] = Buffer{ range->lines, range->capacity };
            range->lines = NULL;
        }
        // One range written makes room for one more: one thread is woken,
        // not all, since waking a thread costs the writer more than the
        // write of a range when every CPU waits.
        merge->writtenUpTo = r + 1;
        pthread_cond_signal(&merge->written);
        pthread_mutex_unlock(&merge->lock);
        free(range->lines);
        range->lines = NULL;
    }
    for (int i = 0; i < started; i++)
        pthread_join(ids[i], NULL);
    free(ids);
    for (int i = 0; i < merge->numSpares; i++)
        free(merge->spares[i].data);
    free(merge->spares);
    for (int r = 0; r < merge->numRanges; r++)
        free(merge->ranges[r].cuts);
    for (int b = 0; b < merge->numRanges - 1; b++)
        free(merge->bounds[b]);
    free(merge->bounds);
    free(merge->boundLengths);
    free(merge->ranges);
    pthread_mutex_destroy(&merge->lock);
    pthread_cond_destroy(&merge->rangeDone);
    pthread_cond_destroy(&merge->written);
    pthread_cond_destroy(&merge->cutsReady);
}

int mergeRuns(WriterInfo *out, RunSet *sets, int numSets, const char *sorted, size_t sortedLength,
              int threads, int warningsFirst)
{
    Run *runs = NULL;
    int numRuns = 0, capacity = 0;
    char **maps = (char **)allocOrDie((size_t)(numSets + 1) * sizeof *maps);
    size_t total = 0;
    int ok = 1;
    for (int s = 0; s < numSets; s++) {
        RunSet *set = &sets[s];
        maps[s] = NULL;
        if (set->error != 0) {
            // The first failure is the one reported: the others are like it.
            if (ok)
                reportError(set->name, set->error);
            ok = 0;
            continue;
        }
        if (set->end == 0)
            continue;
        void *map = mmap(NULL, (size_t)set->end, PROT_READ, MAP_SHARED, set->fd, 0);
        if (map == MAP_FAILED) {
            reportError(set->name, errno);
            ok = 0;
            continue;
        }
        maps[s] = (char *)map;
        for (int i = 0; i < set->count; i++) {
            long end = i + 1 < set->count ? set->starts[i + 1] : set->end;
            if (end <= set->starts[i])
                continue;
            if (numRuns == capacity) {
                capacity = capacity > 0 ? 2 * capacity : 64;
                runs = (Run *)reallocOrDie(runs, (size_t)capacity * sizeof *runs);
            }
            runs[numRuns++] = Run{ maps[s] + set->starts[i], (size_t)(end - set->starts[i]), 1 };
            total += (size_t)(end - set->starts[i]);
        }
    }
    if (ok && sortedLength > 0) {
        if (numRuns == capacity)
            runs = (Run *)reallocOrDie(runs, (size_t)(capacity + 1) * sizeof *runs);
        runs[numRuns++] = Run{ sorted, sortedLength, 0 };
        total += sortedLength;
    }
    if (ok && numRuns > 0) {
        if (warningsFirst && Option.warnings) {
            // All warnings before the first line (the lines go to standard
            // output, after them).
            mergePass(out, runs, numRuns, total, threads, 0, 1);
            mergePass(out, runs, numRuns, total, threads, 1, 0);
        } else {
            mergePass(out, runs, numRuns, total, threads, 1, Option.warnings);
        }
    }
    for (int s = 0; s < numSets; s++)
        if (maps[s] != NULL)
            munmap(maps[s], (size_t)sets[s].end);
    free(maps);
    free(runs);
    return ok;
}
