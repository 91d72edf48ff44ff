// src/output/tags.cpp: the tag line writer.  Every tag passes the type and
// scope filters here and becomes one line: name, file, line number or
// search pattern.
#include "output/output.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "options/options.h"

// ORDER TagType: one name per TT_ value.
const char *const TagTypeNames[] = {
    "tag", "def", "enum", "proto", "func", "type", "var", "member", "namespace",
};
static_assert(sizeof TagTypeNames / sizeof TagTypeNames[0] == TAG_TYPE_COUNT,
              "TagTypeNames out of step");

// ORDER TagType: the kind letter of an extended line; a type tag's letter
// is its keyword's.
static const char TagKindLetters[] = "?depftvmn";
static_assert(sizeof TagKindLetters - 1 == TAG_TYPE_COUNT, "TagKindLetters out of step");

// ORDER ScopeKind: the word of a scope field.
static const char *const ScopeKindNames[] = { "", "struct", "union", "class", "enum", "namespace" };
static_assert(sizeof ScopeKindNames / sizeof ScopeKindNames[0] == SK_NAMESPACE + 1,
              "ScopeKindNames out of step");

// ORDER TagAccess: the value of an access field.
static const char *const AccessNames[] = { "", "public", "protected", "private" };
static_assert(sizeof AccessNames / sizeof AccessNames[0] == ACCESS_PRIVATE + 1,
              "AccessNames out of step");

char *sinkReserve(TagSink *sink, size_t n)
{
    if (sink->capacity - sink->length >= n)
        return sink->data + sink->length;
    if (sink->drain != NULL && sink->length > 0)
        sink->drain(sink);
    if (sink->capacity - sink->length < n) {
        size_t want = sink->capacity > 0 ? sink->capacity : 64 * 1024;
        while (want - sink->length < n)
            want *= 2;
        sink->data = (char *)reallocOrDie(sink->data, want);
        sink->capacity = want;
    }
    return sink->data + sink->length;
}

void sinkFree(TagSink *sink)
{
    free(sink->data);
    sink->data = NULL;
    sink->length = 0;
    sink->capacity = 0;
}

static int isTypeSelected(TagType type)
{
    switch (type) {
    case TT_TAG: return Option.include.typeTags;
    case TT_DEF: return Option.include.macros;
    case TT_ENUM: return Option.include.enumValues;
    case TT_PROTO: return Option.include.prototypes;
    case TT_FUNC: return Option.include.functions;
    case TT_TYPE: return Option.include.typedefs;
    case TT_VAR: return Option.include.variables;
    case TT_MEMBER: return Option.include.members;
    case TT_NAMESPACE: return Option.include.namespaces;
    default: return 0;
    }
}

// The type and scope filters: external declarations are never written,
// file-local tags only with S.
static int isTagWanted(TagScope scope, TagType type)
{
    if (scope == SCOPE_EXTERN)
        return 0;
    if (scope == SCOPE_STATIC && !Option.include.statics)
        return 0;
    return isTypeSelected(type);
}

// The line read ends in a backslash before its line end: the next line
// goes on with it.
static int endsInSplice(const char *line, int len)
{
    if (len < 2 || line[len - 1] != '\n')
        return 0;
    int at = len - 2;
    if (line[at] == '\r' && at > 0)
        at--;
    return line[at] == '\\';
}

// The pattern of the line would hold a carriage return: vim and neovim
// end a search pattern at one, and the part before it may match an
// earlier line ("int a;x" before "int a;\rint b;").  That is a CR inside
// the line, and the CR of a CR LF line end in a file that also has lines
// ending in a line feed alone, which they read with each CR as a
// character of its line.  The line number cannot miss.
static int holdsReturn(const TagOrigin *origin, const char *line, int len)
{
    if (len <= 0)
        return 0;
    const char *cr = (const char *)memchr(line, '\r', (size_t)len);
    if (cr == NULL)
        return 0;
    if (cr != line + len - 2 || line[len - 1] != '\n')
        return 1;
    return origin->keepsReturns != NULL && origin->keepsReturns(origin->source);
}

static int usesLineNumber(TagType type, int repeated)
{
    if (type == TT_DEF)
        return Option.locate != LOCATE_PATTERNS;
    // The editor searches a pattern from the top of the file and would
    // stop at the earlier line, a prototype as a rule.
    if (repeated && Option.locate == LOCATE_DEFAULT)
        return 1;
    return Option.locate == LOCATE_LINE_NUMBERS;
}

int locatorWantsRepeats(void)
{
    // --refs writes no tag line, and so no locator.
    return !Option.xref && Option.locate == LOCATE_DEFAULT && Option.refs.count == 0;
}

