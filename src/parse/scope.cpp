// src/parse/scope.cpp: where the analysis is.  The named bodies around the
// statement being read give each tag its scope, qualified by the scopes
// around them, and the access in force in a class body.
#include "parse/parse_int.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "input/input.h"
#include "options/options.h"
#include "output/output.h"

ScopeStack *scopeCreate(const char *fileName, int isHeader)
{
    ScopeStack *where = (ScopeStack *)allocOrDie(sizeof *where);
    where->depth = 0;
    where->cplusplus = isCxxExtension(fileName);
    where->localTypes = !isHeader;
    where->pendingKind = SK_NONE;
    where->pendingLevel = -1;
    where->pendingTags = NULL;
    where->pendingCount = 0;
    where->pendingMax = 0;
    where->name[0] = '\0';
    ScopeLevel *outermost = &where->levels[0];
    outermost->kind = SK_NONE;
    outermost->nameStart = 0;
    outermost->nameEnd = 0;
    outermost->access = ACCESS_NONE;
    outermost->body = DECL_NONE;
    outermost->record = 0;
    outermost->pending = 0;
    outermost->scopedEnum = 0;
    outermost->fileLocal = 0;
    outermost->nested = 0;
    memset(where->knownKind, SK_NONE, sizeof where->knownKind);
    where->knownCount = 0;
    return where;
}

void scopeFree(ScopeStack *where)
{
    if (where == NULL)
        return;
    for (int i = 0; i < where->pendingCount; i++)
        free(where->pendingTags[i].signature);
    free(where->pendingTags);
    free(where);
}

ScopeKind kindOfBody(DeclarationType body)
{
    switch (body) {
    case DECL_CLASS: return SK_CLASS;
    case DECL_ENUM: return SK_ENUM;
    case DECL_STRUCT: return SK_STRUCT;
    case DECL_UNION: return SK_UNION;
    case DECL_NAMESPACE: return SK_NAMESPACE;
    case DECL_NONE:
    case DECL_EXTERN_BLOCK:
    case DECL_USING: break;
    }
    return SK_NONE;
}

int isQualifiedName(const StatementInfo *st)
{
    return st->qualifierLength > 0 && st->qualifiedSlot == st->slotIndex &&
           strcmp(st->slot[st->slotIndex].name, st->qualified + st->qualifierLength + 2) == 0;
}

// The name of a new level inside at: in C++ at's name, "::" and n bytes
// of s; in C, where a nested struct is no scope of its own, those bytes
// alone.  0 when it does not fit.
static int nameInside(ScopeStack *where, const ScopeLevel *at, const char *s, size_t n,
                      ScopeLevel *next)
{
    int qualify = where->cplusplus && at->nameEnd > at->nameStart;
    size_t sep = qualify ? 2 : 0;
    if ((size_t)at->nameEnd + sep + n > SCOPE_NAME_MAX)
        return 0;
    char *p = where->name + at->nameEnd;
    if (qualify) {
        *p++ = ':';
        *p++ = ':';
    }
    memcpy(p, s, n);
    p[n] = '\0';
    next->nameStart = qualify ? at->nameStart : at->nameEnd;
    next->nested = qualify || memchr(s, ':', n) != NULL;
    next->nameEnd = at->nameEnd + (int)(sep + n);
    return 1;
}

static unsigned hashName(const char *s, size_t n)
{
    unsigned h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ (unsigned char)s[i]) * 16777619u;
    return h;
}

// Remember the level's name as a scope of its kind.
static void noteKnownScope(ScopeStack *where, const ScopeLevel *level)
{
    if (where->knownCount >= KNOWN_SCOPES / 2)
        return;
    unsigned h = hashName(where->name + level->nameStart,
                          (size_t)(level->nameEnd - level->nameStart));
    for (unsigned i = h;; i++) {
        unsigned slot = i & (KNOWN_SCOPES - 1);
        if (where->knownKind[slot] == SK_NONE) {
            where->known[slot] = h;
            where->knownKind[slot] = (unsigned char)level->kind;
            where->knownLocal[slot] = (unsigned char)level->fileLocal;
            where->knownCount++;
            return;
        }
        if (where->known[slot] == h)
            return;
    }
}

