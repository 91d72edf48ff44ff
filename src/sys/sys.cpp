// src/sys/sys.cpp: the perror form of a message, with the name shown
// safely, and the start of a thread with the stack the analysis needs.
#include "sys/sys.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"

// strerror_r comes in two forms: the GNU one returns the text, the POSIX
// one fills the buffer and returns 0.  Only one of these is used; inline
// with external linkage, the other draws no warning.
inline const char *systemErrorText(const char *text, const char *)
{
    return text;
}
inline const char *systemErrorText(int failed, const char *buffer)
{
    return failed == 0 ? buffer : "Unknown error";
}

char *messageOrDie(char *message)
{
    if (message == NULL)
        dieOutOfMemory();
    return message;
}

char *errorMessage(const char *name, int err)
{
    char buffer[256];
    const char *text = systemErrorText(strerror_r(err, buffer, sizeof buffer), buffer);
    return messageOrDie(nameMessage(name, text));
}

void reportError(const char *name, int err)
{
    char *message = errorMessage(name, err);
    fputs(message, stderr);
    free(message);
}

// The analysis follows nested bodies by recursion, to a fixed depth; a
// level takes about 1 KiB of stack (many more under the sanitizers).  The
// size is set here, whatever the default of the system (as little as
// 128 KiB) or the stack limit the run was started with.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
enum { THREAD_STACK = 64 * 1024 * 1024 };
#else
enum { THREAD_STACK = 8 * 1024 * 1024 };
#endif

int startThread(pthread_t *thread, void *(*run)(void *), void *arg)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    pthread_attr_setstacksize(&attr, THREAD_STACK);
    int ok = pthread_create(thread, &attr, run, arg) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}
