// src/parse/refs_int.h: what the occurrence search of --refs keeps of one
// file between its two passes: the tags that the analysis decided.
#ifndef RIVOR_PARSE_REFS_INT_H
#define RIVOR_PARSE_REFS_INT_H

#include <stddef.h>
#include <string.h>

#include "input/bytes.h"
#include "input/input.h"
#include "output/output.h"

// A tag the analysis decided: a name asked for, or any function
// definition, whose body tells the function of the occurrences in it.
struct RefTag {
    long lineNumber;
    long location;   // file offset of its line
    long end;        // a function: the file offset just past its body
    int type;        // a TagType
    int scope;       // a TagScope; SCOPE_EXTERN declares only
    int query;       // the index of the name asked for, or -1
    char *name;      // heap: the name as the file writes it on the line
    char *function;  // heap, functions only: the name the lines show
    char *scopeName; // heap: the scope it is defined in, or null
    int used;        // an occurrence has been told to be this tag
};

// One name asked for, cut into the parts the search compares.
struct RefQuery {
    const char *given;      // as Option.refs holds it
    const char *base;       // the last name: what stands in the text
    size_t baseLength;
    const char *qualifier;  // "A::B" before the last name, or null
    size_t qualifierLength;
    const char *needle;     // what the text holds wherever the name stands
    size_t needleLength;    // ("operator" of an operator, "A" of "~A")
};

struct RefFile {
    const RefQuery *queries;
    int queryCount;
    RefTag *tags;  // in the order decided
    int tagCount, tagMax;
    const char *text;  // the whole file, as read
    long length;
    int retried;       // the scan was the retry: no branch was skipped
    TagSink *sink;     // where the lines go
    const TagOrigin *origin;
};

// The bytes of a name as the search reads it: the word characters, '$'
// and every byte from 0x80 on (of a UTF-8 letter), so that neither "f$x"
// nor "\xc3\xa9f" holds a name "f"; the same on directive lines as in code.
inline int isNameStart(char c)
{
    return isWordStart((unsigned char)c) || (unsigned char)c >= 0x80 || c == '$';
}
inline int isNameByte(char c)
{
    return isWordChar((unsigned char)c) || (unsigned char)c >= 0x80 || c == '$';
}

// The name of an operator ("operator+", "operator new"), not one that
// only starts alike ("operators").
inline int isOperatorName(const char *name)
{
    return strncmp(name, "operator", 8) == 0 && !isWordChar((unsigned char)name[8]);
}

// A line end as the reader hands it to the stream: a line feed, a
// carriage return (alone or before a line feed), a vertical tab or a form
// feed.  It ends a comment, a literal and a directive line.
inline int isLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The bytes of the line splice at text[i], of the length bytes of text: a
// backslash and a line end, CR LF being one; 0 when none starts there.
inline long spliceLength(const char *text, long i, long length)
{
    if (text[i] != '\\' || i + 1 >= length || !isLineEnd(text[i + 1]))
        return 0;
    return text[i + 1] == '\r' && i + 2 < length && text[i + 2] == '\n' ? 3 : 2;
}

// 1 when text[0..length) holds the needle as a whole word.
int holdsWord(const char *text, long length, const char *needle, size_t n);

// Find the occurrences of the names in file->text and put their lines
// into file->sink, in the order they stand.
void findOccurrences(RefFile *file);

#endif
