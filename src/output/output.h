// src/output/output.h: the tag output record, the shared tag types, and the
// tag line and cross-reference line writers.
#ifndef RIVOR_OUTPUT_H
#define RIVOR_OUTPUT_H

#include <stdio.h>

enum { TAG_NAME_MAX = 255 };

// A name with the position of the line it stands on.
struct TagToken {
    long location;               // file offset of the start of the line
    long lineNumber;             // that line's number, first line 1
    char name[TAG_NAME_MAX + 1];
};

enum TagType { TT_TAG, TT_DEF, TT_ENUM, TT_PROTO, TT_FUNC, TT_TYPE, TT_VAR };
enum TagScope { SCOPE_GLOBAL = 0, SCOPE_STATIC = 1, SCOPE_EXTERN = 2 };

// ORDER TagType: one name per TT_ value.
extern const char *const TagTypeNames[TT_VAR + 1];

struct TagFileInfo {
    const char *name;  // tag file or temporary file; null for plain stdout
    FILE *fp;          // the output stream
    int numTags;       // lines written in this run, tag and xref alike
};
extern TagFileInfo TagFile;

// Filter one tag by type and scope and write its line (or its xref line).
void makeTagEntry(const TagToken *token, int scope, int type, int useLineNumber);
// Write one cross-reference line for a tag that passed the filters.
void writeXrefEntry(const TagToken *token, int type);

#endif
