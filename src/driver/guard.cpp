// src/driver/guard.cpp: the tag file guard.  A named tag file is written
// over or appended to only when it is absent, empty, or starts with a tag
// line or a pseudo-tag line, so that a source file named by mistake after
// -f survives.
#include "driver/driver.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "options/options.h"
#include "output/output.h"

// The first line and each of its fields are read as a reread source line
// is: at most LINE_SIZE - 1 characters.
enum { FIELD_SIZE = LINE_SIZE };

// The width of a field in the sscanf format, which must be spelled out.
#define FIELD_WIDTH "1023"
static constexpr int numberOf(const char *digits, int sofar = 0)
{
    return *digits == '\0' ? sofar : numberOf(digits + 1, sofar * 10 + (*digits - '0'));
}
static_assert(numberOf(FIELD_WIDTH) == FIELD_SIZE - 1, "FIELD_WIDTH out of step");

// The start of a pseudo-tag line.
static const char PseudoTagStart[] = "!_TAG_";

// The existing file's first line.
static char line[FIELD_SIZE];

static int isNameCharacter(int c, int first)
{
    return c == '_' || isalpha(c) || (!first && isdigit(c));
}

static int isIdentifier(const char *s)
{
    if (!isNameCharacter((unsigned char)*s, 1))
        return 0;
    for (s++; *s != '\0'; s++)
        if (!isNameCharacter((unsigned char)*s, 0))
            return 0;
    return 1;
}

// The name of an operator function as the analysis writes it: "operator"
// and its symbol, such as "operator==" or "operator()".
static int isOperatorName(const char *s)
{
    if (strncmp(s, "operator", 8) != 0 || s[8] == '\0')
        return 0;
    for (s += 8; *s != '\0'; s++)
        if (strchr("+-*/%^&|~!=<>,[]()", *s) == NULL)
            return 0;
    return 1;
}

// An operator named by words, as the analysis writes it where it knows
// the scopes: "operator bool", "operator new[]", "operator std::string".
static int isWordOperatorName(const char *s)
{
    return strncmp(s, "operator ", 9) == 0 && s[9] != '\0' && s[9] != ' ';
}

// A name as the analysis writes it: an identifier or an operator
// function's name, qualified or not ("Table::put", "A::operator==").
static int isTagName(const char *s)
{
    for (const char *sep; !isWordOperatorName(s) && (sep = strstr(s, "::")) != NULL; s = sep + 2) {
        for (const char *p = s; p < sep; p++)
            if (!isNameCharacter((unsigned char)*p, p == s))
                return 0;
        if (sep == s)
            return 0;
    }
    return isIdentifier(s) || isOperatorName(s) || isWordOperatorName(s);
}

// The locator of an extended line is followed by ';"' and its fields.
static int isExtendedLocator(const char *locator)
{
    const char *p = locator;
    if (*p == '/' || *p == '?') {
        for (const char *at = strstr(p + 1, ";\""); at != NULL; at = strstr(at + 1, ";\""))
            if (at[-1] == *p && at - 1 > p)
                return 1;
        return 0;
    }
    while (isdigit((unsigned char)*p))
        p++;
    return p > locator && p[0] == ';' && p[1] == '"';
}

static int isLocator(const char *locator, int lastCharacter, int extendedLater)
{
    if (isExtendedLocator(locator))
        return 1;
    if (*locator == '/' || *locator == '?')
        return lastCharacter == *locator || extendedLater;
    for (const char *p = locator; *p != '\0'; p++)
        if (!isdigit((unsigned char)*p))
            return 0;
    return 1;
}

// The last character of the first line before its line feed, when that
// line was longer than the buffer: a long search pattern is cut in the
// buffer, but its closing delimiter is still at the end of the line, or,
// in an extended line, before the ';"' that follows it (*extended set).
static int lastCharacterOfLongLine(FILE *fp, int lastSoFar, int beforeLast, int delimiter,
                                   int *extended)
{
    // The two characters the buffer ends with count: the buffer may end
    // inside the delimiter and ';"' ("...$/;" and '"' read here).
    int last = lastSoFar, before = beforeLast;
    for (int c; (c = getc(fp)) != EOF && c != '\n';) {
        if (c == '"' && last == ';' && before == delimiter)
            *extended = 1;
        before = last;
        last = c;
    }
    return last;
}

static int isTagLine(FILE *fp, const char *name, const char *sep1,
                     const char *file, const char *sep2, const char *locator)
{
    if (strcmp(sep1, "\t") != 0 || strcmp(sep2, "\t") != 0)
        return 0;
    // The prefix of a file-local tag is the whole file name, which may
    // hold a ':' itself ("x:y.c:v" in x:y.c): such a line is ours too.
    size_t fileLen = strlen(file);
    if (!isTagName(name) &&
        !(strncmp(name, file, fileLen) == 0 && name[fileLen] == ':' && isTagName(name + fileLen + 1)))
        return 0;
    size_t length = strlen(line);
    size_t locatorLength = strlen(locator);
    int last = (unsigned char)locator[locatorLength - 1];
    int before = locatorLength > 1 ? (unsigned char)locator[locatorLength - 2] : 0;
    int extendedLater = 0;
    if (length == sizeof line - 1 && line[length - 1] != '\n')
        last = lastCharacterOfLongLine(fp, last, before, (unsigned char)locator[0], &extendedLater);
    return isLocator(locator, last, extendedLater);
}

int isSourceFile(const char *name)
{
    // Without O_NONBLOCK a FIFO would hold the run until some writer came.
    int fd = open(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    FILE *fp = fdopen(fd, "r");
    if (fp == NULL) {
        close(fd);
        return 0;
    }
    if (fgets(line, sizeof line, fp) == NULL) {
        fclose(fp);
        return 0;
    }
    // Other programs begin their tag files with pseudo-tag lines such as
    // "!_TAG_FILE_FORMAT<tab>2<tab>...": such a file is a tag file all the
    // same, and one left by another program is taken over without being
    // deleted by hand first.  No C or C++ source begins with these bytes.
    if (strncmp(line, PseudoTagStart, sizeof PseudoTagStart - 1) == 0) {
        fclose(fp);
        return 0;
    }
    char *block = (char *)allocOrDie(5 * FIELD_SIZE);
    char *nameField = block;
    char *sep1 = block + FIELD_SIZE;
    char *fileField = block + 2 * FIELD_SIZE;
    char *sep2 = block + 3 * FIELD_SIZE;
    char *locator = block + 4 * FIELD_SIZE;
    int fields = sscanf(line,
                        "%" FIELD_WIDTH "[^\t]%" FIELD_WIDTH "[\t]%" FIELD_WIDTH "[^\t]%" FIELD_WIDTH
                        "[\t]%" FIELD_WIDTH "[^\n]",
                        nameField, sep1, fileField, sep2, locator);
    int result = fields != 5 || !isTagLine(fp, nameField, sep1, fileField, sep2, locator);
    free(block);
    fclose(fp);
    return result;
}
