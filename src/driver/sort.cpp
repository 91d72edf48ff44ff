// src/driver/sort.cpp: the sort of the run's lines in the order of a tag
// file, repeated lines dropped.  Each worker sorts the lines of its
// finished files in runs as they come and puts the runs into a scratch
// file of its own; at the end all runs are merged at once, by ranges of
// names on every CPU, and written once, in order.  The duplicate check of
// -W runs in the same pass.
//
// The order: names (the text up to the first tab) in byte order, a name
// before every longer one it begins, as the editors' search by halves on
// the name expects; the lines of one name by the rank of their tag type,
// the definition a reader most likely means first (see TypeRanks); lines
// of one rank in byte order.  A line travels with its tag type: a record
// is the type as one byte, the line and its line feed.  A cross-reference
// listing is in plain byte order: its lines are taken whole, as names.
#include "driver/driver_int.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "options/options.h"
#include "output/output.h"

enum {
    CHUNK_TARGET = 2 * 1024 * 1024,  // bytes of output a merge range aims at
    MAX_RANGES = 1 << 14,
    SAMPLES_PER_RANGE = 8,           // lines sampled to place one bound
    WINDOW_PER_THREAD = 2,           // ranges merged ahead of the writer, per thread
    STAGE_SIZE = 256 * 1024,         // a run goes to its file in pieces this big
};

// Byte order: bytes as unsigned, then length.
static inline int compareLines(const char *a, size_t an, const char *b, size_t bn)
{
    int c = memcmp(a, b, an < bn ? an : bn);
    if (c != 0)
        return c;
    return an < bn ? -1 : an > bn;
}

// ORDER TagType: where the lines of each type stand among the lines of one
// name.  Type definitions first, as a class before its constructors (which
// are functions of its name); then function definitions; then variables,
// members and enumerated values; then namespaces, opened in many files and
// seldom the place meant; then macros; then prototypes, the declarations
// of what is defined elsewhere.  Last, lines whose type is not known (one
// of the old tag file without a kind).
enum { RANK_UNKNOWN = 6, RANK_COUNT = 7 };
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
    RANK_UNKNOWN,  // NO_TYPE
};
static_assert(sizeof TypeRanks == NO_TYPE + 1, "TypeRanks out of step");

// The rank of a line of type byte type; in a listing every line ranks alike.
static inline int rankOf(int type)
{
    if (Option.xref)
        return 0;
    return TypeRanks[type >= 0 && type < NO_TYPE ? type : NO_TYPE];
}

// The length of the name that begins the line: up to the first tab; a
// listing's line is its own name.
static inline size_t nameLengthOf(const char *text, size_t length)
{
    if (Option.xref)
        return length;
    const char *tab = (const char *)memchr(text, '\t', length);
    return tab != NULL ? (size_t)(tab - text) : length;
}

// The order of a tag file (see the top of this file) for lines a and b,
// whose names are na and nb bytes long, of ranks ar and br: below 0, 0 or
// above 0.
static inline int compareTagLines(const char *a, size_t an, size_t na, int ar, const char *b,
                                  size_t bn, size_t nb, int br)
{
    if (na != nb) {
        int c = memcmp(a, b, na < nb ? na : nb);
        if (c != 0)
            return c;
        return na < nb ? -1 : 1;
    }
    int c = memcmp(a, b, na);
    if (c != 0)
        return c;
    if (ar != br)
        return ar < br ? -1 : 1;
    return compareLines(a + na, an - na, b + nb, bn - nb);
}

