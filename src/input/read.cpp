// src/input/read.cpp: the source file reader.  One character at a time,
// line ends folded to '\n', backslash-newline spliced away, with the number
// and start offset of the current line kept for every tag.
//
// The stream is read through a buffer of our own rather than stdio: the
// reader sits in the innermost loop, and the tag writers reread lines that
// usually still sit in this buffer, so a reread costs a copy, not a seek.
#include "input/input.h"

#include "input/input_int.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "options/options.h"

FileInfo File = {
    NULL,  // name
    NULL,  // fp
    0,     // lineNumber
    -1,    // linePosition
    0,     // newLine
    0,     // ungetch
    0,     // isHeader
};

ReadWindow Window;

// Refill the window with the next part of the file; 0 at end of file.
static int fillWindow(void)
{
    if (Window.atEnd)
        return 0;
    Window.offset += Window.length;
    Window.pos = 0;
    Window.length = 0;
    Window.data[0] = '\\';
    for (;;) {
        ssize_t n = read(Window.fd, Window.data, READ_BUFFER_SIZE);
        if (n > 0) {
            Window.length = (int)n;
            Window.data[n] = '\\';
            return 1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // An error reads as the end of the file.
        Window.atEnd = 1;
        return 0;
    }
}

static inline int rawGetc(void)
{
    if (Window.pos == Window.length && !fillWindow())
        return -1;
    return Window.data[Window.pos++];
}

// Put back the character just returned by rawGetc; nothing for -1.  It is
// always the byte just before pos, so this never needs a refill.
static inline void rawUngetc(int c)
{
    if (c != -1)
        Window.pos--;
}

static inline long rawTell(void)
{
    return Window.offset + Window.pos;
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

int fileOpen(const char *name)
{
    struct stat st;

    fileClose();
    if (stat(name, &st) != 0) {
        perror(name);
        return 0;
    }
    if (!S_ISREG(st.st_mode))
        return 0;
    File.fp = fopen(name, "r");
    if (File.fp == NULL) {
        perror(name);
        return 0;
    }
    Window.fd = fileno(File.fp);
    Window.offset = 0;
    Window.length = 0;
    Window.data[0] = '\\';
    Window.pos = 0;
    Window.atEnd = 0;
    File.name = name;
    File.lineNumber = 0;
    File.linePosition = 0;
    File.newLine = 1;
    File.isHeader = isHeaderName(name);
    return 1;
}

void fileClose(void)
{
    if (File.fp != NULL) {
        fclose(File.fp);
        File.fp = NULL;
    }
}

int fileGetc(void)
{
    if (File.ungetch != 0) {
        int c = File.ungetch;
        File.ungetch = 0;
        return c;
    }
    int backslash = 0;
    for (;;) {
        if (File.newLine) {
            File.newLine = 0;
            File.linePosition = rawTell();
            File.lineNumber++;
        }
        int c = rawGetc();
        switch (c) {
        case '\r': {
            int next = rawGetc();
            if (next != '\n')
                rawUngetc(next);
        }
            // A CR LF pair and a lone CR are both one line end.
            [[fallthrough]];
        case '\n':
            File.newLine = 1;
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
            rawUngetc(c);
            return '\\';
        default:
            if (backslash) {
                rawUngetc(c);
                return '\\';
            }
            return c;
        }
    }
}

int fileReadLine(long location, char *buf, int size)
{
    long end = Window.offset + Window.length;
    if (location >= Window.offset && location < end) {
        // The usual case: the line is still in the window.
        const unsigned char *p = Window.data + (location - Window.offset);
        int avail = (int)(end - location);
        int want = size - 1;
        int span = avail < want ? avail : want;
        const unsigned char *nl = (const unsigned char *)memchr(p, '\n', span);
        // A line that runs on past the window is read from the file below.
        if (nl != NULL || avail >= want || Window.atEnd) {
            int n = nl != NULL ? (int)(nl - p) + 1 : span;
            memcpy(buf, p, n);
            buf[n] = '\0';
            return n;
        }
    }
    ssize_t got;
    do
        got = pread(Window.fd, buf, size - 1, location);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        got = 0;
    const char *nl = (const char *)memchr(buf, '\n', got);
    int n = nl != NULL ? (int)(nl - buf) + 1 : (int)got;
    buf[n] = '\0';
    return n;
}
