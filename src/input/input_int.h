// src/input/input_int.h: the reader's window, shared by the two files of
// the input folder so that the stream can consume runs of plain bytes
// without a call per character.
#ifndef RIVOR_INPUT_INT_H
#define RIVOR_INPUT_INT_H

#include "input/input.h"

enum { READ_BUFFER_SIZE = 64 * 1024 };

// The part of the source file held in memory: bytes [offset, offset +
// length) of the file, of which the first `pos` have been consumed.
// data[length] is always '\n', a byte that stops every run below, so a
// run needs no test against the end.
struct ReadWindow {
    unsigned char data[READ_BUFFER_SIZE + 1];
    long offset;  // file offset of data[0]
    int length;   // valid bytes in data
    int pos;      // next unread byte
    int atEnd;    // the last read returned end of file or an error
    int fd;       // descriptor of File.fp
};
extern ReadWindow Window;

// The classes for a run of bytes that the reader hands out as they are:
// everything but line ends and the backslash of a splice.
constexpr ByteClass readerBytes(const char *stops)
{
    ByteClass t = {};
    for (int i = 0; i < 256; i++)
        t.at[i] = 2;
    t.at[' '] = t.at['\t'] = 1;
    for (const char *s = "\n\v\f\r\\"; *s != '\0'; s++)
        t.at[(unsigned char)*s] = 0;
    for (; *stops != '\0'; stops++)
        t.at[(unsigned char)*stops] = 0;
    return t;
}

inline constexpr ByteClass ReaderPlain = readerBytes("");

// fileGetc, with the common case (a plain byte in the window, no pushback,
// no line start pending) done in line.
static inline int fileGetcFast(void)
{
    if (File.ungetch == 0 && !File.newLine) {
        unsigned char c = Window.data[Window.pos];
        if (ReaderPlain.at[c] != 0) {
            // c is no '\n', so it is not the sentinel: pos < length.
            Window.pos++;
            return c;
        }
    }
    return fileGetc();
}

// Consume, as fileGetc would hand them out, the bytes b ahead in the
// window for which cls[b] is not 0; cls must stop where readerBytes does.  Returns the OR of cls[b] over the bytes consumed (0 when
// none).  The line accounting pending from a line end is done first.
static inline int fileSkipRun(const ByteClass &cls)
{
    if (File.ungetch != 0)
        return 0;
    const unsigned char *d = Window.data;
    int pos = Window.pos;
    if (cls.at[d[pos]] == 0)
        return 0;
    if (File.newLine) {
        File.newLine = 0;
        File.linePosition = Window.offset + pos;
        File.lineNumber++;
    }
    int seen = 0;
    do
        seen |= cls.at[d[pos++]];
    while (cls.at[d[pos]] != 0);
    Window.pos = pos;
    return seen;
}

#endif
