// src/output/xref.cpp: the cross-reference line writer of -x.  One line
// per tag for people to read: name, type, line number and file in columns,
// then the source line with its white space squeezed.
#include "output/output.h"

#include <stdio.h>
#include <string.h>

#include "input/input.h"

enum { LINE_SIZE = 1024, OUTPUT_LINE_MAX = 1023 };

// Blank, tab, carriage return, vertical tab and form feed; the line feed
// ends the text and is never part of a run.
static int isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Squeeze text into out: indentation dropped, every run of white space one
// blank, a carriage return before the line feed dropped.  Returns the
// length written; out needs room for strlen(text) characters.
static size_t squeeze(const char *text, char *out)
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

void writeXrefEntry(const TagToken *token, int type)
{
    char line[LINE_SIZE];
    fileReadLine(token->location, line, sizeof line);

    const char *typeName = (type >= TT_TAG && type <= TT_VAR) ? TagTypeNames[type] : "?";
    int n = fprintf(TagFile.fp, "%-20s %-6s %4ld  %-14s ", token->name, typeName,
                    token->lineNumber, File.name);
    if (n < 0)
        n = 0;

    // Keep the output line, its line feed included, within 1023 characters.
    // Columns that alone fill that (a very long file name) leave no room,
    // and the line then carries no source text at all; the columns
    // themselves are never cut.
    long room = (long)OUTPUT_LINE_MAX - 1 - n;
    if (room < 0)
        room = 0;
    if ((long)strlen(line) > room)
        line[room] = '\0';

    char text[LINE_SIZE];
    size_t length = squeeze(line, text);
    text[length++] = '\n';
    fwrite(text, 1, length, TagFile.fp);
    TagFile.numTags++;
}
