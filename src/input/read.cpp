// src/input/read.cpp: the source file reader.  One character at a time,
// line ends folded to '\n', backslash-newline spliced away, with the number
// and start offset of the current line kept for every tag.
//
// The file is read through a window of our own rather than stdio: the
// reader sits in the innermost loop, and the tag writers reread lines that
// usually still sit in this window, so a reread costs a copy, not a seek.
#include "input/input.h"

#include "input/input_int.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"

ScanInfo *scanCreate(void)
{
    ScanInfo *scan = (ScanInfo *)calloc(1, sizeof *scan);
    if (scan == NULL)
        return NULL;
    scan->file.fd = -1;
    scan->file.linePosition = -1;
    scan->window.data[0] = '\\';
    scan->lines.lastLocation = -1;
    cppReset(scan, 0);
    return scan;
}

void scanFree(ScanInfo *scan)
{
    if (scan == NULL)
        return;
    fileClose(scan);
    free(scan->whole);
    free(scan);
}

// Refill the window with the next part of the file; 0 at end of file.
static int fillWindow(ScanInfo *scan)
{
    ReadWindow *w = &scan->window;
    if (w->atEnd)
        return 0;
    w->offset += w->length;
    w->pos = 0;
    w->length = 0;
    w->data[0] = '\\';
    ssize_t n = readSome(scan->file.fd, (char *)w->data, READ_BUFFER_SIZE);
    if (n > 0) {
        w->length = (int)n;
        w->data[n] = '\\';
        return 1;
    }
    // The scan ends here; the owner learns why from readError.
    if (n < 0 && scan->file.readError == 0)
        scan->file.readError = errno;
    w->atEnd = 1;
    return 0;
}

static inline int rawGetc(ScanInfo *scan)
{
    ReadWindow *w = &scan->window;
    if (w->pos == w->length && !fillWindow(scan))
        return -1;
    return w->data[w->pos++];
}

// Put back the character just returned by rawGetc; nothing for -1.  It is
// always the byte just before pos, so this never needs a refill.
static inline void rawUngetc(ScanInfo *scan, int c)
{
    if (c != -1)
        scan->window.pos--;
}

static int isHeaderName(const char *name)
{
    const char *dot = strrchr(name, '.');
    if (dot == NULL)
        return 0;
    for (int i = 0; Option.headerExt[i] != NULL; i++)
        if (strcmp(dot + 1, Option.headerExt[i]) == 0)
            return 1;
    return 0;
}

const char *fileSkipReason(int err)
{
    switch (err) {
    case EISDIR: return "Is a directory (use -R to tag the files in it)";
    case NOT_REGULAR_FILE: return "Not a regular file";
    case BINARY_FILE: return "binary file, not scanned";
    default: return NULL;
    }
}

// The perror message for name, its name shown safely, or the owner's hook.
static void reportFileError(const ScanInfo *scan, const char *name, int err)
{
    if (scan->fileError != NULL) {
        scan->fileError(scan->errorTarget, name, err);
        return;
    }
    const char *why = fileSkipReason(err);
    char *message = nameMessage(name, why != NULL ? why : strerror(err));
    if (message != NULL)
        fputs(message, stderr);
    free(message);
}

// A NUL among the first bytes marks a file no compiler reads as text (an
// object file, a program): its bytes would only give junk tags.
static int startsBinary(const ReadWindow *w)
{
    int n = w->length < BINARY_PROBE ? w->length : BINARY_PROBE;
    return memchr(w->data, '\0', (size_t)n) != NULL;
}

int fileOpen(ScanInfo *scan, const char *name)
{
    struct stat st;

    fileClose(scan);
    scan->file.readError = 0;
    if (stat(name, &st) != 0) {
        reportFileError(scan, name, errno);
        return 0;
    }
    // Not opened: a FIFO would wait for a writer.
    if (!S_ISREG(st.st_mode)) {
        scan->file.readError = S_ISDIR(st.st_mode) ? EISDIR : NOT_REGULAR_FILE;
        reportFileError(scan, name, scan->file.readError);
        return 0;
    }
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reportFileError(scan, name, errno);
        return 0;
    }
    FileInfo *file = &scan->file;
    file->name = name;
    file->fd = fd;
    file->lineNumber = 0;
    file->linePosition = 0;
    file->newLine = 1;
    file->ungetch = 0;
    file->isHeader = isHeaderName(name);
    file->loneLineFeed = -1;
    ReadWindow *w = &scan->window;
    w->offset = 0;
    w->length = 0;
    w->pos = 0;
    w->atEnd = 0;
    w->data[0] = '\\';
    // The first read of the file, which the scan would make anyway.
    fillWindow(scan);
    if (startsBinary(w)) {
        fileClose(scan);
        reportFileError(scan, name, BINARY_FILE);
        return 0;
    }
    // Each pass notes its own lines.
    LineSet *set = &scan->lines;
    for (int i = 0; i < set->count; i++)
        set->slot[set->used[i]].hash = 0;
    set->count = 0;
    set->lastLocation = -1;
    scan->filesOpened++;
    return 1;
}

