// src/parse/refs_int.h: what the occurrence search of --refs keeps of one
// file between its two passes: the tags that the analysis decided.
#ifndef RIVOR_PARSE_REFS_INT_H
#define RIVOR_PARSE_REFS_INT_H

#include <stddef.h>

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

// 1 when text[0..length) holds the needle as a whole word.
int holdsWord(const char *text, long length, const char *needle, size_t n);

// Find the occurrences of the names in file->text and put their lines
// into file->sink, in the order they stand.
void findOccurrences(RefFile *file);

#endif