// The first eight bytes of the order as a number, so that most
// comparisons take one step: the name; where it ends, a zero byte, the
// rank and the bytes after the tab.  A zero byte in the name itself (no
// tag has one) is followed by 0xff bytes, which puts it above the lines of
// every name that ends there and below those that go on with another
// byte.  Keys that differ are in the order of their lines; equal ones say
// nothing.
static inline uint64_t keyOf(const char *text, size_t length, size_t nameLength, int rank)
{
    unsigned char bytes[8] = { 0 };
    uint64_t k = 0;
    if (nameLength >= 8) {
        // Most names: the key is their first eight bytes, unless one is zero.
        uint64_t w;
        memcpy(&w, text, 8);
        const uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
        if (((w - ones) & ~w & tops) == 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return __builtin_bswap64(w);
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return w;
#else
            memcpy(bytes, text, 8);
            for (unsigned char b : bytes)
                k = k << 8 | b;
            return k;
#endif
        }
    }
    size_t used = 0, i = 0;
    const int whole = Option.xref;
    for (; i < length && used < 8; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\t' && !whole)
            break;
        if (c == 0) {
            for (used++; used < 8; used++)
                bytes[used] = 0xff;
            break;
        }
        bytes[used++] = c;
    }
    if (used < 7 && (i == length || text[i] == '\t')) {
        used++;
        bytes[used++] = (unsigned char)rank;
        for (i++; i < length && used < 8; i++)
            bytes[used++] = (unsigned char)text[i];
    }
    for (unsigned char b : bytes)
        k = k << 8 | b;
    return k;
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

int isInOrder(const char *data, size_t n)
{
    if (n == 0 || data[n - 1] != '\n')
        return 0;
    const char *previous = NULL;
    size_t previousLength = 0, previousName = 0;
    int previousRank = 0;
    for (const char *p = data; p < data + n;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(data + n - p));
        size_t length = (size_t)(nl - p);
        int rank = rankOf(typeOfOldLine(p, length));
        size_t name = nameLengthOf(p, length);
        if (previous != NULL && compareTagLines(previous, previousLength, previousName,
                                                previousRank, p, length, name, rank) > 0)
            return 0;
        previous = p;
        previousLength = length;
        previousName = name;
        previousRank = rank;
        p = nl + 1;
    }
    return 1;
}

// ---- runs ---------------------------------------------------------------------

// One line of a run being sorted: its key, where it is, and what the
// order needs to know of it when keys are equal.
struct SortEntry {
    uint64_t key;
    uint32_t offset;      // of the record (its type byte) in the buffer
    uint32_t length;      // of the line, without the line feed
    uint32_t nameLength;
    int rank;
};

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
    size_t lines = 0;
    for (const char *p = records; p < records + n; p = (const char *)memchr(p, '\n', (size_t)(records + n - p)) + 1)
        lines++;
    if (lines > set->indexCapacity) {
        free(set->index);
        set->indexCapacity = lines + lines / 4;
        set->index = (SortEntry *)allocOrDie(set->indexCapacity * sizeof *set->index);
    }
    SortEntry *index = set->index;
    size_t k = 0;
    for (const char *p = records; p < records + n;) {
        const char *text = p + 1;
        const char *nl = (const char *)memchr(text, '\n', (size_t)(records + n - text));
        size_t length = (size_t)(nl - text);
        int rank = rankOf((unsigned char)*p);
        size_t nameLength = nameLengthOf(text, length);
        index[k].key = keyOf(text, length, nameLength, rank);
        index[k].nameLength = (uint32_t)nameLength;
        index[k].rank = rank;
        index[k].offset = (uint32_t)(p - records);
        index[k].length = (uint32_t)length;
        k++;
        p = nl + 1;
    }
    std::sort(index, index + k, [records](const SortEntry &a, const SortEntry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        return compareTagLines(records + a.offset + 1, a.length, a.nameLength, a.rank,
                               records + b.offset + 1, b.length, b.nameLength, b.rank) < 0;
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
        // A line repeated in the run is kept once.  (Made by tags of two
        // ranks, it is in two places; the merge drops the second.)
        if (last != NULL && last->key == e->key &&
            compareLines(records + last->offset + 1, last->length, text, e->length) == 0)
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

// The first record of the run whose name is not below the name key; key
// null: the end.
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
        if (compareLines(text, nameLengthOf(text, n), key, keyLength) < 0)
            lo = (size_t)(text + n + 1 - run->base);
        else
            hi = at;
    }
    return lo;
}

// Where a run is in a merge.
struct Cursor {
    const Run *run;
    size_t at;     // its record
    size_t end;    // the end of its part of the range
    const char *text;
    size_t length;
    size_t nameLength;
    int rank;
    uint64_t key;
};

