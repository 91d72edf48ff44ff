// src/parse/parse.cpp: the statement loop.  After every token the type of
// the token, the two before it and the statement record decide whether a
// name has just been declared, and as what.
#include "parse/parse.h"

#include "parse/parse_int.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "input/input.h"
#include "output/output.h"

static_assert((int)NOTED_LINE_SIZE == (int)LINE_SIZE, "the lines of comments are noted as those of tags");

static TagScope defaultScopeOf(const ScanInfo *scan)
{
    return scan->file.isHeader ? SCOPE_GLOBAL : SCOPE_STATIC;
}

static LineReader readSourceLine;
static int readSourceLine(const void *source, long location, char *buf, int size)
{
    return fileReadLine((const ScanInfo *)source, location, buf, size);
}

static ReturnTest sourceKeepsReturns;
static int sourceKeepsReturns(const void *source)
{
    return fileHasLoneLineFeed((const ScanInfo *)source);
}

static MacroHook macroFound;
static void macroFound(ScanInfo *scan, const TagToken *tag)
{
    const ParseTarget *target = (const ParseTarget *)scan->owner;
    makeTagEntry(target->sink, &target->origin, tag, target->defaultScope, TT_DEF);
}

int tagSourceFile(ScanInfo *scan, TagSink *sink, const char *name, const char *tagName,
                  int retryMode)
{
    if (!fileOpen(scan, name))
        return 1;
    if (tagName != NULL)
        name = tagName;
    cppReset(scan, retryMode);
    ParseTarget target = { sink, { name, readSourceLine, scan, sourceKeepsReturns }, defaultScopeOf(scan),
                           locatorWantsRepeats(), NULL };
    if (scopesWanted())
        target.where = scopeCreate(name, scan->file.isHeader);
    scan->owner = &target;
    scan->macroFound = macroFound;
    scan->noteHiddenLines = target.noteLines;
    int ok = createTags(scan, 0, DECL_NONE);
    scan->macroFound = NULL;
    scan->noteHiddenLines = 0;
    scan->owner = NULL;
    scopeFree(target.where);
    fileClose(scan);
    return ok;
}

// The longest parameter list read for a signature, and the longest
// signature written; longer ones are left out.
enum { SIGNATURE_READ_MAX = 4096, SIGNATURE_MAX = 2048 };

static int isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The parameter list text[0..n) as it is written, into out: comments,
// line splices and directive lines dropped, every run of white space one
// blank, literals as they stand.  0 when it does not fit.
static int squeezeSignature(const char *text, int n, char *out, int size)
{
    int o = 0, blank = 0, lineStart = 0;
    for (int i = 0; i < n;) {
        char c = text[i];
        if (c == '\\' && i + 1 < n && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            i += 2;
            if (i < n && text[i - 1] == '\r' && text[i] == '\n')
                i++;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const char *end = (const char *)memmem(text + i + 2, (size_t)(n - i - 2), "*/", 2);
            i = end != NULL ? (int)(end - text) + 2 : n;
            blank = 1;
            continue;
        }
        if ((c == '/' && i + 1 < n && text[i + 1] == '/') || (c == '#' && lineStart)) {
            while (i < n && text[i] != '\n')
                i += text[i] == '\\' && i + 1 < n ? 2 : 1;
            blank = 1;
            continue;
        }
        if (isSpace(c)) {
            if (c == '\n')
                lineStart = 1;
            blank = 1;
            i++;
            continue;
        }
        // A literal goes whole, so that "//" or "/*" in it is no comment.
        int end = i + 1;
        if (c == '"' || c == '\'') {
            while (end < n && text[end] != c && text[end] != '\n')
                end += text[end] == '\\' && end + 1 < n ? 2 : 1;
            if (end < n && text[end] == c)
                end++;
        }
        if (o + (blank && o > 0) + (end - i) >= size)
            return 0;
        if (blank && o > 0)
            out[o++] = ' ';
        memcpy(out + o, text + i, (size_t)(end - i));
        o += end - i;
        i = end;
        blank = 0;
        lineStart = 0;
    }
    out[o] = '\0';
    return 1;
}

// The signature of the function whose parameter list the statement read
// last, into out (SIGNATURE_MAX bytes); 0 when there is none to give.
static int readSignature(const ScanInfo *scan, const StatementInfo *st, char *out)
{
    long n = st->argsEnd - st->argsStart;
    if (st->argsEnd == 0 || n < 2 || n > SIGNATURE_READ_MAX)
        return 0;
    char text[SIGNATURE_READ_MAX];
    int got = fileReadRange(scan, st->argsStart, st->argsEnd, text, (int)sizeof text);
    // The offsets come from the reader's position, which a pushed-back
    // character can leave one off: the text must be the group.
    if (got != n || text[0] != '(' || text[n - 1] != ')')
        return 0;
    return squeezeSignature(text, (int)n, out, SIGNATURE_MAX);
}

