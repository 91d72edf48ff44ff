// src/parse/parse.cpp: the statement loop.  After every token the type of
// the token, the two before it and the statement record decide whether a
// name has just been declared, and as what.
#include "parse/parse.h"

#include "parse/parse_int.h"

#include "input/input.h"
#include "output/output.h"

static int defaultScopeOf(const ScanInfo *scan)
{
    return scan->file.isHeader ? SCOPE_GLOBAL : SCOPE_STATIC;
}

static LineReader readSourceLine;
static int readSourceLine(const void *source, long location, char *buf, int size)
{
    return fileReadLine((const ScanInfo *)source, location, buf, size);
}

static MacroHook macroFound;
static void macroFound(ScanInfo *scan, const TagToken *tag)
{
    const ParseTarget *target = (const ParseTarget *)scan->owner;
    makeTagEntry(target->sink, &target->origin, tag, target->defaultScope, TT_DEF);
}

int tagSourceFile(ScanInfo *scan, TagSink *sink, const char *name, int retryMode)
{
    if (!fileOpen(scan, name))
        return 1;
    cppReset(scan, retryMode);
    ParseTarget target = { sink, { name, readSourceLine, scan }, defaultScopeOf(scan),
                           locatorWantsRepeats() };
    scan->owner = &target;
    scan->macroFound = macroFound;
    int ok = createTags(scan, 0, DECL_NONE);
    scan->macroFound = NULL;
    scan->owner = NULL;
    fileClose(scan);
    return ok;
}

// A body whose variables are members, which get no tag: a struct, union
// or class body, and an extern "C" block.  At file level and in a
// namespace body variables are tagged.
static int holdsMembers(DeclarationType body)
{
    return body != DECL_NONE && body != DECL_NAMESPACE;
}

// The tag the token just read completes, or -1; *scope receives its scope.
// body is the DeclarationType that opened the level (DECL_NONE at file
// level).
static int decideTag(const ScanInfo *scan, const StatementInfo *st, DeclarationType body,
                     int defaultScope, int *scope)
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
            return -1;
        }
        if (st->prevToken == TOKEN_ARGS && st->gotName) {
            *scope = st->storage == STORAGE_STATIC ? SCOPE_STATIC : SCOPE_GLOBAL;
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
        if (holdsMembers(body))
            return -1;  // members are no variables
        if (st->declaration == DECL_NAMESPACE || st->declaration == DECL_USING)
            return -1;  // "namespace x = y;", "using x::y;"

        if (st->declaration != DECL_NONE && st->prev2Token == TOKEN_KEYWORD)
            return -1;  // "struct node;" only mentions the tag
        if (st->storage == STORAGE_EXTERN)
            return -1;
        *scope = st->storage;  // STORAGE_NONE or STORAGE_STATIC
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
        if (st->storage == STORAGE_NONE || st->storage == STORAGE_EXTERN) {
            *scope = SCOPE_GLOBAL;
            return TT_PROTO;
        }
    }
    return -1;
}

int createTags(ScanInfo *scan, int level, DeclarationType body)
{
    const ParseTarget *target = (const ParseTarget *)scan->owner;
    StatementInfo st;
    initStatement(&st);

    for (;;) {
        if (!nextToken(scan, &st, level))
            return 0;
        if (st.token == TOKEN_END)
            return 1;

        int scope = SCOPE_GLOBAL;
        int type = decideTag(scan, &st, body, target->defaultScope, &scope);
        // A keyword after a name lands in the current slot, as in
        // "n int();": it is no name and has no position of its own.
        const TagToken *slot = &st.slot[st.slotIndex];
        if (type >= 0 && slot->name[0] != '\0' && !isKeyword(slot->name)) {
            // Every declaration is noted, also those the filters drop: a
            // prototype's line often stands again at the definition.
            int repeated = target->noteLines && fileNoteLine(scan, slot->location, LINE_SIZE);
            makeTagEntry(target->sink, &target->origin, slot, scope, type, repeated);
        }

        if (st.token == TOKEN_SEMICOLON ||
            (st.token == TOKEN_BRACE_OPEN &&
             (st.prevToken == TOKEN_ARGS || st.declaration == DECL_EXTERN_BLOCK ||
              st.declaration == DECL_NAMESPACE))) {
            initStatement(&st);
            cppSetStatementPending(scan, 0);
        } else {
            cppSetStatementPending(scan, 1);
        }
        st.prev2Token = st.prevToken;
        st.prevToken = st.token;
    }
}
