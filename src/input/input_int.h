// src/input/input_int.h: the reader's window, shared by the two files of
// the input folder so that the stream can consume runs of plain bytes
// without a call per character.
#ifndef RIVOR_INPUT_INT_H
#define RIVOR_INPUT_INT_H

#include <stddef.h>

#if defined(__SSE2__) && !defined(RIVOR_PORTABLE)
#include <emmintrin.h>
#define RIVOR_SSE2 1
#endif

#include "input/input.h"

// The classes for a run of bytes that the reader hands out as they are:
// everything but line ends and the backslash of a splice; a line feed
// passes when newlinePasses is set.
constexpr ByteClass readerBytes(const char *stops, int newlinePasses = 0)
{
    return stopBytes("\v\f\r\\", stops, newlinePasses);
}

inline constexpr ByteClass ReaderPlain = readerBytes("");

// The step every delivered character takes first: when it begins a line,
// that line's number and start offset become the current ones.  offset is
// the character's offset in the file.
static inline void startLineAt(FileInfo *file, long offset)
{
    if (file->newLine) {
        file->newLine = 0;
        file->linePosition = offset;
        file->lineNumber++;
    }
}

// Copy into buf the up to n bytes of the file that end just before file
// offset end (fewer at the start of the file); returns how many.  For a
// look back at text already read, which may lie before the window.
int fileReadBefore(const ScanInfo *scan, long end, unsigned char *buf, int n);

// The file offset of the window's byte at pos.
static inline long windowOffset(const ReadWindow *w, int pos)
{
    return w->offset + pos;
}

// fileGetc, with the common case (a plain byte in the window and no
// pushback) done in line, the line start included.
static inline int fileGetcFast(ScanInfo *scan)
{
    ReadWindow *w = &scan->window;
    if (scan->file.ungetch == 0) {
        unsigned char c = w->data[w->pos];
        if (ReaderPlain.at[c] != BYTE_STOP) {
            // c is no backslash, so it is not the sentinel: pos < length.
            startLineAt(&scan->file, windowOffset(w, w->pos));
            w->pos++;
            return c;
        }
    }
    return fileGetc(scan);
}

// The position after the blanks (' ') from pos on, taken 16 at a time
// while 16 remain in the window: column padding and indentation are long
// runs of them.  It may stop short of the last blank; the caller's own
// loop takes the rest.
static inline int skipSpaces(const ReadWindow *w, int pos)
{
    const unsigned char *d = w->data;
#ifdef RIVOR_SSE2
    const __m128i blank = _mm_set1_epi8(' ');
    while (pos + 16 <= w->length) {
        __m128i v = _mm_loadu_si128((const __m128i *)(const void *)(d + pos));
        unsigned same = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank));
        if (same != 0xFFFFu)
            return pos + __builtin_ctz(~same);
        pos += 16;
    }
#else
    // The sentinel is no blank, so the run stops inside the data.
    while (d[pos] == ' ')
        pos++;
#endif
    return pos;
}

// The position after the letters, digits and '_' (only letters when
// lettersOnly is set) from pos on, taken 16 at a time; it stops no later
// than the end of the window's data, and may stop short of the word's
// end, which the caller's own loop takes.
static inline int skipWordBytes(const ReadWindow *w, int pos, int lettersOnly)
{
    const unsigned char *d = w->data;
#ifdef RIVOR_SSE2
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a'), zOffset = _mm_set1_epi8('z' - 'a');
    const __m128i zero = _mm_set1_epi8('0'), nineOffset = _mm_set1_epi8(9);
    const __m128i underscore = _mm_set1_epi8('_');
    while (pos + 16 <= w->length) {
        __m128i v = _mm_loadu_si128((const __m128i *)(const void *)(d + pos));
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
#else
    // The sentinel is no word character, so the run stops inside the data.
    if (lettersOnly)
        while (isLetter(d[pos]))
            pos++;
    else
        while (isWordChar(d[pos]))
            pos++;
#endif
    return pos;
}

// Consume, as fileGetc would hand them out, the bytes ahead in the window
// whose class in cls is not BYTE_STOP; cls must stop where readerBytes
// does.  Line feeds that pass are counted as fileGetc counts them, and,
// when accept is given, set *accept, which any byte but a blank or tab
// clears, as the stream does.  Returns 1 when any byte was consumed.
static inline int fileSkipRun(ScanInfo *scan, const ByteClass &cls, int *accept)
{
    if (scan->file.ungetch != 0)
        return 0;
    ReadWindow *w = &scan->window;
    const unsigned char *d = w->data;
    int pos = w->pos;
    unsigned k = cls.at[d[pos]];
    if (k == BYTE_STOP)
        return 0;
    do {
        startLineAt(&scan->file, windowOffset(w, pos));
        if (k == BYTE_NEWLINE) {
            scan->file.newLine = 1;
            pos++;
            if (accept != NULL)
                *accept = 1;
        } else {
            unsigned seen = 0;
            do {
                seen |= k;
                // Only a second blank in a row makes a run worth a block.
                if (k == BYTE_BLANK && d[++pos] == ' ')
                    pos = skipSpaces(w, pos);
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
    w->pos = pos;
    return 1;
}

#endif