// Read the record at c->at.
static inline void loadCursor(Cursor *c)
{
    c->text = lineAt(c->run, c->at, &c->length);
    int type = c->run->typed ? (unsigned char)c->run->base[c->at] : typeOfOldLine(c->text, c->length);
    c->rank = rankOf(type);
    c->nameLength = nameLengthOf(c->text, c->length);
    c->key = keyOf(c->text, c->length, c->nameLength, c->rank);
}

static inline int cursorBelow(const Cursor *a, const Cursor *b)
{
    if (a->key != b->key)
        return a->key < b->key;
    return compareTagLines(a->text, a->length, a->nameLength, a->rank, b->text, b->length,
                           b->nameLength, b->rank) < 0;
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

// The fields the duplicate check compares, as awk splits a line: in a tag
// file at each tab, field 2 the file; in a listing at runs of blanks,
// leading ones skipped, field 4 the file.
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

// The duplicate check's state across the lines of one range.
struct DuplicateCheck {
    int havePrevious;  // a name was seen (the first range starts as awk does)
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
            textAdd(&d->warnings, d->file, d->fileLength);
            textAdd(&d->warnings, " and ", 5);
        }
        textAdd(&d->warnings, file, fileLength);
        textAdd(&d->warnings, ": ", 2);
        textAdd(&d->warnings, name, nameLength);
        textAdd(&d->warnings, "\n", 1);
    } else {
        d->havePrevious = 1;
        d->name = name;
        d->nameLength = nameLength;
        d->file = file;
        d->fileLength = fileLength;
    }
}

// A line by where it is and how long.
struct Sample {
    const char *text;
    size_t length;
};

// The lines kept so far of the name being merged.  Its lines come rank
// by rank; a line that tags of two ranks made alike (a prototype and a
// definition on one line, an old line without a kind and its new twin)
// comes once in each, and only the first is kept.
struct NameRun {
    const char *name;
    size_t nameLength;
    Sample *lines;                // the kept lines, in order
    size_t count, capacity;
    size_t begin[RANK_COUNT];     // the lines of each rank present
    size_t end[RANK_COUNT];
    unsigned ranks;               // a bit for each rank present
};

