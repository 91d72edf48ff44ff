// src/tagfile/guard.cpp: the tag file guard.  A named tag file is written
// over or appended to only when it is absent, empty, or starts with a tag
// line or a pseudo-tag line, so that a source file named by mistake after
// -f survives.
#include "tagfile/tagfile.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"

// The start of a pseudo-tag line.
static const char PseudoTagStart[] = "!_TAG_";

// A field of the first line, as long as it is: a tag line holds a file
// name and a pattern of any length.
struct LineField {
    char *text;       // NUL-terminated; heap
    size_t length;
    size_t capacity;
};

// What ends a field that no tag line holds: a NUL byte (a binary file,
// /dev/full or /dev/zero, which would never end), or more bytes than any
// name of a file that can be opened, and any tag name, come near.
enum { FIELD_SPOILT = -2, FIELD_MAX = 1024 * 1024 };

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

// A name as the analysis writes it: an identifier, a destructor's ("~A")
// or an operator function's name, qualified or not ("Table::put",
// "A::~A", "A::operator==").
static int isTagName(const char *s)
{
    for (const char *sep; !isWordOperatorName(s) && (sep = strstr(s, "::")) != NULL; s = sep + 2) {
        for (const char *p = s; p < sep; p++)
            if (!isNameCharacter((unsigned char)*p, p == s))
                return 0;
        if (sep == s)
            return 0;
    }
    return isIdentifier(s) || (s[0] == '~' && isIdentifier(s + 1)) || isOperatorName(s) ||
           isWordOperatorName(s);
}

// Read up to the next tab, line feed or end of file into f; the byte that
// ended the field (a tab, a line feed or EOF) is the result, or
// FIELD_SPOILT.
static int readField(FILE *fp, LineField *f)
{
    f->length = 0;
    for (;;) {
        int c = getc(fp);
        if (c == EOF || c == '\t' || c == '\n' || c == '\0' || f->length == FIELD_MAX) {
            f->text[f->length] = '\0';
            return c == '\0' || f->length == FIELD_MAX ? FIELD_SPOILT : c;
        }
        if (f->length + 1 == f->capacity) {
            f->text = (char *)reallocOrDie(f->text, 2 * f->capacity);
            f->capacity *= 2;
        }
        f->text[f->length++] = (char)c;
    }
}

// The locator, read from its first byte c up to what decides it: a
// search pattern closed by its delimiter at the end of the line, or
// followed by the ';"' of an extended line; or a line number, alone or
// before ';"'.
static int isLocator(FILE *fp, int c)
{
    if (c == '/' || c == '?') {
        int delimiter = c, last = c, before = -1;
        for (long at = 1;; at++) {
            c = getc(fp);
            if (c == EOF || c == '\n')
                return last == delimiter;
            if (c == '\0')
                return 0;
            // The delimiter before ';"' must close the pattern (stand
            // after the one that opens it at 0).
            if (c == '"' && last == ';' && before == delimiter && at - 2 > 0)
                return 1;
            before = last;
            last = c;
        }
    }
    if (!isdigit(c))
        return 0;
    while (isdigit(c))
        c = getc(fp);
    return c == EOF || c == '\n' || (c == ';' && getc(fp) == '"');
}

// Judge the first line of the file open at fp, read as far as the rule
// needs.  name and file are scratch fields.
static int isTagLine(FILE *fp, LineField *name, LineField *file)
{
    int end = readField(fp, name);
    // Other programs begin their tag files with pseudo-tag lines such as
    // "!_TAG_FILE_FORMAT<tab>2<tab>...": such a file is a tag file all the
    // same, and one left by another program is taken over without being
    // deleted by hand first.  No C or C++ source begins with these bytes.
    if (name->length >= sizeof PseudoTagStart - 1 &&
        memcmp(name->text, PseudoTagStart, sizeof PseudoTagStart - 1) == 0)
        return 1;
    if (end != '\t' || name->length == 0)
        return 0;
    // Exactly one tab between the fields, and no field empty.
    int c = getc(fp);
    if (c == '\t' || c == EOF)
        return 0;
    ungetc(c, fp);
    if (readField(fp, file) != '\t' || file->length == 0)
        return 0;
    c = getc(fp);
    if (c == '\t' || c == '\n' || c == EOF)
        return 0;
    // The prefix of a file-local tag is the whole file name, which may
    // hold a ':' itself ("x:y.c:v" in x:y.c): such a line is ours too.
    if (!isTagName(name->text) &&
        !(name->length > file->length && memcmp(name->text, file->text, file->length) == 0 &&
          name->text[file->length] == ':' && isTagName(name->text + file->length + 1)))
        return 0;
    return isLocator(fp, c);
}

// isTagLine with fields of its own.
static int firstLineOfStreamIsTagLine(FILE *fp)
{
    LineField fields[2];
    for (LineField &f : fields) {
        f.capacity = 256;
        f.text = (char *)allocOrDie(f.capacity);
    }
    int result = isTagLine(fp, &fields[0], &fields[1]);
    free(fields[0].text);
    free(fields[1].text);
    return result;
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
    int c = getc(fp);
    if (c == EOF) {
        fclose(fp);
        return 0;
    }
    ungetc(c, fp);
    int result = !firstLineOfStreamIsTagLine(fp);
    fclose(fp);
    return result;
}

int firstLineIsTagLine(int fd, char **line, size_t *length)
{
    // As far as the guard reads: two fields at their longest and a
    // locator, or the line feed before.
    enum { CHUNK = 64 * 1024, MOST = 2 * FIELD_MAX + CHUNK };
    size_t have = 0, capacity = CHUNK;
    char *text = (char *)allocOrDie(capacity);
    for (;;) {
        ssize_t n = preadSome(fd, text + have, capacity - have, (long)have);
        if (n <= 0)
            break;
        const char *nl = (const char *)memchr(text + have, '\n', (size_t)n);
        have += (size_t)n;
        if (nl != NULL) {
            have = (size_t)(nl - text);
            break;
        }
        if (have == capacity) {
            if (capacity >= MOST)
                break;
            capacity *= 2;
            text = (char *)reallocOrDie(text, capacity);
        }
    }
    int good = have == 0;
    if (!good) {
        FILE *fp = fmemopen(text, have, "r");
        // Unread (no memory for a stream), the line is taken: the run
        // does not fail on what it could not judge.
        good = fp == NULL || firstLineOfStreamIsTagLine(fp);
        if (fp != NULL)
            fclose(fp);
    }
    if (good) {
        free(text);
        *line = NULL;
        *length = 0;
    } else {
        *line = text;
        *length = have;
    }
    return good;
}
