// src/input/whole.cpp: a source file read whole into memory, for the
// searches that look at all of a file at once.
#include "input/input.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"

int fileReadWhole(ScanInfo *scan, const char *name, const char **text, long *length)
{
    struct stat st;
    // Not opened: a FIFO would wait for a writer.
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    for (;;) {
        // Room for the size the file had, and more if it grows.
        if (used + 65536 > scan->wholeCapacity) {
            size_t want = (size_t)st.st_size + 65536;
            if (want < 2 * (used + 65536))
                want = 2 * (used + 65536);
            scan->whole = (char *)reallocOrDie(scan->whole, want);
            scan->wholeCapacity = want;
        }
        ssize_t got = read(fd, scan->whole + used, scan->wholeCapacity - used - 1);
        if (got < 0) {
            close(fd);
            return 0;
        }
        if (got == 0)
            break;
        used += (size_t)got;
    }
    close(fd);
    scan->whole[used] = '\0';
    *text = scan->whole;
    *length = (long)used;
    return 1;
}
