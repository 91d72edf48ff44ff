// src/output/output.h: the tag types, and the formatters of tag lines and
// cross-reference lines.  They are handed the tag, its file name and a way
// to get its source line, and put the line into a sink; they never read a
// source file themselves.
#ifndef RIVOR_OUTPUT_H
#define RIVOR_OUTPUT_H

#include <stddef.h>
#include <stdio.h>

#include "input/input.h"

// A reread source line: up to LINE_SIZE - 1 characters and a NUL.
enum { LINE_SIZE = 1024 };
// The longest output line, its line feed included, that the writers aim
// for; longer file names or lines run past it.
enum { OUTPUT_LINE_MAX = LINE_SIZE - 1 };

enum TagType { TT_TAG, TT_DEF, TT_ENUM, TT_PROTO, TT_FUNC, TT_TYPE, TT_VAR };
enum TagScope { SCOPE_GLOBAL = 0, SCOPE_STATIC = 1, SCOPE_EXTERN = 2 };

// ORDER TagType: one name per TT_ value.
extern const char *const TagTypeNames[TT_VAR + 1];

// Copies the source line that starts at file offset location into buf, as
// fileReadLine does; returns the number of bytes copied.
typedef int LineReader(const void *source, long location, char *buf, int size);

// Where a tag stands: its file's name and a way to reread its line.
struct TagOrigin {
    const char *fileName;
    LineReader *readLine;
    const void *source;  // handed to readLine
};

struct TagSink;
// Called when the sink has no room left: passes the lines on and empties
// the sink, or leaves them, and the sink grows.
typedef void SinkDrain(TagSink *sink);

// Finished lines, held until their owner passes them on.
struct TagSink {
    char *data;       // heap buffer of capacity bytes; length used
    size_t length;
    size_t capacity;
    int numTags;      // lines put in since the owner last counted
    SinkDrain *drain; // may be null: then the sink only grows
    void *target;     // for drain
    int typed;        // each line is put after one byte, its TagType, for the sort
};

// What a sink that cannot grow calls; it does not return.  The program's
// owner may set it (threads must not end the process with exit).
extern void (*SinkOutOfMemory)(void);
// Make room for n more bytes at data + length: drain or grow; a failed
// allocation calls SinkOutOfMemory.  Returns where the bytes go.
char *sinkReserve(TagSink *sink, size_t n);
// Release the sink's buffer; the sink is empty afterwards.
void sinkFree(TagSink *sink);

// Filter one tag by type and scope, and put its tag line (or its
// cross-reference line) into sink.  The locator is decided here: a line
// number for macros unless -N, for everything with -n, for a tag whose
// line text also stands on an earlier line of its file (repeated) unless
// -N, since a pattern would find that line first; else a pattern.
void makeTagEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token, int scope,
                  int type, int repeated = 0);
// 1 when the locator of some tag depends on whether its line is repeated:
// otherwise the caller need not find out.
int locatorWantsRepeats(void);
// Put one cross-reference line for a tag that passed the filters.
void writeXrefEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token, int type);

#endif
