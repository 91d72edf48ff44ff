// src/output/refline.cpp: the line of one occurrence of a name, in the
// form editors read from grep ("FILE:LINE:COLUMN: text"), or, with -x, in
// the columns of the cross-reference listing.
#include "output/output.h"

#include <stdio.h>
#include <string.h>

#include "options/options.h"

// ORDER RefRole: one name per ROLE_ value.
const char *const RefRoleNames[REF_ROLE_COUNT] = { "def", "decl", "call", "member", "use", "local" };
static_assert(sizeof RefRoleNames / sizeof RefRoleNames[0] == ROLE_LOCAL + 1,
              "RefRoleNames out of step");

static int isIndent(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The source text of the line as the grep form shows it: without its
// indentation and its line end (and a carriage return before it); the
// rest as it stands, so that it reads as the line does in the editor.
static size_t plainText(const char *text, char *out)
{
    const char *p = text;
    while (isIndent(*p))
        p++;
    size_t n = strcspn(p, "\n");
    if (n > 0 && p[n - 1] == '\r')
        n--;
    memcpy(out, p, n);
    return n;
}

void writeRefLine(TagSink *sink, const TagOrigin *origin, const RefOccurrence *ref)
{
    char line[LINE_SIZE];
    int got = origin->readLine(origin->source, ref->location, line, (int)sizeof line);
    line[got > 0 ? got : 0] = '\0';
    const char *role = RefRoleNames[ref->role];
    const char *function = ref->function != NULL ? ref->function : "";
    size_t room = strlen(origin->fileName) + strlen(ref->name) + strlen(function) + 96 + LINE_SIZE;
    char *start = sinkReserve(sink, room);
    int n;
    size_t length;
    if (Option.xref) {
        n = snprintf(start, room, "%-20s %-6s %4ld  %-14s %-20s ", ref->name, role,
                     ref->lineNumber, origin->fileName, ref->function != NULL ? function : "-");
        length = putXrefText(start, n > 0 ? n : 0, line);
    } else {
        if (ref->function != NULL)
            n = snprintf(start, room, "%s:%ld:%ld: %s in %s: ", origin->fileName,
                         ref->lineNumber, ref->column, role, function);
        else
            n = snprintf(start, room, "%s:%ld:%ld: %s: ", origin->fileName, ref->lineNumber,
                         ref->column, role);
        if (n < 0)
            n = 0;
        length = (size_t)n + plainText(line, start + n);
        start[length++] = '\n';
    }
    sink->length += length;
    sink->numTags++;
}