// Put the tag, with the scope of the level at depth, into the pending tags of
// an unnamed body, or into the sink.
static void addPendingTag(ScopeStack *where, const TagToken *token, TagScope scope,
                          TagType type, int repeated, const TagFields *fields)
{
    if (where->pendingCount == where->pendingMax) {
        int max = where->pendingMax > 0 ? 2 * where->pendingMax : 16;
        where->pendingTags =
            (PendingTag *)reallocOrDie(where->pendingTags, (size_t)max * sizeof *where->pendingTags);
        where->pendingMax = max;
    }
    PendingTag *h = &where->pendingTags[where->pendingCount++];
    h->token = *token;
    h->type = type;
    h->tagKind = fields->tagKind;
    h->scope = scope;
    h->repeated = repeated;
    h->access = fields->access;
    h->signature = fields->signature != NULL ? strdup(fields->signature) : NULL;
    if (fields->signature != NULL && h->signature == NULL)
        dieOutOfMemory();
}

// The unnamed body whose tags wait gets its name, or none when name
// is null: the pending tags are written.  Without a name an enum's values
// have the scope around it, the members of a struct or union none.
static void releasePending(const ParseTarget *target, const char *name)
{
    ScopeStack *where = target->where;
    const ScopeLevel *around = &where->around;
    where->pendingLevel = -1;
    char scopeName[SCOPE_NAME_MAX + TAG_NAME_MAX + 3];
    size_t length = 0;
    ScopeKind kind = SK_NONE;
    if (name != NULL) {
        kind = where->pendingKind;
        if (where->cplusplus && around->nameEnd > around->nameStart) {
            length = (size_t)(around->nameEnd - around->nameStart);
            memcpy(scopeName, where->name + around->nameStart, length);
            scopeName[length++] = ':';
            scopeName[length++] = ':';
        }
        size_t n = strlen(name);
        memcpy(scopeName + length, name, n + 1);
        length += n;
    } else if (where->pendingKind == SK_ENUM) {
        kind = around->kind;
        length = (size_t)(around->nameEnd - around->nameStart);
        memcpy(scopeName, where->name + around->nameStart, length);
    }
    // "typedef enum { A } E;" in C++ names A as E::A and through the scope
    // around.
    size_t outer = 0;
    if (name != NULL && where->pendingKind == SK_ENUM && where->cplusplus &&
        around->nameEnd > around->nameStart)
        outer = (size_t)(around->nameEnd - around->nameStart);
    for (int i = 0; i < where->pendingCount; i++) {
        PendingTag *h = &where->pendingTags[i];
        TagFields fields = { h->tagKind, kind,          scopeName,   length,
                             h->access,  h->signature, h->type == TT_ENUM ? outer : 0,
                             NAMING_PLAIN, memchr(scopeName, ':', length) != NULL };
        makeScopedTagEntry(target->sink, &target->origin, &h->token, h->scope, h->type,
                           h->repeated, &fields);
        free(h->signature);
    }
    where->pendingCount = 0;
}

// The kind of the scope a qualified name names, its qualified name the
// length bytes at name of which the first outer are the scopes around the
// definition: what the file opened under that name, or, in C++ lookup,
// under the name without them; else fallback.
static ScopeKind qualifierKind(const ScopeStack *where, const char *name, size_t length,
                               size_t outer, ScopeKind fallback, int *local)
{
    *local = 0;
    ScopeKind kind = knownScopeKind(where, name, length, local);
    if (kind == SK_NONE && outer > 0)
        kind = knownScopeKind(where, name + outer + 2, length - outer - 2, local);
    return kind != SK_NONE ? kind : fallback;
}

// How much of the scope name around a definition (n bytes at around)
// stays before its qualifier: all of it, unless the qualifier's first name
// is one of the scopes around, which it then names ("std::X::f" inside
// namespace std is std::X::f).
static size_t aroundQualifier(const char *around, size_t n, const char *qualifier)
{
    const char *sep = strstr(qualifier, "::");
    size_t first = sep != NULL ? (size_t)(sep - qualifier) : strlen(qualifier);
    // The scopes around, innermost first.
    for (size_t end = n; end > 0;) {
        size_t start = end;
        while (start > 0 && !(start >= 2 && around[start - 1] == ':' && around[start - 2] == ':'))
            start--;
        if (end - start == first && memcmp(around + start, qualifier, first) == 0)
            return start >= 2 ? start - 2 : 0;
        end = start >= 2 ? start - 2 : 0;
    }
    return n;
}

