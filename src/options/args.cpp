// src/options/args.cpp: PLACEHOLDER until the option parser lands.
#include "options/options.h"

#include <stdlib.h>

void parseEnvironmentOptions(void) {}
int parseOptions(char **args)
{
    int i = 0;
    while (args[i] != NULL && args[i][0] == '-')
        i++;
    return i;
}
void applyTagInclusionList(const char *) {}
void readIgnoreListFromFile(const char *) {}
void freeIgnoreList(void)
{
    for (unsigned i = Option.ignore.count; i > 0; i--)
        free(Option.ignore.list[i - 1]);
    free(Option.ignore.list);
    Option.ignore.list = NULL;
    Option.ignore.count = 0;
    Option.ignore.max = 0;
}
