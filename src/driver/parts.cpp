// src/driver/parts.cpp: the sort of a large tag file in parts.  One sort
// command over the whole file reads it and writes the result on one CPU;
// the file is instead split by ranges of lines, every line of one part
// sorting before every line of the next, and the parts are sorted at the
// same time and put one after another.  The result is byte for byte that
// of one "sort -u" in the C locale: it orders lines by their bytes and
// keeps one of each run of equal lines, and equal lines go to one part.
#include "driver/driver_int.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    PARTS_MIN_BYTES = 4 * 1024 * 1024,  // a smaller file is sorted whole
    SAMPLES_PER_PART = 64,              // lines sampled to place the bounds
    SAMPLE_SIZE = 1024,                 // bytes of a sampled line kept
    BLOCK_SIZE = 1024 * 1024,           // read by a splitting thread at a time
    SPLIT_BUFFERS = 1024 * 1024,        // a thread's buffers for all parts together
    PART_BUFFER_MIN = 16 * 1024,        // and for one part, at least
    SPLIT_THREADS_MAX = 16,             // past this the disk cache is the limit
};

// A line without its line feed.
struct Key {
    const char *text;
    size_t length;
};

// The order of sort -u with LC_ALL=C: bytes as unsigned, then length.
static int compareKeys(const char *a, size_t an, const char *b, size_t bn)
{
    int c = memcmp(a, b, an < bn ? an : bn);
    if (c != 0)
        return c;
    return an < bn ? -1 : an > bn;
}

static int compareSamples(const void *x, const void *y)
{
    const Key *a = (const Key *)x, *b = (const Key *)y;
    return compareKeys(a->text, a->length, b->text, b->length);
}