// A function named like the class, struct or union it is in is a
// constructor, or with a '~' its destructor, and named so.
static void makeNamedTag(const ParseTarget *target, const StatementInfo *st,
                         const TagToken *slot, TagScope scope, TagType type, int repeated,
                         TagFields *fields)
{
    if (type != TT_FUNC && type != TT_PROTO) {
        makeScopedTagEntry(target->sink, &target->origin, slot, scope, type, repeated, fields);
        return;
    }
    size_t n = strlen(slot->name);
    const char *inner = fields->scopeName + fields->scopeLength - n;
    if (fields->scopeLength >= n &&
        (fields->scopeKind == SK_CLASS || fields->scopeKind == SK_STRUCT ||
         fields->scopeKind == SK_UNION) &&
        memcmp(inner, slot->name, n) == 0 &&
        (inner == fields->scopeName || (inner[-1] == ':' && inner - 1 > fields->scopeName &&
                                        inner[-2] == ':'))) {
        if (!st->tilde) {
            fields->naming = NAMING_CONSTRUCTOR;
        } else if ((Option.extended || Option.refs.count > 0) && n < TAG_NAME_MAX) {
            // --refs tells the destructor's lines from the class's by
            // this name, with -X or without it.
            TagToken named = *slot;
            named.name[0] = '~';
            memcpy(named.name + 1, slot->name, n + 1);
            fields->naming = NAMING_DESTRUCTOR;
            makeScopedTagEntry(target->sink, &target->origin, &named, scope, type, repeated,
                               fields);
            return;
        }
    }
    makeScopedTagEntry(target->sink, &target->origin, slot, scope, type, repeated, fields);
}

// The tag with what -X and -i+q say of it: its scope, the level at depth
// or the one its name states, its access and its signature.
static void makeScopedTag(const ScanInfo *scan, const ParseTarget *target,
                          const StatementInfo *st, const TagToken *slot, TagScope scope, TagType type,
                          int repeated, int depth)
{
    ScopeStack *where = target->where;
    TagFields fields = TagFields();
    fields.tagKind = kindOfBody(st->declaration);
    scopeFill(where, depth, &fields);
    if (where->levels[depth].fileLocal)
        scope = SCOPE_STATIC;

    char signature[SIGNATURE_MAX];
    if ((type == TT_FUNC || type == TT_PROTO) && Option.extended &&
        readSignature(scan, st, signature))
        fields.signature = signature;

    if (!isQualifiedName(st)) {
        if (where->levels[depth].pending)
            addPendingTag(where, slot, scope, type, repeated, &fields);
        else
            makeNamedTag(target, st, slot, scope, type, repeated, &fields);
        return;
    }
    // "void Table::put() {" is of the scope it names, inside the ones
    // around the definition; a class unless the file opened it as
    // something else.  "namespace a::b {" names a and b, each in the one
    // before it, the first in the scope around: it defines them there and
    // looks up nothing, so "namespace ns { namespace ns::b {" opens ns::ns.
    char scopeName[SCOPE_NAME_MAX + QUALIFIER_MAX + 3];
    size_t length = type == TT_NAMESPACE
                        ? fields.scopeLength
                        : aroundQualifier(fields.scopeName, fields.scopeLength, st->qualified);
    const size_t outer = length;
    memcpy(scopeName, fields.scopeName, length);
    const char *q = st->qualified;
    const char *end = st->qualified + st->qualifierLength;
    fields.scopeName = scopeName;
    fields.access = ACCESS_NONE;
    int local = 0;
    for (int index = 0; q < end; index++) {
        const char *sep = strstr(q, "::");
        if (sep == NULL || sep > end)
            sep = end;
        size_t n = (size_t)(sep - q);
        if (type == TT_NAMESPACE && n <= TAG_NAME_MAX) {
            // Each on the line where it stands: "namespace a\n::b {".
            TagToken outerName = *slot;
            outerName.location = st->qualifierLine[index].location;
            outerName.lineNumber = st->qualifierLine[index].lineNumber;
            memcpy(outerName.name, q, n);
            outerName.name[n] = '\0';
            fields.scopeLength = length;
            makeScopedTagEntry(target->sink, &target->origin, &outerName, scope, type, repeated,
                               &fields);
        }
        if (length > 0) {
            scopeName[length++] = ':';
            scopeName[length++] = ':';
        }
        memcpy(scopeName + length, q, n);
        length += n;
        fields.scopeKind = qualifierKind(where, scopeName, length, outer,
                                         type == TT_NAMESPACE ? SK_NAMESPACE : SK_CLASS, &local);
        q = sep + 2;
    }
    fields.scopeLength = length;
    fields.nestedScope = memchr(scopeName, ':', length) != NULL;
    // "void Local::f() {" of a class this file keeps to itself.
    if (local && type != TT_NAMESPACE)
        scope = SCOPE_STATIC;
    makeNamedTag(target, st, slot, scope, type, repeated, &fields);
}