// The characters of a pattern body that are written as they are, whatever
// follows them; the line feed and the NUL end the body.
static constexpr ByteClass patternPlain()
{
    ByteClass t = stopBytes("\\/?$\r", "", 0);
    t.at[0] = BYTE_STOP;
    return t;
}
static constexpr ByteClass PatternPlain = patternPlain();

// The first occurrence of name in line that stands as a whole word, so
// that "#define def 1" is cut after "def" and not inside "define"; failing
// that, the first occurrence of all.
static const char *findMacroName(const char *line, const char *name)
{
    size_t n = strlen(name);
    const char *first = strstr(line, name);
    for (const char *at = first; at != NULL; at = strstr(at + 1, name))
        if ((at == line || !isWordChar((unsigned char)at[-1])) && !isWordChar((unsigned char)at[n]))
            return at;
    return first;
}

static char *put(char *p, const char *s, size_t n)
{
    memcpy(p, s, n);
    return p + n;
}

// A line number in decimal.
static char *putLineNumber(char *p, long lineNumber)
{
    char digits[24];
    char *d = digits + sizeof digits;
    unsigned long n = (unsigned long)lineNumber;
    do
        *--d = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    return put(p, d, (size_t)(digits + sizeof digits - d));
}

// A field value of an extended line: the characters that would end the
// field or the line are written as escapes.  Needs room for 2 * n.
static char *putFieldValue(char *p, const char *s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        switch (s[i]) {
        case '\\': *p++ = '\\'; *p++ = '\\'; break;
        case '\t': *p++ = '\\'; *p++ = 't'; break;
        case '\r': *p++ = '\\'; *p++ = 'r'; break;
        case '\n': *p++ = '\\'; *p++ = 'n'; break;
        default: *p++ = s[i]; break;
        }
    }
    return p;
}

int tagTypeOfKind(int letter)
{
    switch (letter) {
    case 's': case 'u': case 'c': case 'g': return TT_TAG;
    case '?': return -1;
    }
    const char *at = letter > 0 && letter < 256 ? strchr(TagKindLetters, letter) : NULL;
    return at != NULL ? (int)(at - TagKindLetters) : -1;
}

static char kindLetter(TagType type, const TagFields *fields)
{
    if (type != TT_TAG)
        return TagKindLetters[type];
    switch (fields != NULL ? fields->tagKind : SK_STRUCT) {
    case SK_UNION: return 'u';
    case SK_CLASS: return 'c';
    case SK_ENUM: return 'g';
    case SK_NONE:
    case SK_STRUCT:
    case SK_NAMESPACE: break;
    }
    return 's';
}

// The room the fields of an extended line may take.
static size_t fieldsRoom(const TagFields *fields)
{
    size_t n = 64;
    if (fields != NULL) {
        n += 2 * fields->scopeLength;
        if (fields->signature != NULL)
            n += 2 * strlen(fields->signature);
    }
    return n;
}

// What an extended line holds after its address: ';"', the kind, the line
// and what fields say, each after a tab.
static char *putFields(char *p, const TagToken *token, TagScope scope, TagType type,
                       const TagFields *fields)
{
    *p++ = ';';
    *p++ = '"';
    *p++ = '\t';
    *p++ = kindLetter(type, fields);
    p = put(p, "\tline:", 6);
    p = putLineNumber(p, token->lineNumber);
    if (fields != NULL && fields->scopeKind != SK_NONE) {
        *p++ = '\t';
        const char *word = ScopeKindNames[fields->scopeKind];
        p = put(p, word, strlen(word));
        *p++ = ':';
        p = putFieldValue(p, fields->scopeName, fields->scopeLength);
    }
    if (fields != NULL && fields->access != ACCESS_NONE) {
        p = put(p, "\taccess:", 8);
        const char *word = AccessNames[fields->access];
        p = put(p, word, strlen(word));
    }
    if (scope == SCOPE_STATIC)
        p = put(p, "\tfile:", 6);
    if (fields != NULL && fields->signature != NULL) {
        p = put(p, "\tsignature:", 11);
        p = putFieldValue(p, fields->signature, strlen(fields->signature));
    }
    return p;
}

// The body of a search pattern for line, escaped for the delimiter: a
// backslash, the delimiter and a '$' before the line end get a backslash,
// a carriage return before the line end is dropped.  The body ends at the
// line feed or at the NUL that ends the text.  out needs room for twice
// the line's length.
static char *putPatternBody(char *p, const char *line, char delim)
{
    // Runs of characters that need no escape are copied whole.
    const char *q = line;
    for (;;) {
        const char *r = q;
        while (PatternPlain.at[(unsigned char)*r] != BYTE_STOP)
            r++;
        p = put(p, q, (size_t)(r - q));
        q = r;
        char c = *q++;
        if (c == '\0' || c == '\n')
            return p;
        if (c == '\\' || c == delim || (c == '$' && *q == '\n'))
            *p++ = '\\';
        else if (c == '\r' && *q == '\n')
            continue;
        *p++ = c;
    }
}

