// src/driver/post.cpp: the post-processing of the finished output: the
// sort, the duplicate check and the copy to standard output.
#include "driver/driver_int.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "options/options.h"

// The duplicate check: field 1 of each sorted line against the name that
// began the current run of equal names; field `fileField` is the file.
static void checkDuplicates(const char *path)
{
    char program[1024];
    snprintf(program, sizeof program,
             "%s{if ($1==prev){printf(\"Duplicate entry in \") | \"cat>&2\"; "
             "if ($%d!=prevfile) printf(\"%%s and \",prevfile) | \"cat>&2\"; "
             "printf(\"%%s: %%s\\n\",$%d,$1) | \"cat>&2\"; } "
             "else {prev=$1;prevfile=$%d}}",
             Option.xref ? "" : "BEGIN{FS=\"\\t\"}",
             Option.xref ? 4 : 2, Option.xref ? 4 : 2, Option.xref ? 4 : 2);
    const char *argv[] = { "awk", program, path, NULL };
    runCommand(argv, 0);
}

int postProcess(int toStdout, int parts)
{
    int ok = 1;
    if (TagFile.numTags > 0 && !Option.unsorted) {
        // A relative name is handed on as "./name", so that a name that
        // starts with '-' or holds '=' is never read as an option or an
        // awk assignment.
        static char path[PATH_MAX + 3];
        if (TagFile.path[0] == '/')
            snprintf(path, sizeof path, "%s", TagFile.path);
        else
            snprintf(path, sizeof path, "./%s", TagFile.path);

        // Editors find tags by binary search, which needs plain byte order.
        // A large file is sorted in parts at the same time, one per CPU.
        int sorted = -1;
        if (parts > 1)
            sorted = sortInParts(path, parts);
        if (sorted < 0) {
            const char *sortArgv[] = { "sort", "-u", "-o", path, path, NULL };
            sorted = runCommand(sortArgv, 1);
        }
        if (!sorted)
            ok = 0;
        if (sorted && Option.warnings)
            checkDuplicates(path);
        if (toStdout) {
            const char *catArgv[] = { "cat", path, NULL };
            if (!runCommand(catArgv, 0))
                ok = 0;
        }
    }
    return ok;
}