// 1 when the line stands among the kept lines of a lower rank of its name.
static int isKeptBelow(const NameRun *run, const char *text, size_t length, int rank)
{
    unsigned below = run->ranks & ((1u << rank) - 1);
    for (int q = 0; below != 0; q++, below >>= 1) {
        if ((below & 1) == 0)
            continue;
        size_t lo = run->begin[q], hi = run->end[q];
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            int c = compareLines(run->lines[mid].text, run->lines[mid].length, text, length);
            if (c == 0)
                return 1;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    return 0;
}

// Whether the line, the next of the merge, is kept, and if so note it.
static int keepLine(NameRun *run, const char *text, size_t length, size_t nameLength, int rank)
{
    if (run->count == 0 || nameLength != run->nameLength ||
        memcmp(text, run->name, nameLength) != 0) {
        run->name = text;
        run->nameLength = nameLength;
        run->count = 0;
        run->ranks = 0;
    } else {
        const Sample *last = &run->lines[run->count - 1];
        if (compareLines(last->text, last->length, text, length) == 0 ||
            isKeptBelow(run, text, length, rank))
            return 0;
    }
    if (run->count == run->capacity) {
        run->capacity = run->capacity > 0 ? 2 * run->capacity : 64;
        run->lines = (Sample *)reallocOrDie(run->lines, run->capacity * sizeof *run->lines);
    }
    if ((run->ranks & (1u << rank)) == 0) {
        run->ranks |= 1u << rank;
        run->begin[rank] = run->count;
    }
    run->lines[run->count++] = Sample{ text, length };
    run->end[rank] = run->count;
    return 1;
}

// One range of the merge: what a thread made of it.
struct Range {
    char *lines;   // the merged lines, or null while not yet done
    size_t length;
    Text warnings;
    int done;
};

struct MergeInfo {
    pthread_mutex_t lock;
    pthread_cond_t rangeDone;  // the writer: a range is done
    pthread_cond_t written;    // the threads: the writer moved on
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
};
static MergeInfo Merge;

static void mergeRange(int r)
{
    const char *lo = r > 0 ? Merge.bounds[r - 1] : NULL;
    size_t loLength = r > 0 ? Merge.boundLengths[r - 1] : 0;
    const char *hi = r < Merge.numRanges - 1 ? Merge.bounds[r] : NULL;
    size_t hiLength = r < Merge.numRanges - 1 ? Merge.boundLengths[r] : 0;
    Cursor *cursors = (Cursor *)allocOrDie((size_t)Merge.numRuns * sizeof *cursors);
    Cursor **heap = (Cursor **)allocOrDie((size_t)Merge.numRuns * sizeof *heap);
    int n = 0;
    size_t bytes = 0;
    for (int i = 0; i < Merge.numRuns; i++) {
        const Run *run = &Merge.runs[i];
        Cursor *c = &cursors[i];
        c->run = run;
        c->at = lo != NULL ? lowerBound(run, lo, loLength) : 0;
        c->end = lowerBound(run, hi, hiLength);
        if (c->at >= c->end)
            continue;
        bytes += c->end - c->at;
        loadCursor(c);
        heap[n++] = c;
    }
    for (int i = n / 2 - 1; i >= 0; i--)
        siftDown(heap, n, i);
    Range *range = &Merge.ranges[r];
    char *out = Merge.emitLines ? (char *)allocOrDie(bytes + 1) : NULL;
    size_t used = 0;
    DuplicateCheck check;
    memset(&check, 0, sizeof check);
    // awk starts with an empty name seen; a later range starts on a new name.
    check.havePrevious = r == 0;
    NameRun names;
    memset(&names, 0, sizeof names);
    while (n > 0) {
        Cursor *c = heap[0];
        if (keepLine(&names, c->text, c->length, c->nameLength, c->rank)) {
            if (out != NULL) {
                memcpy(out + used, c->text, c->length);
                used += c->length;
                out[used++] = '\n';
            }
            if (Merge.check)
                checkLine(&check, c->text, c->length);
        }
        c->at = (size_t)(c->text + c->length + 1 - c->run->base);
        if (c->at < c->end) {
            loadCursor(c);
        } else {
            heap[0] = heap[--n];
        }
        siftDown(heap, n, 0);
    }
    free(names.lines);
    free(heap);
    free(cursors);
    pthread_mutex_lock(&Merge.lock);
    range->lines = out;
    range->length = used;
    range->warnings = check.warnings;
    range->done = 1;
    pthread_cond_signal(&Merge.rangeDone);
    pthread_mutex_unlock(&Merge.lock);
}

static void *runMerger(void *)
{
    pthread_mutex_lock(&Merge.lock);
    for (;;) {
        while (Merge.next < Merge.numRanges && Merge.next >= Merge.writtenUpTo + Merge.window)
            pthread_cond_wait(&Merge.written, &Merge.lock);
        if (Merge.next >= Merge.numRanges)
            break;
        int r = Merge.next++;
        pthread_mutex_unlock(&Merge.lock);
        mergeRange(r);
        pthread_mutex_lock(&Merge.lock);
    }
    pthread_mutex_unlock(&Merge.lock);
    return NULL;
}

// Bounds are names as the duplicate check takes them: every line of one
// name sorts at or above the name, and every line of a name below it sorts
// below (a name ends at a tab or a blank, below every character of a
// name), so that no range splits the lines of a name.
static void chooseBounds(const Run *runs, int numRuns, size_t total, int numRanges)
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
    Merge.bounds = (char **)allocOrDie((size_t)numRanges * sizeof *Merge.bounds);
    Merge.boundLengths = (size_t *)allocOrDie((size_t)numRanges * sizeof *Merge.boundLengths);
    int numBounds = 0;
    for (int r = 1; r < numRanges && n > 0; r++) {
        const Sample *s = &samples[(long)r * n / numRanges];
        if (s->length == 0)
            continue;
        if (numBounds > 0 &&
            compareLines(s->text, s->length, Merge.bounds[numBounds - 1],
                         Merge.boundLengths[numBounds - 1]) <= 0)
            continue;
        char *bound = (char *)allocOrDie(s->length);
        memcpy(bound, s->text, s->length);
        Merge.bounds[numBounds] = bound;
        Merge.boundLengths[numBounds++] = s->length;
    }
    Merge.numRanges = numBounds + 1;
    free(samples);
}

