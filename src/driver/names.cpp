// src/driver/names.cpp: the names of the files to tag, from the list file
// (-L, or standard input) first and then from the command line.
#include "driver/driver_int.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int nextName(NameSource *source, const char **name)
{
    if (source->list != NULL) {
        errno = 0;
        ssize_t length = getline(&source->line, &source->size, source->list);
        if (length >= 0) {
            // Each line of the list names one file, whatever its length.
            if (length > 0 && source->line[length - 1] == '\n')
                source->line[length - 1] = '\0';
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

char *listErrorMessage(const NameSource *source, int err)
{
    return errorMessage(err == ENOMEM ? "Insufficient memory" : source->listName, err);
}

void openNameSource(NameSource *source, const char *listName, char **args)
{
    source->list = NULL;
    source->listName = listName;
    source->args = args;
    source->line = NULL;
    source->size = 0;
    if (listName == NULL)
        return;
    source->list = stdin;
    if (strcmp(listName, "-") != 0) {
        source->list = fopen(listName, "r");
        if (source->list == NULL) {
            perror(listName);
            exit(1);
        }
    }
}

void closeNameSource(NameSource *source)
{
    free(source->line);
    source->line = NULL;
}
