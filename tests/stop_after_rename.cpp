// tests/stop_after_rename.cpp: preloaded into rivor by a test, rename()
// sends the process the signal named by STOP_AFTER_RENAME as soon as it
// has renamed: a stop that comes the moment the new tag file is in place.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" int rename(const char *from, const char *to)
{
    typedef int RenameFunction(const char *, const char *);
    static RenameFunction *real = (RenameFunction *)dlsym(RTLD_NEXT, "rename");
    int done = real(from, to);
    const char *sig = getenv("STOP_AFTER_RENAME");
    if (done == 0 && sig != NULL)
        kill(getpid(), atoi(sig));
    return done;
}
