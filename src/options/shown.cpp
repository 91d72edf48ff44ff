// src/options/shown.cpp: how a file name appears in a message.  A name
// may hold any byte but the NUL; a carriage return from a list made on
// another system, or an escape sequence, must reach the terminal as text.
#include "options/options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int isControlByte(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

static int needsQuotes(const char *name, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (isControlByte((unsigned char)name[i]))
            return 1;
    return 0;
}

// The escape of a control byte that has a letter of its own, or 0.
static char escapeLetter(unsigned char c)
{
    switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
    }
}

char *shownName(const char *name)
{
    return shownSpan(name, strlen(name));
}

char *shownSpan(const char *name, size_t length)
{
    if (!needsQuotes(name, length)) {
        char *copy = (char *)malloc(length + 1);
        if (copy != NULL) {
            memcpy(copy, name, length);
            copy[length] = '\0';
        }
        return copy;
    }
    // At most four bytes for one ("\033"), two quotes and the NUL.
    char *shown = (char *)malloc(4 * length + 3);
    if (shown == NULL)
        return NULL;
    char *out = shown;
    *out++ = '\'';
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c == '\'' || c == '\\') {
            *out++ = '\\';
            *out++ = (char)c;
        } else if (escapeLetter(c) != 0) {
            *out++ = '\\';
            *out++ = escapeLetter(c);
        } else if (isControlByte(c)) {
            out += sprintf(out, "\\%03o", c);
        } else {
            *out++ = (char)c;
        }
    }
    *out++ = '\'';
    *out = '\0';
    return shown;
}

char *quotedSpan(const char *text, size_t length)
{
    if (needsQuotes(text, length))
        return shownSpan(text, length);
    char *quoted = (char *)malloc(length + 3);
    if (quoted != NULL) {
        quoted[0] = '\'';
        memcpy(quoted + 1, text, length);
        quoted[length + 1] = '\'';
        quoted[length + 2] = '\0';
    }
    return quoted;
}

char *nameMessage(const char *name, const char *text)
{
    char *shown = shownName(name);
    if (shown == NULL)
        return NULL;
    size_t size = strlen(shown) + strlen(text) + 4;
    char *message = (char *)malloc(size);
    if (message != NULL) {
        // The perror form: an empty name gives the text alone.
        if (*shown != '\0')
            snprintf(message, size, "%s: %s\n", shown, text);
        else
            snprintf(message, size, "%s\n", text);
    }
    free(shown);
    return message;
}

void perrorName(const char *name)
{
    int err = errno;
    char *message = nameMessage(name, strerror(err));
    if (message == NULL) {
        // No memory for the quoted form: the text alone says enough.
        errno = err;
        perror(NULL);
        return;
    }
    fputs(message, stderr);
    free(message);
}
