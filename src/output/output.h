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
// The longest line of a cross-reference listing, its line feed included,
// that its writer aims for; longer file names run past it.  A tag line is
// as long as its pattern needs.
enum { OUTPUT_LINE_MAX = LINE_SIZE - 1 };

// An int beneath, so that a byte of an old line or a sort record read
// back as a type stays a TagType the writers can refuse.
enum TagType : int {
    TT_TAG, TT_DEF, TT_ENUM, TT_PROTO, TT_FUNC, TT_TYPE, TT_VAR, TT_MEMBER, TT_NAMESPACE
};
enum { TAG_TYPE_COUNT = TT_NAMESPACE + 1 };
enum TagScope { SCOPE_GLOBAL = 0, SCOPE_STATIC = 1, SCOPE_EXTERN = 2 };

// ORDER TagType: one name per TT_ value.
extern const char *const TagTypeNames[TAG_TYPE_COUNT];

// What holds a tag: the named struct, union, class, enum or namespace
// around it; and what a type tag names.
enum ScopeKind { SK_NONE, SK_STRUCT, SK_UNION, SK_CLASS, SK_ENUM, SK_NAMESPACE };

// The access of a member of a C++ class, struct or union.
enum TagAccess { ACCESS_NONE, ACCESS_PUBLIC, ACCESS_PROTECTED, ACCESS_PRIVATE };

// How the lines of a function are named.  An editor ranks the tags of the
// file it shows first, so a constructor named like its class would catch
// ":tag Class" in the file that defines it: in an extended file it is
// named by its qualified names only, "Class::Class", and a destructor is
// "~Class" and "Class::~Class".
enum TagNaming {
    NAMING_PLAIN,        // the name, and with -i+q the qualified names
    NAMING_CONSTRUCTOR,  // with -X no plain line; the innermost qualified
                         // name at least
    NAMING_DESTRUCTOR    // with -X the innermost qualified name at least
};

// What the analysis knows of a tag beyond its type and scope: the fields
// of an extended line (-X), and the scope that a qualified line (-i+q)
// puts before the name.
struct TagFields {
    ScopeKind tagKind;      // TT_TAG: struct, union, class or enum
    ScopeKind scopeKind;    // SK_NONE when nothing named holds the tag
    const char *scopeName;  // qualified with "::", scopeLength bytes
    size_t scopeLength;
    TagAccess access;
    const char *signature;  // functions and prototypes: "(...)", or null
    // The first outerLength bytes of the scope name are the scope around
    // an unscoped enum of C++, by which its values are named too; 0: none.
    size_t outerLength;
    TagNaming naming;
    int nestedScope;  // the scope name holds a "::": it has several tails
};

// Copies the source line that starts at file offset location into buf, as
// fileReadLine does; returns the number of bytes copied.
typedef int LineReader(const void *source, long location, char *buf, int size);
// 1 when the carriage return of a CR LF line is a character of the line
// for the editors, as fileHasLoneLineFeed says of the source.
typedef int ReturnTest(const void *source);

// Where a tag stands: its file's name and a way to reread its line.
struct TagOrigin {
    const char *fileName;
    LineReader *readLine;
    const void *source;       // handed to readLine and keepsReturns
    ReturnTest *keepsReturns; // may be null: a CR before the line feed goes
};

struct TagSink;
// Told of each tag the analysis decides, before any filter, in place of
// its line: for the occurrence search, which wants to know every
// definition.  fields may be null.
typedef void TagHook(TagSink *sink, const TagOrigin *origin, const TagToken *token, int scope,
                     int type, const TagFields *fields);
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
    TagHook *tagSeen; // may be null; when set, the tags go to it and no line is put
    void *seenTarget; // for tagSeen
};

// Make room for n more bytes at data + length: drain or grow; a failed
// allocation ends the run (dieOutOfMemory).  Returns where the bytes go.
char *sinkReserve(TagSink *sink, size_t n);
// Release the sink's buffer; the sink is empty afterwards.
void sinkFree(TagSink *sink);

// Filter one tag by type and scope, and put its tag line (or its
// cross-reference line) into sink.  The locator is decided here: a line
// number for macros unless -N, for everything with -n, for a tag whose
// line text also stands on an earlier line of its file (repeated) unless
// -N, since a pattern would find that line first; else a pattern.
void makeTagEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token,
                  TagScope scope, TagType type, int repeated = 0);
// The same with what fields say: an extended line carries them, and with
// -i+q a tag whose scope is A::B gets a line for each tail of the scope,
// "B::name" and "A::B::name", each otherwise the same as the plain line.
void makeScopedTagEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token,
                        TagScope scope, TagType type, int repeated, const TagFields *fields);
// The lines that start a tag file: with -X the pseudo-tags of the
// extended format, and without it, for an unsorted file that is no
// stream (namedFile), the one saying it is unsorted.  Nothing for -x.
void writeTagHeader(TagSink *sink, int namedFile);
// The one pseudo-tag line saying that the file is unsorted, for a file
// without a header that unsorted lines are added to.
void writeUnsortedWord(TagSink *sink);
// The tag type that the kind letter of an extended line stands for, or -1
// for a letter that is none of this program's.
int tagTypeOfKind(int letter);
// 1 when the locator of some tag depends on whether its line is repeated:
// otherwise the caller need not find out.
int locatorWantsRepeats(void);
// After the n bytes of a cross-reference line's columns at start, the
// source line as the listing shows it (squeezed, cut so that the line
// stays within OUTPUT_LINE_MAX) and a line feed; line may be cut.  Returns
// the line's length; start needs n + LINE_SIZE bytes.
size_t putXrefText(char *start, int n, char *line);

// What an occurrence of a name is, as the occurrence search tells it.
enum RefRole { ROLE_DEF, ROLE_DECL, ROLE_CALL, ROLE_MEMBER, ROLE_USE, ROLE_LOCAL };
enum { REF_ROLE_COUNT = ROLE_LOCAL + 1 };
// ORDER RefRole: one name per ROLE_ value.
extern const char *const RefRoleNames[REF_ROLE_COUNT];

// One occurrence of a name in a source file.
struct RefOccurrence {
    const char *name;      // the name asked for, as it was given
    long location;         // file offset of the start of its line
    long lineNumber;
    long column;           // bytes from the line start, first 1
    RefRole role;
    const char *function;  // the function whose body holds it, or null
};
// Put the line of one occurrence: "FILE:LINE:COLUMN: ROLE in FUNCTION:
// TEXT" (" in FUNCTION" only inside a function), or with -x the
// cross-reference columns with the role for the type and the function
// after the file.
void writeRefLine(TagSink *sink, const TagOrigin *origin, const RefOccurrence *ref);

// Put one cross-reference line for a tag that passed the filters.
void writeXrefEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token, TagType type);

#endif
