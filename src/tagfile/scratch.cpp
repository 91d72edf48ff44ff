// src/tagfile/scratch.cpp: the run's scratch files.  Each is a file in
// $TMPDIR without a name, so that nothing is left behind whatever ends the
// run; its contents cost disk cache rather than memory.
#include "tagfile/tagfile.h"
#include "tagfile/tagfile_int.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// One file between its creation and its unlinking at a time, known to the
// handler of an interruption meanwhile.
static pthread_mutex_t NamedLock = PTHREAD_MUTEX_INITIALIZER;

int makeScratchFile(char *dirName, size_t size)
{
    const char *dir = getenv("TMPDIR");
    if (dir == NULL || *dir == '\0')
        dir = "/tmp";
    if (snprintf(dirName, size, "%s", dir) >= (int)size) {
        errno = ENAMETOOLONG;
        return -1;
    }
#ifdef O_TMPFILE
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    // A file system without unnamed files: one made and unlinked at once.
    char name[4096];
    if (snprintf(name, sizeof name, "%s/rivorXXXXXX", dir) >= (int)sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    pthread_mutex_lock(&NamedLock);
    sigset_t old;
    blockStopSignals(&old);
    int named = mkostemp(name, O_CLOEXEC);
    int err = errno;
    if (named >= 0) {
        int slot = removeOnStop(name);
        unlink(name);
        forgetOnStop(slot);
    }
    restoreSignals(&old);
    pthread_mutex_unlock(&NamedLock);
    errno = err;
    return named;
}
