// src/input/input_int.h: the reader's window, shared by the two files of
// the input folder so that the stream can consume runs of plain bytes
// without a call per character.
#ifndef RIVOR_INPUT_INT_H
#define RIVOR_INPUT_INT_H

#include <stddef.h>

#include "input/input.h"

enum { READ_BUFFER_SIZE = 256 * 1024 };

// The part of the source file held in memory: bytes [offset, offset +
// length) of the file, of which the first `pos` have been consumed.
// data[length] is always a backslash, a byte that stops every run below,
// so a run needs no test against the end.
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
// everything but line ends and the backslash of a splice; a line feed
// passes when newlinePasses is set.
constexpr ByteClass readerBytes(const char *stops, int newlinePasses = 0)
{
    ByteClass t = {};
    for (int i = 0; i < 256; i++)
        t.at[i] = BYTE_OTHER;
    t.at[' '] = t.at['\t'] = BYTE_BLANK;
    t.at['\n'] = newlinePasses ? BYTE_NEWLINE : BYTE_STOP;
    for (const char *s = "\v\f\r\\"; *s != '\0'; s++)
        t.at[(unsigned char)*s] = BYTE_STOP;
    for (; *stops != '\0'; stops++)
        t.at[(unsigned char)*stops] = BYTE_STOP;
    return t;
}

inline constexpr ByteClass ReaderPlain = readerBytes("");

// fileGetc, with the common case (a plain byte in the window, no pushback,
// no line start pending) done in line.
static inline int fileGetcFast(void)
{
    if (File.ungetch == 0 && !File.newLine) {
        unsigned char c = Window.data[Window.pos];
        if (ReaderPlain.at[c] != BYTE_STOP) {
            // c is no backslash, so it is not the sentinel: pos < length.
            Window.pos++;
            return c;
        }
    }
    return fileGetc();
}

// Consume, as fileGetc would hand them out, the bytes ahead in the window
// whose class in cls is not BYTE_STOP; cls must stop where readerBytes
// does.  Line feeds that pass are counted as fileGetc counts them, and,
// when accept is given, set *accept, which any byte but a blank or tab
// clears, as the stream does.  Returns 1 when any byte was consumed.
static inline int fileSkipRun(const ByteClass &cls, int *accept)
{
    if (File.ungetch != 0)
        return 0;
    const unsigned char *d = Window.data;
    int pos = Window.pos;
    unsigned k = cls.at[d[pos]];
    if (k == BYTE_STOP)
        return 0;
    do {
        if (File.newLine) {
            File.newLine = 0;
            File.linePosition = Window.offset + pos;
            File.lineNumber++;
        }
        if (k == BYTE_NEWLINE) {
            File.newLine = 1;
            pos++;
            if (accept != NULL)
                *accept = 1;
        } else {
            unsigned seen = 0;
            do {
                seen |= k;
                k = cls.at[d[++pos]];
            } while (k == BYTE_BLANK || k == BYTE_OTHER);
            if ((seen & BYTE_OTHER) && accept != NULL)
                *accept = 0;
            continue;
        }
        k = cls.at[d[pos]];
    } while (k != BYTE_STOP);
    Window.pos = pos;
    return 1;
}

#endif