void fileClose(ScanInfo *scan)
{
    if (scan->file.fd >= 0) {
        close(scan->file.fd);
        scan->file.fd = -1;
    }
}

int fileGetc(ScanInfo *scan)
{
    FileInfo *file = &scan->file;
    if (file->ungetch != 0) {
        int c = file->ungetch;
        file->ungetch = 0;
        return c;
    }
    int backslash = 0;
    for (;;) {
        startLineAt(file, windowOffset(&scan->window, scan->window.pos));
        int c = rawGetc(scan);
        switch (c) {
        case '\r': {
            int next = rawGetc(scan);
            if (next != '\n') {
                // A lone CR ends a line for the compiler, but the editors
                // count lines by their line feeds and keep the CR in its
                // line: as for a form feed, the count and the line start
                // stay with the physical line.
                rawUngetc(scan, next);
                if (backslash) {
                    backslash = 0;
                    continue;
                }
                return '\n';
            }
        }
            // A CR LF pair is one line end.
            [[fallthrough]];
        case '\n':
            file->newLine = 1;
            if (backslash) {
                backslash = 0;
                continue;
            }
            return '\n';
        case '\v':
        case '\f':
            // A form feed or vertical tab ends a line for the stream, but
            // the editor numbers lines by their line feeds: the count and
            // the line start stay with the physical line.
            if (backslash) {
                backslash = 0;
                continue;
            }
            return '\n';
        case '\\':
            if (!backslash) {
                backslash = 1;
                continue;
            }
            // The second backslash is examined afresh by the next call.
            rawUngetc(scan, c);
            return '\\';
        default:
            if (backslash) {
                rawUngetc(scan, c);
                return '\\';
            }
            return c;
        }
    }
}

// A reread that fails spoils the line it was for: the owner must drop the
// file's lines.  The reader is const to the writers, which only reread.
static void noteReadError(const ScanInfo *scan, int err)
{
    FileInfo *file = const_cast<FileInfo *>(&scan->file);
    if (file->readError == 0)
        file->readError = err;
}

int fileReadBefore(const ScanInfo *scan, long end, unsigned char *buf, int n)
{
    const ReadWindow *w = &scan->window;
    long start = end - n < 0 ? 0 : end - n;
    int want = (int)(end - start);
    if (start >= w->offset && end <= w->offset + w->length) {
        memcpy(buf, w->data + (start - w->offset), (size_t)want);
        return want;
    }
    ssize_t got = preadSome(scan->file.fd, (char *)buf, (size_t)want, start);
    if (got < 0) {
        noteReadError(scan, errno);
        return 0;
    }
    return (int)got;
}

int fileReadRange(const ScanInfo *scan, long start, long end, char *buf, int size)
{
    if (end - start > size)
        end = start + size;
    if (end <= start)
        return 0;
    return fileReadBefore(scan, end, (unsigned char *)buf, (int)(end - start));
}

// The line at file offset location as it stands in the window: its first
// byte, with in *n the bytes fileReadLine copies of it with size (up to and
// including its '\n', at most size - 1).  Null when the line is not in the
// window or runs on past it: then it must be read from the file.
static const unsigned char *lineInWindow(const ReadWindow *w, long location, int size, int *n)
{
    long end = w->offset + w->length;
    if (location < w->offset || location >= end)
        return NULL;
    const unsigned char *p = w->data + (location - w->offset);
    int avail = (int)(end - location);
    int want = size - 1;
    int span = avail < want ? avail : want;
    const unsigned char *nl = (const unsigned char *)memchr(p, '\n', (size_t)span);
    if (nl == NULL && avail < want && !w->atEnd)
        return NULL;
    *n = nl != NULL ? (int)(nl - p) + 1 : span;
    return p;
}

int fileReadLine(const ScanInfo *scan, long location, char *buf, int size)
{
    // The usual case: the line is still in the window.
    int n;
    const unsigned char *p = lineInWindow(&scan->window, location, size, &n);
    if (p != NULL) {
        memcpy(buf, p, (size_t)n);
        buf[n] = '\0';
        return n;
    }
    ssize_t got = preadSome(scan->file.fd, buf, (size_t)(size - 1), location);
    if (got < 0) {
        noteReadError(scan, errno);
        got = 0;
    }
    const char *nl = (const char *)memchr(buf, '\n', (size_t)got);
    n = nl != NULL ? (int)(nl - buf) + 1 : (int)got;
    buf[n] = '\0';
    return n;
}