ScopeKind knownScopeKind(const ScopeStack *where, const char *name, size_t n, int *local)
{
    unsigned h = hashName(name, n);
    for (unsigned i = h;; i++) {
        unsigned slot = i & (KNOWN_SCOPES - 1);
        if (where->knownKind[slot] == SK_NONE)
            return SK_NONE;
        if (where->known[slot] == h) {
            if (local != NULL)
                *local = where->knownLocal[slot];
            return (ScopeKind)where->knownKind[slot];
        }
    }
}

void scopeEnter(ScopeStack *where, const StatementInfo *st, int named, int level)
{
    const DeclarationType body = st->declaration;
    // An enum body holds no other: one that a statement opened before is
    // left for the next one, so that a statement opens at most one level
    // more than bodies nest.
    if (where->levels[where->depth].body == DECL_ENUM)
        where->depth--;
    const ScopeLevel *parent = &where->levels[where->depth];
    ScopeLevel *next = &where->levels[++where->depth];
    *next = *parent;
    next->body = body;
    next->scopedEnum = body == DECL_ENUM && st->scopedEnum;
    next->record = body == DECL_CLASS || body == DECL_STRUCT || body == DECL_UNION;
    next->access = body == DECL_CLASS ? ACCESS_PRIVATE
                   : next->record     ? ACCESS_PUBLIC
                                      : ACCESS_NONE;
    if (body == DECL_CLASS || body == DECL_NAMESPACE)
        where->cplusplus = 1;
    // A type defined in a source file is file-local, and so is all it
    // holds; an unnamed namespace makes all it holds file-local.
    if ((body == DECL_NAMESPACE && !named) || (body != DECL_NAMESPACE &&
                                               body != DECL_EXTERN_BLOCK && where->localTypes))
        next->fileLocal = 1;
    if (body == DECL_EXTERN_BLOCK || (body == DECL_NAMESPACE && !named))
        return;  // nothing named: what it holds is held by the scope around it

    if (named) {
        // "struct A::B {" opens B of A.
        const char *name = isQualifiedName(st) ? st->qualified : st->slot[st->slotIndex].name;
        next->pending = 0;
        if (isScopeName(name) && nameInside(where, parent, name, strlen(name), next)) {
            next->kind = kindOfBody(body);
            noteKnownScope(where, next);
        } else {
            next->kind = SK_NONE;
        }
        return;
    }
    // An unnamed struct, union or enum inside a class, struct or union: its
    // names are used as the outer one's, and so it is their scope.  The
    // members of an anonymous union have the access it has in the class.
    if (parent->record) {
        if (next->record)
            next->access = parent->access;
        return;
    }
    // Elsewhere a typedef may name it after its body: "typedef struct {
    // int a; } foo_t;".  One such body waits at a time.
    next->kind = SK_NONE;
    if (where->pendingLevel < 0) {
        where->pendingKind = kindOfBody(body);
        where->around = *parent;
        where->pendingLevel = level;
        next->pending = 1;
    }
}

void scopeSetAccess(ScopeStack *where, TagAccess access)
{
    ScopeLevel *top = &where->levels[where->depth];
    if (top->record) {
        top->access = access;
        where->cplusplus = 1;
    }
}

void scopeFill(const ScopeStack *where, int depth, TagFields *fields)
{
    const ScopeLevel *at = &where->levels[depth];
    fields->scopeKind = at->kind;
    fields->scopeName = where->name + at->nameStart;
    fields->scopeLength = (size_t)(at->nameEnd - at->nameStart);
    fields->access = at->record && where->cplusplus ? at->access : ACCESS_NONE;
    fields->nestedScope = at->nested;
    // C++ names the values of an unscoped enum through the scope around it
    // as well: "TestPartResult::kSuccess".
    fields->outerLength = 0;
    if (at->body == DECL_ENUM && at->kind == SK_ENUM && !at->scopedEnum && where->cplusplus) {
        for (size_t i = fields->scopeLength; i >= 2; i--)
            if (fields->scopeName[i - 1] == ':' && fields->scopeName[i - 2] == ':') {
                fields->outerLength = i - 2;
                break;
            }
    }
}