// Merge the runs, writing the lines (emitLines) and the warnings (check)
// in order.  Warnings go to standard error as each range is done.
static void mergePass(const Run *runs, int numRuns, size_t total, int threads, int emitLines,
                      int check)
{
    int numRanges = (int)(total / CHUNK_TARGET) + 1;
    if (numRanges < 2 * threads && total > 2 * (size_t)CHUNK_TARGET)
        numRanges = 2 * threads;
    if (numRanges > MAX_RANGES)
        numRanges = MAX_RANGES;
    pthread_mutex_init(&Merge.lock, NULL);
    pthread_cond_init(&Merge.rangeDone, NULL);
    pthread_cond_init(&Merge.written, NULL);
    Merge.runs = runs;
    Merge.numRuns = numRuns;
    chooseBounds(runs, numRuns, total, numRanges);
    Merge.ranges = (Range *)allocOrDie((size_t)Merge.numRanges * sizeof *Merge.ranges);
    memset(Merge.ranges, 0, (size_t)Merge.numRanges * sizeof *Merge.ranges);
    Merge.next = 0;
    Merge.writtenUpTo = 0;
    Merge.window = threads * WINDOW_PER_THREAD;
    Merge.emitLines = emitLines;
    Merge.check = check;

    sigset_t old;
    blockStopSignals(&old);
    pthread_t *ids = (pthread_t *)allocOrDie((size_t)threads * sizeof *ids);
    int started = 0;
    for (; started < threads; started++)
        if (!startThread(&ids[started], runMerger, NULL))
            break;
    restoreSignals(&old);
    if (started == 0) {
        // No thread to be had: this one merges alone, then writes.
        Merge.window = Merge.numRanges;
        runMerger(NULL);
    }

    for (int r = 0; r < Merge.numRanges; r++) {
        pthread_mutex_lock(&Merge.lock);
        while (!Merge.ranges[r].done)
            pthread_cond_wait(&Merge.rangeDone, &Merge.lock);
        pthread_mutex_unlock(&Merge.lock);
        Range *range = &Merge.ranges[r];
        if (range->warnings.length > 0)
            writeAll(2, range->warnings.data, range->warnings.length);
        free(range->warnings.data);
        writeOutput(range->lines, range->length);
        free(range->lines);
        range->lines = NULL;
        pthread_mutex_lock(&Merge.lock);
        Merge.writtenUpTo = r + 1;
        pthread_cond_broadcast(&Merge.written);
        pthread_mutex_unlock(&Merge.lock);
    }
    for (int i = 0; i < started; i++)
        pthread_join(ids[i], NULL);
    free(ids);
    for (int b = 0; b < Merge.numRanges - 1; b++)
        free(Merge.bounds[b]);
    free(Merge.bounds);
    free(Merge.boundLengths);
    free(Merge.ranges);
    pthread_mutex_destroy(&Merge.lock);
    pthread_cond_destroy(&Merge.rangeDone);
    pthread_cond_destroy(&Merge.written);
}

int mergeRuns(RunSet *sets, int numSets, const char *sorted, size_t sortedLength, int threads,
              int warningsFirst)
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
            mergePass(runs, numRuns, total, threads, 0, 1);
            mergePass(runs, numRuns, total, threads, 1, 0);
        } else {
            mergePass(runs, numRuns, total, threads, 1, Option.warnings);
        }
    }
    for (int s = 0; s < numSets; s++)
        if (maps[s] != NULL)
            munmap(maps[s], (size_t)sets[s].end);
    free(maps);
    free(runs);
    return ok;
}
