// src/base/io.cpp: the system calls every layer makes the same way: they
// go on after a signal (EINTR), and reads and writes after a short count.
#include "base/base.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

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

ssize_t readSome(int fd, char *buf, size_t n)
{
    ssize_t got;
    do
        got = read(fd, buf, n);
    while (got < 0 && errno == EINTR);
    return got;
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

int truncateAll(int fd, long length)
{
    int done;
    while ((done = ftruncate(fd, (off_t)length)) != 0 && errno == EINTR)
        ;
    return done == 0;
}

int truncateName(const char *name, long length)
{
    int done;
    while ((done = truncate(name, (off_t)length)) != 0 && errno == EINTR)
        ;
    return done == 0;
}

int reserveRoom(int fd, long offset, long n)
{
#ifdef __linux__
    int done;
    while ((done = fallocate(fd, 0, (off_t)offset, (off_t)n)) != 0 && errno == EINTR)
        ;
    return done == 0;
#else
    (void)fd;
    (void)offset;
    (void)n;
    errno = EOPNOTSUPP;
    return 0;
#endif
}
