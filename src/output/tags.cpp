// src/output/tags.cpp: the tag line writer.  Every tag passes the type and
// scope filters here and becomes one line: name, file, line number or
// search pattern.
#include "output/output.h"

#include <string.h>

#include "input/input.h"
#include "options/options.h"

// ORDER TagType: one name per TT_ value.
const char *const TagTypeNames[] = {
    "tag", "def", "enum", "proto", "func", "type", "var",
};
static_assert(sizeof TagTypeNames / sizeof TagTypeNames[0] == TT_VAR + 1,
              "TagTypeNames out of step");

TagFileInfo TagFile = {
    NULL,  // name
    NULL,  // fp
    0,     // numTags
};

enum { LINE_SIZE = 1024 };

static int isTypeSelected(int type)
{
    switch (type) {
    case TT_TAG: return Option.include.typeTags;
    case TT_DEF: return Option.include.macros;
    case TT_ENUM: return Option.include.enumValues;
    case TT_PROTO: return Option.include.prototypes;
    case TT_FUNC: return Option.include.functions;
    case TT_TYPE: return Option.include.typedefs;
    case TT_VAR: return Option.include.variables;
    default: return 0;
    }
}

// The characters of a pattern body that are written as they are, whatever
// follows them.
struct PlainTable {
    unsigned char at[256];
};
static constexpr PlainTable patternPlain()
{
    PlainTable t = {};
    for (int i = 0; i < 256; i++)
        t.at[i] = 1;
    for (const char *s = "\\/?$\r\n"; *s != '\0'; s++)
        t.at[(unsigned char)*s] = 0;
    t.at[0] = 0;
    return t;
}
static constexpr PlainTable PatternPlainTable = patternPlain();
static const unsigned char *const PatternPlain = PatternPlainTable.at;

static inline int isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

// The first occurrence of name in line that stands as a whole word, so
// that "#define def 1" is cut after "def" and not inside "define"; failing
// that, the first occurrence of all.
static const char *findMacroName(const char *line, const char *name)
{
    size_t n = strlen(name);
    const char *first = strstr(line, name);
    for (const char *at = first; at != NULL; at = strstr(at + 1, name))
        if ((at == line || !isWordChar(at[-1])) && !isWordChar(at[n]))
            return at;
    return first;
}

// A tag line is put together here and goes to the output in one write.
// A file name so long that the line does not fit goes out in pieces.
static char Out[4 * 4096];
static size_t OutLen;

static void emit(const char *s, size_t n)
{
    if (OutLen + n > sizeof Out) {
        fwrite_unlocked(Out, 1, OutLen, TagFile.fp);
        OutLen = 0;
        if (n > sizeof Out) {
            fwrite_unlocked(s, 1, n, TagFile.fp);
            return;
        }
    }
    memcpy(Out + OutLen, s, n);
    OutLen += n;
}

static void endLine(void)
{
    fwrite_unlocked(Out, 1, OutLen, TagFile.fp);
    OutLen = 0;
    TagFile.numTags++;
}

// The line-number locator and the line feed.
static void emitLineNumber(long lineNumber)
{
    char digits[24];
    char *d = digits + sizeof digits;
    unsigned long n = (unsigned long)lineNumber;
    *--d = '\n';
    do
        *--d = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    emit(d, digits + sizeof digits - d);
}

void makeTagEntry(const TagToken *token, int scope, int type, int useLineNumber)
{
    if (scope == SCOPE_EXTERN)
        return;
    if (scope == SCOPE_STATIC && !Option.include.statics)
        return;
    if (!isTypeSelected(type))
        return;
    if (Option.xref) {
        writeXrefEntry(token, type);
        return;
    }

    size_t fileLen = strlen(File.name);
    size_t nameLen = strlen(token->name);
    // Characters of this line so far, for the cap on the tail below.
    long written = 0;
    if (scope == SCOPE_STATIC && Option.include.prefix) {
        emit(File.name, fileLen);
        emit(":", 1);
        written += (long)fileLen + 1;
    }
    emit(token->name, nameLen);
    emit("\t", 1);
    emit(File.name, fileLen);
    emit("\t", 1);
    written += (long)nameLen + 1 + (long)fileLen + 1;

    if (useLineNumber) {
        emitLineNumber(token->lineNumber);
        endLine();
        return;
    }

    char line[LINE_SIZE];
    int got = fileReadLine(token->location, line, sizeof line);
    int len = (int)strlen(line);  // a NUL in the line ends it
    if (len == got && got < LINE_SIZE - 1 && (got == 0 || line[got - 1] != '\n')) {
        // The last line of a file without its line feed: the editor finds
        // it only with the pattern it would have with one.
        line[len++] = '\n';
        line[len] = '\0';
    }
    if (type == TT_DEF) {
        // The pattern of a macro ends just after its name.  A name that
        // does not stand on the line remembered ("#define \" with the name
        // on the next line) would give a pattern of some other text, which
        // may match elsewhere: its line number is the exact locator.
        const char *at = findMacroName(line, token->name);
        if (at == NULL) {
            emitLineNumber(token->lineNumber);
            endLine();
            return;
        }
        len = (int)(at - line) + (int)strlen(token->name);
        line[len] = '\0';
    }

    // Every character of the line may gain an escape backslash.
    char pattern[2 * LINE_SIZE + 8];
    char *p = pattern;
    char delim = Option.backward ? '?' : '/';
    *p++ = delim;
    *p++ = '^';
    // Runs of characters that need no escape are copied whole; the line
    // ends at its line feed or at the NUL that ends the text.
    const char *q = line;
    for (;;) {
        const char *r = q;
        while (PatternPlain[(unsigned char)*r])
            r++;
        memcpy(p, q, r - q);
        p += r - q;
        q = r;
        char c = *q++;
        if (c == '\0' || c == '\n')
            break;
        if (c == '\\' || c == delim || (c == '$' && *q == '\n'))
            *p++ = '\\';
        else if (c == '\r' && *q == '\n')
            continue;
        *p++ = c;
    }
    written += (long)(p - pattern);

    const char *tail = (len > 0 && line[len - 1] == '\n') ? "$" : "\\>";
    size_t tailLen = strlen(tail);
    // Up to a line of 1021 characters before the delimiter the tail is cut
    // to what still fits; past it the line is long anyway and gets it
    // whole.  A tail cut short is left out entirely: the backslash alone
    // would escape the closing delimiter and leave the pattern open.
    long cap = 1021 - written;
    if (cap >= 0 && (size_t)cap < tailLen)
        tailLen = 0;
    memcpy(p, tail, tailLen);
    p += tailLen;
    *p++ = delim;
    *p++ = '\n';
    emit(pattern, p - pattern);
    endLine();
}