int fileHasLoneLineFeed(const ScanInfo *scan)
{
    FileInfo *file = const_cast<FileInfo *>(&scan->file);
    if (file->loneLineFeed >= 0)
        return file->loneLineFeed;
    enum { CHUNK = 64 * 1024 };
    char *buf = (char *)allocOrDie(CHUNK);
    int found = 0;
    char before = '\r';  // the file's first byte follows no line
    for (long at = 0; !found;) {
        ssize_t got = preadSome(file->fd, buf, CHUNK, at);
        if (got <= 0) {
            if (got < 0)
                noteReadError(scan, errno);
            break;
        }
        for (const char *p = buf, *end = buf + got;
             (p = (const char *)memchr(p, '\n', (size_t)(end - p))) != NULL; p++)
            if ((p > buf ? p[-1] : before) != '\r') {
                found = 1;
                break;
            }
        before = buf[got - 1];
        at += (long)got;
    }
    free(buf);
    file->loneLineFeed = found;
    return found;
}

enum : unsigned long long { HASH_FACTOR = 0x9E3779B97F4A7C15ull };

// A 64-bit hash of the n bytes at p, eight at a time, seeded with seed.
// The last eight may overlap the ones before; the length, mixed in first,
// tells such texts apart.  Each step is a bijection of the state, so texts
// that differ in one word never meet; the end spreads the bits.
static inline unsigned long long hashBytes(const unsigned char *p, int n, unsigned seed)
{
    unsigned long long h = ((unsigned long long)n << 1 | seed) * HASH_FACTOR;
    unsigned long long w;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        memcpy(&w, p + i, 8);
        h = (h ^ w) * HASH_FACTOR;
    }
    if (i < n) {
        if (n >= 8) {
            memcpy(&w, p + n - 8, 8);
        } else {
            w = 0;
            for (int k = 0; k < n; k++)
                w = w << 8 | p[k];
        }
        h = (h ^ w) * HASH_FACTOR;
    }
    h ^= h >> 32;
    h *= HASH_FACTOR;
    return h ^ (h >> 29);
}

// The hash of the text a search pattern holds of a line, given the n
// bytes fileReadLine copies of it with size: the line end, and a carriage
// return before it, are left out, as they are from the pattern; and a line
// cut at size - 1 bytes is told from a whole one, as the pattern's tail
// tells them.  A last line without a line end reads as one with it.
static inline unsigned long long hashCopy(const unsigned char *p, int n, int size)
{
    unsigned whole = n < size - 1;
    if (n > 0 && p[n - 1] == '\n') {
        whole = 1;
        n--;
    }
    if (whole && n > 0 && p[n - 1] == '\r')
        n--;
    return hashBytes(p, n, whole);
}

// hashLine for a line that is not whole in the window: read from the file.
__attribute__((noinline)) static unsigned long long hashLineRead(const ScanInfo *scan,
                                                                 long location, int size)
{
    char buf[4096];
    if (size > (int)sizeof buf)
        size = (int)sizeof buf;
    int n = fileReadLine(scan, location, buf, size);
    return hashCopy((const unsigned char *)buf, n, size);
}

// The hash of the line at location, read in place when it lies in the
// window.
static inline unsigned long long hashLine(const ScanInfo *scan, long location, int size)
{
    int n;
    const unsigned char *p = lineInWindow(&scan->window, location, size, &n);
    if (p != NULL)
        return hashCopy(p, n, size);
    return hashLineRead(scan, location, size);
}

int fileNoteLine(ScanInfo *scan, long location, int size)
{
    LineSet *set = &scan->lines;
    // Tags of one line come one after another: "int a, b;", "A, B, C,".
    if (location == set->lastLocation)
        return set->lastRepeated;
    unsigned long long h = hashLine(scan, location, size);
    if (h == 0)
        h = 1;
    unsigned i = (unsigned)(h >> 40) & (LINE_SET_SIZE - 1);
    int repeated = 0;
    for (;; i = (i + 1) & (LINE_SET_SIZE - 1)) {
        LineSlot *s = &set->slot[i];
        if (s->hash == h) {
            // A tag decided after those on later lines (a struct's name
            // after its members) may stand on the earlier line itself.
            if (s->location < location)
                repeated = 1;
            else
                s->location = location;
            break;
        }
        if (s->hash == 0) {
            if (set->count < LINE_SET_MAX) {
                s->hash = h;
                s->location = location;
                set->used[set->count++] = (unsigned short)i;
            }
            break;
        }
    }
    set->lastLocation = location;
    set->lastRepeated = repeated;
    return repeated;
}
