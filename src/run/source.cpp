// src/run/source.cpp: the pieces of one file's procedure that every
// worker uses: the messages of a name that cannot be tagged, the scan
// record; and the run's record.
#include "run/run.h"
#include "run/run_int.h"

#include <string.h>

#include "base/base.h"
#include "input/input.h"
#include "options/options.h"
#include "parse/parse.h"
#include "sys/sys.h"

char *nameProblem(const char *name)
{
    // A tab or a line feed in the file field would break the tag line and
    // make the next run refuse the whole tag file.
    if (strpbrk(name, "\t\n") == NULL)
        return NULL;
    return messageOrDie(nameMessage(name, "File name holds a tab or a line feed; not tagged"));
}

char *sourceErrorMessage(const char *name, int err)
{
    const char *why = fileSkipReason(err);
    return why != NULL ? messageOrDie(nameMessage(name, why)) : errorMessage(name, err);
}

void runInit(RunInfo *run)
{
    tagFileInit(&run->tagFile);
    notedInit(&run->noted);
    nameBaseStart(&run->nameBase, NULL);
    run->sourceErrors = 0;
    run->sourcesUnreadable = 0;
    run->sourcesRead = 0;
}

ScanInfo *scanOrDie(void)
{
    ScanInfo *scan = scanCreate();
    if (scan == NULL)
        dieOutOfMemory();
    return scan;
}

#ifdef RIVOR_STATS
int Rescans;
#endif
