// src/sys/sys.cpp: the system calls every room of the run makes the
// same way: reads and writes that go on after a signal or a short count,
// memory or the end of the run, and the perror form of a message.
#include "sys/sys.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "options/options.h"

// Write n bytes at offset, or at the descriptor's position when offset is
// -1, going on after signals and short counts.
static int writeLoop(int fd, const char *data, size_t n, long offset)
{
    while (n > 0) {
        ssize_t done = offset < 0 ? write(fd, data, n) : pwrite(fd, data, n, (off_t)offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return 0;
        if (done == 0) {
            errno = EIO;
            return 0;
        }
        data += done;
        n -= (size_t)done;
        if (offset >= 0)
            offset += (long)done;
    }
    return 1;
}

int writeAll(int fd, const char *data, size_t n)
{
    return writeLoop(fd, data, n, -1);
}

int pwriteAll(int fd, const char *data, size_t n, long offset)
{
    return writeLoop(fd, data, n, offset);
}

ssize_t preadSome(int fd, char *buf, size_t n, long offset)
{
    ssize_t got;
    do
        got = pread(fd, buf, n, (off_t)offset);
    while (got < 0 && errno == EINTR);
    return got;
}

int preadAll(int fd, char *buf, size_t n, long offset)
{
    while (n > 0) {
        ssize_t got = preadSome(fd, buf, n, offset);
        if (got < 0)
            return 0;
        if (got == 0) {
            // The file is shorter than what was put there.
            errno = EIO;
            return 0;
        }
        buf += got;
        n -= (size_t)got;
        offset += (long)got;
    }
    return 1;
}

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