// The tail of a pattern: "$" when the text ends the line, "\\>" when it was
// cut after a name.  It is written whole whatever the length of the line:
// a pattern without it would match other lines that begin alike, and a
// backslash alone would escape the closing delimiter.
static char *putTail(char *p, int endsLine)
{
    return endsLine ? put(p, "$", 1) : put(p, "\\>", 2);
}

// Both entries, each with its own copy: a tag without fields is the
// common case.
__attribute__((always_inline)) static inline void
putTagEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token, TagScope scope, TagType type,
            int repeated, const TagFields *fields)
{
    if (sink->tagSeen != NULL) {
        sink->tagSeen(sink, origin, token, scope, type, fields);
        return;
    }
    if (!isTagWanted(scope, type))
        return;
    if (Option.xref) {
        writeXrefEntry(sink, origin, token, type);
        return;
    }

    const char *fileName = origin->fileName;
    size_t fileLen = strlen(fileName);
    size_t nameLen = strlen(token->name);
    // Prefix, name, file, two tabs, and a pattern in which every character
    // may gain an escape; the fields; and the same again, with the scope,
    // for the qualified line; and a type byte before each for the sort.
    size_t room = 2 * fileLen + nameLen + 2 * LINE_SIZE + 16;
    const int extended = Option.extended;
    // The qualified lines: every tail of the scope, or its innermost name
    // alone, or none.
    int qualify = 0, innermostOnly = 0, plainLine = 1, single = 0;
    if (fields != NULL || extended) {
        room += fieldsRoom(fields);
        if (fields != NULL && fields->scopeKind != SK_NONE) {
            const int special = extended && fields->naming != NAMING_PLAIN;
            qualify = Option.include.qualified || special;
            innermostOnly = !Option.include.qualified;
            plainLine = !(extended && fields->naming == NAMING_CONSTRUCTOR);
        }
        if (qualify) {
            // A scope of one name (C's always) has one tail; for others a
            // name takes three bytes at least with its "::", and an enum's
            // values have the tails of the scope around it too.
            single = !fields->nestedScope;
            size_t tails = single ? 1 : 2 * (fields->scopeLength / 3 + 1);
            room = (tails + 1) * (room + fields->scopeLength + 3);
        }
    }
    char *record = sinkReserve(sink, room + 2);
    if (sink->typed)
        *record = (char)type;
    char *start = record + (sink->typed ? 1 : 0);
    char *p = start;
    if (scope == SCOPE_STATIC && Option.include.prefix) {
        p = put(p, fileName, fileLen);
        *p++ = ':';
    }
    char *name = p;
    p = put(p, token->name, nameLen);
    *p++ = '\t';
    p = put(p, fileName, fileLen);
    *p++ = '\t';

    // One byte more than a pattern holds, to see what follows a cut.
    char line[LINE_SIZE + 1];
    int haveLine = 0;
    if (!usesLineNumber(type, repeated)) {
        int got = origin->readLine(origin->source, token->location, line, (int)sizeof line);
        int len = (int)strlen(line);  // a NUL in the line ends it
        unsigned char next = 0;       // the byte after the text the pattern holds
        if (len == LINE_SIZE && line[LINE_SIZE - 1] != '\n') {
            // Longer than a pattern holds.
            next = (unsigned char)line[LINE_SIZE - 1];
            line[--len] = '\0';
        } else if (len == got && (got == 0 || line[got - 1] != '\n')) {
            // The last line of a file without its line feed: the editor
            // finds it only with the pattern it would have with one.
            line[len++] = '\n';
            line[len] = '\0';
        }
        haveLine = 1;
        if (type == TT_DEF) {
            // The pattern of a macro ends just after its name.  A name that
            // does not stand on the line remembered ("#define \" with the
            // name on the next line) would give a pattern of some other
            // text, which may match elsewhere: its line number is the exact
            // locator.
            const char *at = findMacroName(line, token->name);
            if (at == NULL) {
                haveLine = 0;
            } else {
                len = (int)((at - line) + (long)nameLen);
                next = (unsigned char)line[len];
                line[len] = '\0';
            }
        }
        // A name cut by a line splice ("int fal\" above "lback;") does not
        // stand on the line where it starts, and an earlier line may start
        // the same way: the line number is the exact locator.
        if (haveLine && type != TT_DEF && endsInSplice(line, len) &&
            strstr(line, token->name) == NULL)
            haveLine = 0;
        // A pattern that holds only the start of its line ends in "\>",
        // which the editor matches only at the end of a word: when the cut
        // leaves none there (a NUL or the length limit in mid-word, or
        // after a blank), no pattern finds the line, and the line number
        // is the locator.  A byte past ASCII may be a letter to the editor.
        if (haveLine && len > 0 && line[len - 1] != '\n' &&
            (!isWordChar((unsigned char)line[len - 1]) || isWordChar(next) || next >= 0x80))
            haveLine = 0;
        if (haveLine && len == 0)
            haveLine = 0;
        if (haveLine && holdsReturn(origin, line, len))
            haveLine = 0;
        // Without -N a line that starts like this one but stands earlier
        // would catch the editor first; the line number cannot miss.
        if (haveLine && type != TT_DEF && line[len - 1] != '\n' &&
            Option.locate == LOCATE_DEFAULT)
            haveLine = 0;
    }

    if (!haveLine) {
        p = putLineNumber(p, token->lineNumber);
    } else {
        char delim = Option.backward ? '?' : '/';
        *p++ = delim;
        *p++ = '^';
        p = putPatternBody(p, line, delim);
        size_t len = strlen(line);
        p = putTail(p, len > 0 && line[len - 1] == '\n');
        *p++ = delim;
    }
    if (extended)
        p = putFields(p, token, scope, type, fields);
    *p++ = '\n';
    sink->numTags++;
    if (qualify) {
        // The same line again for each tail of the scope, innermost first:
        // "C::name", "B::C::name", "A::B::C::name"; then those of the scope
        // around an unscoped enum.
        char *plainEnd = p;
        const char *tails = fields->scopeName;
        size_t ends[2] = { fields->scopeLength, innermostOnly ? 0 : fields->outerLength };
        for (size_t e = 0; e < 2 && ends[e] > 0; e++) {
            for (size_t at = ends[e]; at > 0;) {
                at -= 1;
                while (at > 0 && !single && !(tails[at] == ':' && tails[at - 1] == ':'))
                    at--;
                if (single)
                    at = 0;
                size_t from = at > 0 ? at + 1 : 0;
                if (sink->typed)
                    *p++ = (char)type;
                p = put(p, start, (size_t)(name - start));
                p = put(p, tails + from, ends[e] - from);
                *p++ = ':';
                *p++ = ':';
                p = put(p, name, (size_t)(plainEnd - name));
                sink->numTags++;
                if (innermostOnly || at == 0)
                    break;
                at--;  // to the first ':' of the "::" before the tail
            }
        }
        if (!plainLine) {
            // A constructor of an extended file: its qualified lines only.
            size_t plainLength = (size_t)(plainEnd - record);
            memmove(record, plainEnd, (size_t)(p - plainEnd));
            p -= plainLength;
            sink->numTags--;
        }
    }
    sink->length += (size_t)(p - record);
}

void makeTagEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token, TagScope scope,
                  TagType type, int repeated)
{
    putTagEntry(sink, origin, token, scope, type, repeated, NULL);
}

void makeScopedTagEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token,
                        TagScope scope, TagType type, int repeated, const TagFields *fields)
{
    putTagEntry(sink, origin, token, scope, type, repeated, fields);
}

// One pseudo-tag line: "!_TAG_name<TAB>value<TAB>/comment/".
static void putPseudoTag(TagSink *sink, const char *name, const char *value, const char *comment)
{
    size_t room = strlen(name) + strlen(value) + strlen(comment) + 16;
    char *start = sinkReserve(sink, room);
    int n = snprintf(start, room, "!_TAG_%s\t%s\t/%s/\n", name, value, comment);
    if (n > 0)
        sink->length += (size_t)n;
}

void writeUnsortedWord(TagSink *sink)
{
    putPseudoTag(sink, "FILE_SORTED", "0", "0=unsorted, 1=sorted");
}

void writeTagHeader(TagSink *sink, int namedFile)
{
    if (Option.xref || Option.refs.count > 0)
        return;
    // Without the word that it is unsorted an editor searches the file by
    // halves and misses most names.
    const char *sorted = Option.unsorted ? "0" : "1";
    // The options that shaped the lines, so that a run that adds to the
    // file writes lines of the same form; in byte order among the others.
    char form[64];
    formOfOptions(form, sizeof form);
    if (Option.extended) {
        putPseudoTag(sink, "FILE_FORMAT", "2", "extended format");
        putPseudoTag(sink, "FILE_SORTED", sorted, "0=unsorted, 1=sorted");
        putPseudoTag(sink, "PROGRAM_NAME", "rivor", "");
        putPseudoTag(sink, "PROGRAM_OPTIONS", form, "options that shape the lines");
        putPseudoTag(sink, "PROGRAM_VERSION", RIVOR_VERSION, "");
    } else if (Option.unsorted && namedFile) {
        putPseudoTag(sink, "FILE_SORTED", sorted, "0=unsorted, 1=sorted");
        putPseudoTag(sink, "PROGRAM_OPTIONS", form, "options that shape the lines");
    }
}
