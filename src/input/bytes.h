// src/input/bytes.h: the byte classes of source text, in one place for
// every layer that looks at it: the C locale's letters, digits and word
// characters, and the tables by which runs of bytes are skipped.
#ifndef RIVOR_INPUT_BYTES_H
#define RIVOR_INPUT_BYTES_H

enum {
    CHAR_LETTER = 1,  // a-z, A-Z
    CHAR_DIGIT = 2,   // 0-9
    CHAR_UNDERSCORE = 4
};

struct CharTable {
    unsigned char at[256];
};

constexpr CharTable charTable()
{
    CharTable t = {};
    for (int c = 'a'; c <= 'z'; c++)
        t.at[c] = t.at[c - 'a' + 'A'] = CHAR_LETTER;
    for (int c = '0'; c <= '9'; c++)
        t.at[c] = CHAR_DIGIT;
    t.at[(unsigned char)'_'] = CHAR_UNDERSCORE;
    return t;
}
inline constexpr CharTable CharClasses = charTable();

// Each takes a character 0 to 255 or -1 (end of input), which is none.
inline int isLetter(int c)
{
    return c >= 0 && c < 256 && (CharClasses.at[c] & CHAR_LETTER) != 0;
}
inline int isDigit(int c)
{
    return c >= '0' && c <= '9';
}
inline int isWordStart(int c)
{
    return c >= 0 && c < 256 && (CharClasses.at[c] & (CHAR_LETTER | CHAR_UNDERSCORE)) != 0;
}
inline int isWordChar(int c)
{
    return c >= 0 && c < 256 && CharClasses.at[c] != 0;
}

// A class per byte value for skipping runs of bytes.
struct ByteClass {
    unsigned char at[256];
};

enum {
    BYTE_STOP = 0,     // ends a run
    BYTE_BLANK = 1,    // blank or tab
    BYTE_OTHER = 2,    // any other byte that passes
    BYTE_NEWLINE = 3   // a line feed that passes
};

// The classes for a run that stops at the bytes in always and in stops; a
// line feed passes when newlinePasses is set, blank and tab are blanks.
constexpr ByteClass stopBytes(const char *always, const char *stops, int newlinePasses)
{
    ByteClass t = {};
    for (int i = 0; i < 256; i++)
        t.at[i] = BYTE_OTHER;
    t.at[(unsigned char)' '] = t.at[(unsigned char)'\t'] = BYTE_BLANK;
    t.at[(unsigned char)'\n'] = newlinePasses ? BYTE_NEWLINE : BYTE_STOP;
    for (; *always != '\0'; always++)
        t.at[(unsigned char)*always] = BYTE_STOP;
    for (; *stops != '\0'; stops++)
        t.at[(unsigned char)*stops] = BYTE_STOP;
    return t;
}

// The classes for a run that stops at the bytes in stops and at every byte
// that the reader or the stream does not hand out as it is (a splice's
// backslash, carriage return, vertical tab, form feed, quotes, '#' and
// '/'); a line feed passes unless newlineStops is set.
constexpr ByteClass plainBytes(const char *stops, int newlineStops = 0)
{
    return stopBytes("\v\f\r\\\"'#/", stops, !newlineStops);
}

// The classes for a run of exactly the bytes in pass.  None of them may be
// a byte that plainBytes always stops at.
constexpr ByteClass onlyBytes(const char *pass)
{
    ByteClass t = {};
    for (; *pass != '\0'; pass++)
        t.at[(unsigned char)*pass] = *pass == '\n'                     ? BYTE_NEWLINE
                                     : (*pass == ' ' || *pass == '\t') ? BYTE_BLANK
                                                                        : BYTE_OTHER;
    return t;
}

// The word characters as a run class: letters, digits and '_'.
inline constexpr ByteClass WordBytes =
    onlyBytes("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");

#endif
