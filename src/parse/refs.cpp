// src/parse/refs.cpp: the per-file procedure of --refs.  A file that holds
// none of the names is passed by at the cost of reading it; any other is
// scanned as a tag run scans it, its tags kept, and then searched for the
// names (occur.cpp).
#include "parse/parse.h"

#include "parse/refs_int.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "input/bytes.h"
#include "input/input.h"
#include "options/options.h"
#include "output/output.h"

static char *copyOrDie(const char *text, size_t length)
{
    char *copy = (char *)allocOrDie(length + 1);
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The names asked for, cut at their last "::".
static int prepareQueries(RefQuery *queries)
{
    int n = 0;
    for (unsigned i = 0; i < Option.refs.count; i++) {
        RefQuery *q = &queries[n++];
        const char *given = Option.refs.list[i];
        q->given = given;
        q->base = given;
        q->qualifier = NULL;
        q->qualifierLength = 0;
        // The last "::" outside an operator's symbol ("A::operator::" is none).
        const char *op = isOperatorName(given) ? given : NULL;
        for (const char *p = given; op == NULL && (p = strstr(p, "::")) != NULL; p += 2)
            if (isOperatorName(p + 2))
                op = p + 2;
        for (const char *p = given; (p = strstr(p, "::")) != NULL; p += 2) {
            if (op != NULL && p > op)
                break;
            q->base = p + 2;
        }
        if (q->base != given) {
            q->qualifier = given;
            q->qualifierLength = (size_t)(q->base - 2 - given);
        }
        q->baseLength = strlen(q->base);
        q->needle = q->base[0] == '~' ? q->base + 1 : q->base;
        q->needleLength = isOperatorName(q->needle) ? 8 : strlen(q->needle);
    }
    return n;
}

int holdsWord(const char *text, long length, const char *needle, size_t n)
{
    const char *end = text + length;
    for (const char *p = text; (p = (const char *)memmem(p, (size_t)(end - p), needle, n)) != NULL;
         p++) {
        if ((p == text || !isNameByte(p[-1])) && (p + n == end || !isNameByte(p[n])))
            return 1;
    }
    return 0;
}

// 1 when the text holds one of the names, also across a backslash-newline.
static int mayHold(const RefQuery *queries, int count, const char *text, long length)
{
    for (int i = 0; i < count; i++)
        if (holdsWord(text, length, queries[i].needle, queries[i].needleLength))
            return 1;
    // A name cut by a line splice: rare enough to be looked for only when
    // the file has a splice at all, which then costs one copy.
    int spliced = 0;
    for (const char *p = text; !spliced && (p = (const char *)memchr(p, '\\', (size_t)(text + length - p))) != NULL;
         p++)
        spliced = spliceLength(text, p - text, length) > 0;
    if (!spliced)
        return 0;
    char *joined = (char *)allocOrDie((size_t)length + 1);
    long o = 0;
    for (long i = 0; i < length; i++) {
        long n = spliceLength(text, i, length);
        if (n > 0) {
            i += n - 1;
            continue;
        }
        joined[o++] = text[i];
    }
    int found = 0;
    for (int i = 0; i < count && !found; i++)
        found = holdsWord(joined, o, queries[i].needle, queries[i].needleLength);
    free(joined);
    return found;
}

static int queryOfName(const RefFile *rf, const char *name)
{
    char normal[TAG_NAME_MAX + 64];
    if (isOperatorName(name) && normalizeRefName(name, strlen(name), normal, sizeof normal))
        name = normal;
    for (int i = 0; i < rf->queryCount; i++)
        if (strcmp(rf->queries[i].base, name) == 0)
            return i;
    return -1;
}

static TagHook noteTag;
static void noteTag(TagSink *sink, const TagOrigin *origin, const TagToken *token, int scope,
                    int type, const TagFields *fields)
{
    RefFile *rf = (RefFile *)sink->seenTarget;
    int query = queryOfName(rf, token->name);
    // With -X a destructor's tag is named "~A", without it "A": either way
    // its line is a def or decl of the name A.
    if (query < 0 && token->name[0] == '~')
        query = queryOfName(rf, token->name + 1);
    if (query < 0 && type != TT_FUNC)
        return;
    if (rf->tagCount == rf->tagMax) {
        rf->tagMax = rf->tagMax > 0 ? 2 * rf->tagMax : 64;
        rf->tags = (RefTag *)reallocOrDie(rf->tags, (size_t)rf->tagMax * sizeof *rf->tags);
    }
    RefTag *tag = &rf->tags[rf->tagCount++];
    tag->lineNumber = token->lineNumber;
    tag->location = token->location;
    tag->end = 0;
    tag->type = type;
    tag->scope = scope;
    tag->query = query;
    tag->name = copyOrDie(token->name, strlen(token->name));
    tag->function = NULL;
    tag->scopeName = NULL;
    tag->used = 0;
    const int scoped = fields != NULL && fields->scopeLength > 0;
    if (scoped)
        tag->scopeName = copyOrDie(fields->scopeName, fields->scopeLength);
    if (type == TT_FUNC) {
        // Its body has just been read: the reader stands past its '}'.
        tag->end = fileOffset((const ScanInfo *)origin->source);
        if (Option.extended && scoped) {
            size_t s = fields->scopeLength, n = strlen(token->name);
            tag->function = (char *)allocOrDie(s + n + 3);
            memcpy(tag->function, fields->scopeName, s);
            memcpy(tag->function + s, "::", 2);
            memcpy(tag->function + s + 2, token->name, n + 1);
        } else {
            tag->function = copyOrDie(token->name, strlen(token->name));
        }
    }
}

static void forgetTags(RefFile *rf)
{
    for (int i = 0; i < rf->tagCount; i++) {
        free(rf->tags[i].name);
        free(rf->tags[i].function);
        free(rf->tags[i].scopeName);
    }
    rf->tagCount = 0;
}

static LineReader readTextLine;
static int readTextLine(const void *source, long location, char *buf, int size)
{
    const RefFile *rf = (const RefFile *)source;
    int n = 0;
    if (location < 0 || location > rf->length)
        location = rf->length;
    while (n < size - 1 && location + n < rf->length) {
        char c = rf->text[location + n];
        buf[n++] = c;
        if (c == '\n')
            break;
    }
    buf[n] = '\0';
    return n;
}

static TagHook dropTag;
static void dropTag(TagSink *, const TagOrigin *, const TagToken *, int, int, const TagFields *)
{
}

int refsSourceFile(ScanInfo *scan, TagSink *sink, const char *name)
{
    const char *buffer = NULL;
    long length = 0;
    if (!fileReadWhole(scan, name, &buffer, &length) ||
        memchr(buffer, '\0', (size_t)(length < (long)BINARY_PROBE ? length : (long)BINARY_PROBE)) != NULL) {
        // The scan says why it cannot read the file, as a tag run does.
        TagSink quiet = TagSink();
        quiet.tagSeen = dropTag;
        tagSourceFile(scan, &quiet, name, NULL, 0);
        sinkFree(&quiet);
        return 1;
    }
    RefQuery *queries = (RefQuery *)allocOrDie((Option.refs.count + 1) * sizeof *queries);
    int queryCount = prepareQueries(queries);
    if (!mayHold(queries, queryCount, buffer, length)) {
        scan->filesOpened++;  // read, and holds nothing asked for
        free(queries);
        return 1;
    }

    RefFile rf = RefFile();
    rf.queries = queries;
    rf.queryCount = queryCount;
    TagSink tags = TagSink();
    tags.tagSeen = noteTag;
    tags.seenTarget = &rf;
    for (int retryMode = 0;; retryMode = 1) {
        forgetTags(&rf);
        rf.retried = retryMode;
        int ok = tagSourceFile(scan, &tags, name, NULL, retryMode);
        if (ok || retryMode || scan->file.readError != 0)
            break;
    }
    sinkFree(&tags);
    if (scan->file.readError == 0) {
        rf.text = buffer;
        rf.length = length;
        rf.sink = sink;
        TagOrigin origin = { name, readTextLine, &rf, NULL };
        rf.origin = &origin;
        findOccurrences(&rf);
    }
    forgetTags(&rf);
    free(rf.tags);
    free(queries);
    return 1;
}