// A body whose variables are no variables: a struct, union or class body,
// where they are members, and an extern "C" block.  At file level and in
// a namespace body variables are tagged.
static int holdsMembers(DeclarationType body)
{
    return body != DECL_NONE && body != DECL_NAMESPACE;
}

static int isRecordBody(DeclarationType body)
{
    return body == DECL_CLASS || body == DECL_STRUCT || body == DECL_UNION;
}

// The storage class of a function the statement declares.  In a class
// body "static" makes a static member, which is no more file-local than
// the class, and "private:" is an access label; the tags without scopes
// stay as they always were.
static StorageClass functionStorage(const ScanInfo *scan, const StatementInfo *st,
                                    DeclarationType body)
{
    if (st->storage == STORAGE_STATIC && isRecordBody(body) && whereOf(scan) != NULL)
        return STORAGE_NONE;
    return st->storage;
}

// The tag the token just read completes, or -1; *scope receives its scope.
// body is the DeclarationType that opened the level (DECL_NONE at file
// level).
static int decideTag(const ScanInfo *scan, const StatementInfo *st, DeclarationType body,
                     TagScope defaultScope, TagScope *scope)
{
    // A declarator: a name, or a "(*name)" whose parameter list followed.
    const int declarator = st->prevToken == TOKEN_NAME || (st->funcPointer && st->gotName);

    switch (st->token) {
    case TOKEN_BRACE_OPEN:
        if (st->prevToken == TOKEN_NAME) {
            if (st->declaration == DECL_CLASS || st->declaration == DECL_ENUM ||
                st->declaration == DECL_STRUCT || st->declaration == DECL_UNION) {
                *scope = defaultScope;
                return TT_TAG;
            }
            if (st->declaration == DECL_NAMESPACE && Option.include.namespaces) {
                *scope = defaultScope;
                return TT_NAMESPACE;
            }
            if (st->declaration == DECL_NONE && st->storage != STORAGE_TYPEDEF &&
                isRecordBody(body) && Option.include.members) {
                // "int x{5};": a member with a braced initializer.
                *scope = defaultScope;
                return TT_MEMBER;
            }
            return -1;
        }
        if (st->prevToken == TOKEN_ARGS && st->gotName) {
            const StorageClass storage = functionStorage(scan, st, body);
            *scope = storage == STORAGE_STATIC ? SCOPE_STATIC : SCOPE_GLOBAL;
            return TT_FUNC;
        }
        return -1;
    case TOKEN_COMMA:
        if (!st->inEnumBody)
            break;
        [[fallthrough]];
    case TOKEN_ENUM_END:
        if (st->prevToken == TOKEN_NAME) {
            *scope = defaultScope;
            return TT_ENUM;
        }
        return -1;
    case TOKEN_SEMICOLON:
        break;
    default:
        return -1;
    }

    // The end of a declarator: ';' or ',' outside an enum body.
    if (declarator) {
        if (st->storage == STORAGE_TYPEDEF) {
            *scope = defaultScope;
            return TT_TYPE;
        }
        if (holdsMembers(body) && !(isRecordBody(body) && Option.include.members))
            return -1;  // members are no variables
        if (st->declaration == DECL_NAMESPACE || st->declaration == DECL_USING)
            return -1;  // "namespace x = y;", "using x::y;"

        if (st->declaration != DECL_NONE && st->prev2Token == TOKEN_KEYWORD)
            return -1;  // "struct node;" only mentions the tag
        if (holdsMembers(body)) {
            // A member needs a type before it: a lone name is a macro
            // standing as a declaration ("Q_OBJECT;"), and "friend class
            // ns::X;" only mentions a type.
            if ((st->prevToken == TOKEN_NAME && st->prev2Token == TOKEN_SEMICOLON) ||
                (st->declaration != DECL_NONE && isQualifiedName(st)))
                return -1;
            // A member, static or not, has the scope of the type it is in.
            *scope = defaultScope;
            return TT_MEMBER;
        }
        if (st->storage == STORAGE_EXTERN) {
            // Declares only; the occurrence search wants to know it.
            if (Option.refs.count == 0)
                return -1;
            *scope = SCOPE_EXTERN;
            return TT_VAR;
        }
        *scope = st->storage == STORAGE_STATIC ? SCOPE_STATIC : SCOPE_GLOBAL;
        return TT_VAR;
    }
    if (st->prevToken == TOKEN_ARGS) {
        if (st->storage == STORAGE_TYPEDEF) {
            // "typedef int fn(int);" names a function type.
            *scope = defaultScope;
            return TT_TYPE;
        }
        if (!scan->file.isHeader) {
            *scope = SCOPE_STATIC;
            return TT_PROTO;
        }
        StorageClass storage = functionStorage(scan, st, body);
        if (storage == STORAGE_NONE || storage == STORAGE_EXTERN) {
            *scope = SCOPE_GLOBAL;
            return TT_PROTO;
        }
    }
    return -1;
}

