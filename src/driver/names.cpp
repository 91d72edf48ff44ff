// src/driver/names.cpp: the names of the files to tag, from the list file
// (-L, or standard input) first and then from the command line; with -R
// the directories among them are walked in their place.
#include "driver/driver_int.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "options/options.h"

// A list made on another system ends its lines in CR LF.  A name may end
// in a carriage return, so the name as written comes first; only when no
// such file exists and one without the carriage return does is that one
// taken.
static void dropStrayReturn(char *line, size_t length)
{
    if (length == 0 || line[length - 1] != '\r')
        return;
    struct stat st;
    if (lstat(line, &st) == 0 || errno != ENOENT)
        return;
    line[length - 1] = '\0';
    if (lstat(line, &st) != 0)
        line[length - 1] = '\r';
}

// The next name of the list or of the command line: 1, 0 at the end, -1
// when the list cannot be read on.
static int nextGiven(NameSource *source, const char **name)
{
    if (source->list != NULL) {
        errno = 0;
        ssize_t length = getline(&source->line, &source->size, source->list);
        if (length >= 0) {
            // Each line of the list names one file, whatever its length.
            if (length > 0 && source->line[length - 1] == '\n')
                source->line[--length] = '\0';
            dropStrayReturn(source->line, (size_t)length);
            *name = source->line;
            return 1;
        }
        // A list that cannot be read to its end (a directory) is no short
        // list.
        if (errno == ENOMEM || ferror(source->list)) {
            if (errno == 0)
                errno = EIO;
            return -1;
        }
        if (source->list != stdin)
            fclose(source->list);
        source->list = NULL;
    }
    if (*source->args == NULL)
        return 0;
    *name = *source->args++;
    return 1;
}

static int isDirectory(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

int nextName(NameSource *source, const char **name)
{
    for (;;) {
        int got = walkNext(source, name);
        if (got == NAME_END && source->walkCurrent) {
            source->walkCurrent = 0;
            walkStart(source, NULL);
            continue;
        }
        if (got == NAME_END) {
            got = nextGiven(source, name);
            // A directory named is walked; it is followed when it is a
            // link, since it was named.
            if (got == NAME_FILE && Option.recurse && isDirectory(*name)) {
                walkStart(source, *name);
                continue;
            }
        }
        if (got > 0)
            source->handedOut++;
        return got;
    }
}

char *listErrorMessage(const NameSource *source, int err)
{
    return errorMessage(err == ENOMEM ? "Insufficient memory" : source->listName, err);
}

void openNameSource(NameSource *source, const char *listName, char **args)
{
    memset(source, 0, sizeof *source);
    source->listName = listName;
    source->args = args;
    source->walkCurrent = Option.recurse && listName == NULL && *args == NULL;
    if (listName == NULL)
        return;
    source->list = stdin;
    if (strcmp(listName, "-") != 0) {
        source->list = fopen(listName, "r");
        if (source->list == NULL) {
            perrorName(listName);
            exit(1);
        }
    }
}

void reportNothingRead(const NameSource *source)
{
    if (source->handedOut > 0 || source->listName == NULL)
        return;
    const char *list = strcmp(source->listName, "-") == 0 ? "standard input" : source->listName;
    char *message = messageOrDie(nameMessage(list, "No file names"));
    fputs(message, stderr);
    free(message);
}

void closeNameSource(NameSource *source)
{
    free(source->line);
    source->line = NULL;
    walkStop(source);
}
