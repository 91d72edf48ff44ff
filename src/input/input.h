// src/input/input.h: the source file reader and the preprocessor-aware
// character stream built on it.
#ifndef RIVOR_INPUT_H
#define RIVOR_INPUT_H

#include <stdio.h>

#include "output/output.h"

struct FileInfo {
    const char *name;   // as given to fileOpen; not a copy
    FILE *fp;           // null when no file is open
    long lineNumber;    // line of the last character delivered, first 1
    long linePosition;  // file offset of that line's first character
    int newLine;        // the next character read begins a new line
    int ungetch;        // one pushed-back character; 0 means empty
    int isHeader;       // the extension is one of Option.headerExt
};
extern FileInfo File;

// Open name as the current source file: 1 when open, 0 when skipped.
int fileOpen(const char *name);
// Close the current source file, if open.
void fileClose(void);
// Next character with line ends folded to '\n' and splices removed; -1 at end.
int fileGetc(void);
// Copy the line starting at file offset location into buf as fgets would
// (at most size - 1 bytes, up to and including a '\n'); the reading
// position is not disturbed.  Returns the number of bytes copied.
int fileReadLine(long location, char *buf, int size);

enum DirectiveState {
    DIRECTIVE_NONE = 0,    // argument character, or skipped text
    DIRECTIVE_WORD = 1,    // first character of a directive word
    DIRECTIVE_DEFINE = 2,  // first character of a macro name
    DIRECTIVE_IF = 3       // first character of a condition
};

struct ConditionalLevel {
    int ignoring;     // the branch being read now is skipped
    int branchTaken;  // opened by an #if whose condition is not '0'
};

enum { CPP_MAX_LEVELS = 20 };

struct CppInfo {
    int ungetch;          // one character pushed back by the token reader
    int directive;        // a DirectiveState
    int accept;           // a '#' read now starts a directive
    TagToken tag;         // directive word, then the macro name
    int resolveRequired;  // a statement is unfinished
    int level;            // conditional nesting level, 0 to 19
    ConditionalLevel conditional[CPP_MAX_LEVELS];
};
extern CppInfo Cpp;

// Next character with comments, literals, directives and skipped branches
// folded away; -1 at end of file.
int cppGetc(void);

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
        t.at[(unsigned char)*pass] = *pass == '\n'                   ? BYTE_NEWLINE
                                     : (*pass == ' ' || *pass == '\t') ? BYTE_BLANK
                                                                        : BYTE_OTHER;
    return t;
}

// Consume the bytes ahead that cls lets pass, exactly as if cppGetc had
// delivered them and the caller had dropped them; for skipping bodies and
// groups without a call per character.  Returns 1 when it consumed any.
int cppSkipPlain(const ByteClass &cls);
// Like cppSkipPlain, but the bytes are copied to buf, at most room of
// them; returns how many.  cls must not let a line feed pass.
int cppTakeRun(const ByteClass &cls, char *buf, int room);

#endif