// The part of a line: how many bounds are at or below it.  Bounds are
// ascending, so a line never goes to a part before that of a smaller one.
static int partOf(const Key *bounds, int numBounds, const char *line, size_t length)
{
    int low = 0, high = numBounds;
    while (low < high) {
        int mid = (low + high) / 2;
        if (compareKeys(bounds[mid].text, bounds[mid].length, line, length) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

static ssize_t readAt(int fd, char *buf, size_t n, long offset)
{
    return preadSome(fd, buf, n, offset);
}

// The offset of the first line that starts at or after offset: just past
// the first line feed from offset - 1 on; size when there is none.
static long lineStartFrom(int fd, long offset, long size)
{
    if (offset <= 0)
        return 0;
    char buf[4096];
    for (long at = offset - 1; at < size;) {
        ssize_t got = readAt(fd, buf, sizeof buf, at);
        if (got <= 0)
            break;
        const char *nl = (const char *)memchr(buf, '\n', (size_t)got);
        if (nl != NULL)
            return at + (nl - buf) + 1;
        at += got;
    }
    return size;
}

// Bounds between the parts, from lines sampled over the whole file; their
// texts in one heap block, *store.  Returns how many, fewer than parts
// when samples repeat.
static int chooseBounds(int fd, long size, int parts, Key *bounds, char **store)
{
    int numSamples = parts * SAMPLES_PER_PART;
    Key *samples = (Key *)allocOrDie((size_t)numSamples * sizeof *samples);
    char *texts = (char *)allocOrDie((size_t)numSamples * SAMPLE_SIZE);
    char buf[2 * SAMPLE_SIZE];
    int n = 0;
    for (int i = 0; i < numSamples; i++) {
        long offset = (long)((double)size * (2 * i + 1) / (2.0 * numSamples));
        ssize_t got = readAt(fd, buf, sizeof buf, offset);
        if (got <= 0)
            continue;
        // The line that starts after the one the offset falls into.
        const char *start = (const char *)memchr(buf, '\n', (size_t)got);
        if (start == NULL)
            continue;
        start++;
        size_t rest = (size_t)(buf + got - start);
        const char *end = (const char *)memchr(start, '\n', rest);
        size_t length = end != NULL ? (size_t)(end - start) : rest;
        if (length > SAMPLE_SIZE)
            length = SAMPLE_SIZE;
        if (end == NULL && length < SAMPLE_SIZE)
            continue;  // the end of the file: no whole line
        char *text = texts + (size_t)n * SAMPLE_SIZE;
        memcpy(text, start, length);
        samples[n].text = text;
        samples[n].length = length;
        n++;
    }
    qsort(samples, (size_t)n, sizeof *samples, compareSamples);
    int numBounds = 0;
    for (int p = 1; p < parts && n > 0; p++) {
        const Key *k = &samples[(long)p * n / parts];
        if (numBounds > 0 && compareSamples(k, &bounds[numBounds - 1]) == 0)
            continue;
        bounds[numBounds++] = *k;
    }
    free(samples);
    *store = texts;
    return numBounds;
}

// One thread of the split: a range of whole lines of the file, each line
// appended to its part's scratch file.
struct Splitter {
    pthread_t thread;
    int fd;               // the tag file
    long begin, end;      // the range
    const Key *bounds;
    int numBounds;
    const int *partFds;   // the threads' writes mix in them
    pthread_mutex_t *partLocks;  // one write at a time in each: a long line
                                 // may take more than one
    char *buffers;        // partBuffer bytes for each part
    size_t partBuffer;
    size_t *lengths;      // used of each
    int failed;           // a read or a write failed
};

// Append n bytes to the part's file, and a line feed when newline is set.
static void writePart(Splitter *s, int part, const char *data, size_t n, int newline)
{
    pthread_mutex_lock(&s->partLocks[part]);
    if (!writeAll(s->partFds[part], data, n) || (newline && !writeAll(s->partFds[part], "\n", 1)))
        s->failed = 1;
    pthread_mutex_unlock(&s->partLocks[part]);
}

static void flushPart(Splitter *s, int part)
{
    if (s->lengths[part] > 0)
        writePart(s, part, s->buffers + (size_t)part * s->partBuffer, s->lengths[part], 0);
    s->lengths[part] = 0;
}

// A line with its line feed, or without one at the end of the file: it
// gets one, as sort's output would give it.
static void routeLine(Splitter *s, const char *line, size_t length, int hasNewline)
{
    size_t keyLength = hasNewline ? length - 1 : length;
    int part = partOf(s->bounds, s->numBounds, line, keyLength);
    size_t need = keyLength + 1;
    if (s->lengths[part] + need > s->partBuffer)
        flushPart(s, part);
    if (need > s->partBuffer) {
        writePart(s, part, line, keyLength, 1);
        return;
    }
    char *out = s->buffers + (size_t)part * s->partBuffer + s->lengths[part];
    memcpy(out, line, keyLength);
    out[keyLength] = '\n';
    s->lengths[part] += need;
}

static void *runSplitter(void *arg)
{
    Splitter *s = (Splitter *)arg;
    size_t size = BLOCK_SIZE;
    char *buf = (char *)allocOrDie(size);
    size_t have = 0;
    long at = s->begin;
    while (!s->failed) {
        if (have == size) {
            // A line longer than the buffer.
            char *bigger = (char *)realloc(buf, 2 * size);
            if (bigger == NULL) {
                s->failed = 1;
                break;
            }
            buf = bigger;
            size *= 2;
        }
        size_t want = size - have;
        if ((long)want > s->end - at)
            want = (size_t)(s->end - at);
        ssize_t got = want > 0 ? readAt(s->fd, buf + have, want, at) : 0;
        if (got < 0 || (got == 0 && at < s->end)) {
            s->failed = 1;
            break;
        }
        at += got;
        have += (size_t)got;
        const char *p = buf, *end = buf + have;
        const char *nl;
        while ((nl = (const char *)memchr(p, '\n', (size_t)(end - p))) != NULL) {
            routeLine(s, p, (size_t)(nl - p) + 1, 1);
            p = nl + 1;
        }
        have = (size_t)(end - p);
        if (at >= s->end) {
            if (have > 0)
                routeLine(s, p, have, 0);
            break;
        }
        memmove(buf, p, have);
    }
    for (int part = 0; part <= s->numBounds; part++)
        flushPart(s, part);
    free(buf);
    return NULL;
}

// Split the file into the parts' scratch files; 1 when all is written.
static int split(int fd, long size, const Key *bounds, int numBounds, const int *partFds,
                 int threads)
{
    Splitter *s = (Splitter *)allocOrDie((size_t)threads * sizeof *s);
    int numParts = numBounds + 1;
    pthread_mutex_t *partLocks = (pthread_mutex_t *)allocOrDie((size_t)numParts * sizeof *partLocks);
    for (int p = 0; p < numParts; p++)
        pthread_mutex_init(&partLocks[p], NULL);
    size_t partBuffer = SPLIT_BUFFERS / (size_t)numParts;
    if (partBuffer < (size_t)PART_BUFFER_MIN)
        partBuffer = PART_BUFFER_MIN;
    long begin = 0;
    for (int t = 0; t < threads; t++) {
        s[t].fd = fd;
        s[t].begin = begin;
        s[t].end = t == threads - 1 ? size : lineStartFrom(fd, size / threads * (t + 1), size);
        if (s[t].end < begin)
            s[t].end = begin;
        begin = s[t].end;
        s[t].bounds = bounds;
        s[t].numBounds = numBounds;
        s[t].partFds = partFds;
        s[t].partLocks = partLocks;
        s[t].partBuffer = partBuffer;
        s[t].buffers = (char *)allocOrDie((size_t)numParts * partBuffer);
        s[t].lengths = (size_t *)allocOrDie((size_t)numParts * sizeof *s[t].lengths);
        memset(s[t].lengths, 0, (size_t)numParts * sizeof *s[t].lengths);
        s[t].failed = 0;
    }
    // The threads leave the interrupting signals to this one.
    sigset_t old;
    blockStopSignals(&old);
    int *started = (int *)allocOrDie((size_t)threads * sizeof *started);
    for (int t = 0; t < threads; t++)
        started[t] = pthread_create(&s[t].thread, NULL, runSplitter, &s[t]) == 0;
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    int ok = 1;
    for (int t = 0; t < threads; t++) {
        if (started[t])
            pthread_join(s[t].thread, NULL);
        else
            runSplitter(&s[t]);
        if (s[t].failed)
            ok = 0;
        free(s[t].buffers);
        free(s[t].lengths);
    }
    free(started);
    free(s);
    for (int p = 0; p < numParts; p++)
        pthread_mutex_destroy(&partLocks[p]);
    free(partLocks);
    return ok;
}

// The name as a command argument: a relative one as "./name", so that it
// is never read as an option.
static void argumentName(char *out, size_t size, const char *name)
{
    snprintf(out, size, "%s%s", name[0] == '/' ? "" : "./", name);
}

// Put the sorted parts one after another into path.  They are written over
// the unsorted lines, whose pages are in memory already, and the rest is
// cut off at the end: cheaper than emptying the file first.
static int joinParts(const char *path, char *const *names, int numParts)
{
    int out = open(path, O_WRONLY);
    if (out < 0) {
        perror(path);
        return 0;
    }
    char *buf = (char *)allocOrDie(BLOCK_SIZE);
    int ok = 1;
    long written = 0;
    for (int p = 0; p < numParts && ok; p++) {
        int in = open(names[p], O_RDONLY);
        if (in < 0) {
            perror(names[p]);
            ok = 0;
            break;
        }
        ssize_t got;
        while ((got = read(in, buf, BLOCK_SIZE)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                perror(names[p]);
                ok = 0;
                break;
            }
            if (!writeAll(out, buf, (size_t)got)) {
                perror(path);
                ok = 0;
                break;
            }
            written += (long)got;
        }
        close(in);
    }
    if (ok && ftruncate(out, (off_t)written) != 0) {
        perror(path);
        ok = 0;
    }
    if (close(out) != 0 && ok) {
        perror(path);
        ok = 0;
    }
    free(buf);
    return ok;
}

int sortInParts(const char *path, int parts)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < PARTS_MIN_BYTES) {
        close(fd);
        return -1;
    }
    long size = (long)st.st_size;
    Key *bounds = (Key *)allocOrDie((size_t)parts * sizeof *bounds);
    char *boundTexts = NULL;
    int numBounds = chooseBounds(fd, size, parts, bounds, &boundTexts);
    int numParts = numBounds + 1;
    int *partFds = (int *)allocOrDie((size_t)numParts * sizeof *partFds);
    char **names = (char **)allocOrDie((size_t)numParts * sizeof *names);
    int made = 0;
    while (made < numParts && numBounds > 0) {
        partFds[made] = makeScratchFile(&names[made]);
        if (partFds[made] < 0)
            break;
        fcntl(partFds[made], F_SETFL, O_APPEND);
        made++;
    }
    int result = -1;
    int threads = parts < SPLIT_THREADS_MAX ? parts : SPLIT_THREADS_MAX;
    if (made == numParts && numBounds > 0 && split(fd, size, bounds, numBounds, partFds, threads)) {
        for (int p = 0; p < numParts; p++) {
            close(partFds[p]);
            partFds[p] = -1;
        }
        // One thread each: the sorts together use every CPU.
        static const char *const env[] = { "LC_ALL=C", "OMP_NUM_THREADS=1", NULL };
        pid_t *pids = (pid_t *)allocOrDie((size_t)numParts * sizeof *pids);
        int started = 0;
        for (; started < numParts; started++) {
            char arg[PATH_MAX + 3];
            argumentName(arg, sizeof arg, names[started]);
            const char *argv[] = { "sort", "-u", "-o", arg, arg, NULL };
            pids[started] = startCommand(argv, env);
            // A sort that cannot be started cannot be started again.
            if (pids[started] < 0)
                break;
        }
        int sorted = started == numParts;
        for (int p = 0; p < started; p++)
            if (!awaitCommand(pids[p]))
                sorted = 0;
        free(pids);
        result = sorted && joinParts(path, names, numParts);
    }
    for (int p = 0; p < made; p++) {
        if (partFds[p] >= 0)
            close(partFds[p]);
        removeScratchFile(names[p]);
    }
    free(names);
    free(partFds);
    free(boundTexts);
    free(bounds);
    close(fd);
    return result;
}
