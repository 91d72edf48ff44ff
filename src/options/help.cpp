// src/options/help.cpp: PLACEHOLDER until the help texts land.
#include "options/options.h"

#include <stdio.h>
#include <stdlib.h>

void printUsage(const char *error)
{
    if (error != NULL)
        fprintf(stderr, "\nError: %s\n\n", error);
    exit(1);
}
void printLongHelp(void) { exit(0); }