static int isStaticAssertion(const char *name)
{
    return strcmp(name, "static_assert") == 0 || strcmp(name, "_Static_assert") == 0;
}

// The end of a statement or of a level: an enum's level is left, and an
// unnamed body that no typedef named has no name.
static void endStatement(const ParseTarget *target, int level, int base)
{
    ScopeStack *where = target->where;
    where->depth = base;
    if (where->pendingLevel == level)
        releasePending(target, NULL);
}

int createTags(ScanInfo *scan, int level, DeclarationType body)
{
    const ParseTarget *target = (const ParseTarget *)scan->owner;
    ScopeStack *where = target->where;
    const int base = where != NULL ? where->depth : 0;
    StatementInfo st;
    initStatement(&st);

    for (;;) {
        if (!nextToken(scan, &st, level)) {
            if (where != NULL)
                endStatement(target, level, base);
            return 0;
        }
        if (st.token == TOKEN_END) {
            if (where != NULL)
                endStatement(target, level, base);
            return 1;
        }

        TagScope scope = SCOPE_GLOBAL;
        int type = decideTag(scan, &st, body, target->defaultScope, &scope);
        // A keyword after a name lands in the current slot, as in
        // "n int();": it is no name and has no position of its own.
        const TagToken *slot = &st.slot[st.slotIndex];
        if (type >= 0 && slot->name[0] != '\0' &&
            (!isKeyword(slot->name) || (type == TT_MEMBER && strcmp(slot->name, "class") == 0))) {
            // Every declaration is noted, also those the filters drop: a
            // prototype's line often stands again at the definition.
            int repeated = target->noteLines && fileNoteLine(scan, slot->location, LINE_SIZE);
            if (where == NULL) {
                makeTagEntry(target->sink, &target->origin, slot, scope, (TagType)type, repeated);
            } else if (type == TT_PROTO && isStaticAssertion(slot->name)) {
                // A declaration of C++ and C11 that declares nothing.
            } else {
                // "typedef struct { ... } foo_t;" names the body before it;
                // an operator's name names no scope.
                if (type == TT_TYPE && where->pendingLevel == level)
                    releasePending(target, isScopeName(slot->name) ? slot->name : NULL);
                // An enum's level, begun at its '{', lasts to the end of
                // the statement; only its values are in it.
                makeScopedTag(scan, target, &st, slot, scope, (TagType)type, repeated,
                              type == TT_ENUM ? where->depth : base);
            }
        } else if ((st.token == TOKEN_SEMICOLON || st.token == TOKEN_COMMA) &&
                   (st.prevToken == TOKEN_NAME || st.prevToken == TOKEN_ARGS) && type < 0 &&
                   target->noteLines &&
                   !isRecordBody(body) && slot->name[0] != '\0') {
            // A declaration that makes no tag ("static inline int f(int);"
            // in a header, "extern int v;") is noted all the same: its line
            // often stands again at the definition, which a pattern would
            // not reach.
            fileNoteLine(scan, slot->location, LINE_SIZE);
        }

        // A qualifier names the declarator it stands in, not the next
        // one: "A::x, y".
        if (st.token == TOKEN_COMMA)
            st.qualifierLength = 0;
        if (st.token == TOKEN_SEMICOLON ||
            (st.token == TOKEN_BRACE_OPEN &&
             (st.prevToken == TOKEN_ARGS || st.declaration == DECL_EXTERN_BLOCK ||
              st.declaration == DECL_NAMESPACE))) {
            if (where != NULL)
                endStatement(target, level, base);
            initStatement(&st);
            cppSetStatementPending(scan, 0);
        } else {
            cppSetStatementPending(scan, 1);
        }
        st.prev3Token = st.prev2Token;
        st.prev2Token = st.prevToken;
        st.prevToken = st.token;
    }
}
