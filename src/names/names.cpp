// src/names/names.cpp: the names of the files to tag, from the list file
// (-L, or standard input) first and then from the command line; with -R
// the directories among them are walked in their place.
#include "names/names.h"
#include "names/names_int.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"
#include "sys/sys.h"

char *relativePath(const char *from, const char *to)
{
    // The directories both lie in, component by component.
    size_t common = 0;
    for (size_t i = 0;; i++) {
        int fromEnd = from[i] == '\0' || from[i] == '/';
        int toEnd = to[i] == '\0' || to[i] == '/';
        if (fromEnd && toEnd)
            common = i;
        if (from[i] != to[i] || from[i] == '\0')
            break;
    }
    if (from[common] == '\0' && to[common] == '\0') {
        char *same = (char *)allocOrDie(1);
        same[0] = '\0';
        return same;
    }
    if (common == 0 && strcmp(from, "/") != 0) {
        size_t n = strlen(to) + 1;
        char *copy = (char *)allocOrDie(n);
        memcpy(copy, to, n);
        return copy;
    }
    int ups = 0;
    for (const char *p = from + common; *p != '\0'; p++)
        if (*p == '/' && p[1] != '\0')
            ups++;
    const char *down = to + common;
    while (*down == '/')
        down++;
    char *path = (char *)allocOrDie((size_t)ups * 3 + strlen(down) + 1);
    char *p = path;
    for (int i = 0; i < ups; i++, p += 3)
        memcpy(p, "../", 3);
    strcpy(p, down);
    // "../../" alone: no '/' after the last step.
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '/')
        path[n - 1] = '\0';
    return path;
}

void nameBaseStart(NameBaseInfo *base, const char *tagFileName)
{
    base->tagDirectory = NULL;
    base->currentDirectory = NULL;
    base->unreachableSaid = 0;
    if (tagFileName == NULL)
        return;
    const char *slash = strrchr(tagFileName, '/');
    char *dir;
    if (slash == NULL) {
        return;  // the current directory
    } else {
        size_t n = slash == tagFileName ? 1 : (size_t)(slash - tagFileName);
        char *given = (char *)allocOrDie(n + 1);
        memcpy(given, tagFileName, n);
        given[n] = '\0';
        dir = realpath(given, NULL);
        free(given);
    }
    // A device or a pipe is no tag file an editor reads.
    struct stat st;
    if (stat(tagFileName, &st) == 0 && !S_ISREG(st.st_mode)) {
        free(dir);
        return;
    }
    char *current = realpath(".", NULL);
    if (dir == NULL || current == NULL || strcmp(dir, current) == 0) {
        free(dir);
        free(current);
        return;
    }
    base->tagDirectory = dir;
    base->currentDirectory = current;
}

const char *tagDirectory(const NameBaseInfo *base)
{
    return base->tagDirectory;
}

// A relative name given (not walked) is written as given; said once when
// an editor, which reads it from the tag file's directory, cannot open it.
static void checkGivenName(NameBaseInfo *base, const char *name)
{
    if (base == NULL || base->tagDirectory == NULL || base->unreachableSaid || name[0] == '/' ||
        Option.xref)
        return;
    char *there = (char *)allocOrDie(strlen(base->tagDirectory) + strlen(name) + 2);
    sprintf(there, "%s/%s", base->tagDirectory, name);
    struct stat st;
    if (stat(there, &st) != 0 && stat(name, &st) == 0) {
        base->unreachableSaid = 1;
        char *message = messageOrDie(nameMessage(
            Option.tagFileName,
            "File names given are relative to the current directory, not to the tag file's, "
            "where an editor looks for them (give absolute names, or -R)"));
        fputs(message, stderr);
        free(message);
    }
    free(there);
}

// --update of a file named: the name as a run with -R writes it, from the
// tag file's directory, so that an editor's hook may name the file as it
// likes ("/home/u/src/a.c", "./a.c", "../src/a.c" in the tag file's
// directory all are "a.c" there).  Null when that is the name given.
static const char *updateNameOf(NameSource *source, const char *name)
{
    char *copy = (char *)allocOrDie(strlen(name) + 1);
    strcpy(copy, name);
    char *slash = strrchr(copy, '/');
    const char *base = slash != NULL ? slash + 1 : copy;
    if (slash != NULL)
        *slash = '\0';
    // The directory resolved: the file itself may be gone.
    char *dir = realpath(slash == NULL ? "." : slash == copy ? "/" : copy, NULL);
    const char *known = source->base != NULL ? source->base->tagDirectory : NULL;
    char *from = known != NULL ? NULL : realpath(".", NULL);
    const char *tagDir = known != NULL ? known : from;
    const char *result = NULL;
    if (dir != NULL && tagDir != NULL && *base != '\0' && strcmp(base, ".") != 0 && strcmp(base, "..") != 0) {
        char *path = relativePath(tagDir, dir);
        size_t n = strlen(path) + strlen(base) + 2;
        if (n > source->tagBufferSize) {
            free(source->tagBuffer);
            source->tagBufferSize = n;
            source->tagBuffer = (char *)allocOrDie(n);
        }
        snprintf(source->tagBuffer, n, "%s%s%s", path, *path != '\0' && strcmp(path, "/") != 0 ? "/" : "", base);
        free(path);
        if (strcmp(source->tagBuffer, name) != 0)
            result = source->tagBuffer;
    }
    free(from);
    free(dir);
    free(copy);
    return result;
}

// With the tag file elsewhere, the path from its directory to the walk's
// top top (null: the current directory), with its '/'; null when the
// names need no change.
char *rebaseOf(const NameBaseInfo *base, const char *top)
{
    if (base == NULL || base->tagDirectory == NULL)
        return NULL;
    char *real = realpath(top != NULL ? top : ".", NULL);
    if (real == NULL)
        return NULL;
    char *path = relativePath(base->tagDirectory, real);
    free(real);
    size_t n = strlen(path);
    char *prefix = (char *)allocOrDie(n + 2);
    memcpy(prefix, path, n);
    if (n > 0)
        prefix[n++] = '/';
    prefix[n] = '\0';
    free(path);
    return prefix;
}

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
            source->tagName = NULL;
            got = nextGiven(source, name);
            // A directory named is walked; it is followed when it is a
            // link, since it was named.
            if (got == NAME_FILE && Option.recurse && isDirectory(*name)) {
                walkStart(source, *name);
                continue;
            }
            if (got == NAME_FILE && Option.update) {
                source->tagName = updateNameOf(source, *name);
                // A directory to walk that is gone: the lines of its files go.
                struct stat st;
                if (Option.recurse && lstat(*name, &st) != 0 && errno == ENOENT && source->noted != NULL)
                    updateNoteTop(source->noted, source->tagName != NULL ? source->tagName : *name);
            }
            else if (got == NAME_FILE)
                checkGivenName(source->base, *name);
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

int openNameSource(NameSource *source, const char *listName, char **args)
{
    memset(source, 0, sizeof *source);
    source->listName = listName;
    source->args = args;
    source->walkCurrent = Option.recurse && listName == NULL && *args == NULL;
    if (listName == NULL)
        return 1;
    source->list = stdin;
    if (strcmp(listName, "-") != 0) {
        source->list = fopen(listName, "r");
        if (source->list == NULL) {
            perrorName(listName);
            return 0;
        }
    }
    return 1;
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
    free(source->tagBuffer);
    source->tagBuffer = NULL;
    source->tagName = NULL;
    walkStop(source);
}
