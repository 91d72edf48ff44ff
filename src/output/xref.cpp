// src/output/xref.cpp: the cross-reference line writer of -x.  One line
// per tag for people to read: name, type, line number and file in columns,
// then the source line with its white space squeezed.
#include "output/output.h"

#include <stdio.h>
#include <string.h>

// Blank, tab, carriage return, vertical tab and form feed; the line feed
// ends the text and is never part of a run.
static int isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Squeeze text into out: indentation dropped, every run of white space one
// blank, a carriage return before the line feed dropped.  Returns the
// length written; out needs room for strlen(text) characters.
static size_t squeezeXrefText(const char *text, char *out)
{
    char *o = out;
    const char *p = text;
    while (isBlank(*p))
        p++;
    while (*p != '\0' && *p != '\n') {
        if (*p == '\r' && p[1] == '\n')
            break;
        if (isBlank(*p)) {
            *o++ = ' ';
            while (isBlank(*p))
                p++;
            continue;
        }
        *o++ = *p++;
    }
    return (size_t)(o - out);
}

void writeXrefEntry(TagSink *sink, const TagOrigin *origin, const TagToken *token, TagType type)
{
    char line[LINE_SIZE];
    origin->readLine(origin->source, token->location, line, (int)sizeof line);

    const char *typeName = (type >= TT_TAG && (int)type < TAG_TYPE_COUNT) ? TagTypeNames[type] : "?";
    // The columns: a name of up to TAG_NAME_MAX characters, the type, the
    // line number and the file name, each padded, then the source text.
    size_t room = strlen(origin->fileName) + TAG_NAME_MAX + 64 + LINE_SIZE;
    char *record = sinkReserve(sink, room + 1);
    if (sink->typed)
        *record = (char)type;
    char *start = record + (sink->typed ? 1 : 0);
    int n = snprintf(start, room, "%-20s %-6s %4ld  %-14s ", token->name, typeName,
                     token->lineNumber, origin->fileName);
    if (n < 0)
        n = 0;
    size_t length = putXrefText(start, n, line);
    sink->length += length + (size_t)(start - record);
    sink->numTags++;
}

size_t putXrefText(char *start, int n, char *line)
{
    // Keep the output line, its line feed included, within OUTPUT_LINE_MAX
    // characters.  Columns that alone fill that (a very long file name)
    // leave no room, and the line then carries no source text at all; the
    // columns themselves are never cut.
    long textRoom = (long)OUTPUT_LINE_MAX - 1 - n;
    if (textRoom < 0)
        textRoom = 0;
    if ((long)strlen(line) > textRoom)
        line[textRoom] = '\0';

    size_t length = (size_t)n + squeezeXrefText(line, start + n);
    start[length++] = '\n';
    return length;
}
