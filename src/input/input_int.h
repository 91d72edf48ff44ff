// src/input/input_int.h: the reader's window, shared by the two files of
// the input folder so that the stream can consume runs of plain bytes
// without a call per character.
#ifndef RIVOR_INPUT_INT_H
#define RIVOR_INPUT_INT_H

#include <emmintrin.h>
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
    return stopBytes("\v\f\r\\", stops, newlinePasses);
}

inline constexpr ByteClass ReaderPlain = readerBytes("");

// fileGetc, with the common case (a plain byte in the window and no
// pushback) done in line, the line start included.
static inline int fileGetcFast(void)
{
    if (File.ungetch == 0) {
        unsigned char c = Window.data[Window.pos];
        if (ReaderPlain.at[c] != BYTE_STOP) {
            // c is no backslash, so it is not the sentinel: pos < length.
            if (File.newLine) {
                File.newLine = 0;
                File.linePosition = Window.offset + Window.pos;
                File.lineNumber++;
            }
            Window.pos++;
            return c;
        }
    }
    return fileGetc();
}

// The position after the blanks (' ') from pos on, taken 16 at a time
// while 16 remain in the window: column padding and indentation are long
// runs of them.
static inline int skipSpaces(int pos)
{
    const unsigned char *d = Window.data;
    const __m128i blank = _mm_set1_epi8(' ');
    while (pos + 16 <= Window.length) {
        __m128i v = _mm_loadu_si128((const __m128i *)(d + pos));
        unsigned same = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank));
        if (same != 0xFFFFu)
            return pos + __builtin_ctz(~same);
        pos += 16;
    }
    return pos;
}

// The position after the letters, digits and '_' (only letters when
// lettersOnly is set) from pos on, taken 16 at a time; it stops no later
// than the end of the window's data.
static inline int skipWordBytes(int pos, int lettersOnly)
{
    const unsigned char *d = Window.data;
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a'), zOffset = _mm_set1_epi8('z' - 'a');
    const __m128i zero = _mm_set1_epi8('0'), nineOffset = _mm_set1_epi8(9);
    const __m128i underscore = _mm_set1_epi8('_');
    while (pos + 16 <= Window.length) {
        __m128i v = _mm_loadu_si128((const __m128i *)(d + pos));
        // (v | 0x20) - 'a' <= 25, unsigned, is a letter of either case.
        __m128i t = _mm_sub_epi8(_mm_or_si128(v, caseBit), a);
        __m128i word = _mm_cmpeq_epi8(_mm_min_epu8(t, zOffset), t);
        if (!lettersOnly) {
            __m128i u = _mm_sub_epi8(v, zero);
            word = _mm_or_si128(word, _mm_cmpeq_epi8(_mm_min_epu8(u, nineOffset), u));
            word = _mm_or_si128(word, _mm_cmpeq_epi8(v, underscore));
        }
        unsigned in = (unsigned)_mm_movemask_epi8(word);
        if (in != 0xFFFFu)
            return pos + __builtin_ctz(~in);
        pos += 16;
    }
    return pos;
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
                // Only a second blank in a row makes a run worth a block.
                if (k == BYTE_BLANK && d[++pos] == ' ')
                    pos = skipSpaces(pos);
                else if (k != BYTE_BLANK)
                    pos++;
                k = cls.at[d[pos]];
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
