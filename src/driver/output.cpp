// src/driver/output.cpp: the descriptor writer.  The run's lines go to the
// descriptor of the tag output, not through stdio, so that large pieces
// are not copied once more; a failed scan's lines are cut off again.
#include "driver/driver.h"

#include "driver/driver_int.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

// outputBase is the offset where the run's first line went, or -1 when
// the output cannot be repositioned (a pipe).  Appending, the descriptor's
// own offset says nothing (standard output redirected with ">>" starts at
// 0 although the file may hold lines that are not this run's), so the end
// of the file counts.
static int outputFd = -1;
static long outputBase;
static long outputDone;
static int outputErrno;  // the first failure; 0 when none

void writeOutputV(struct iovec *iov, int count)
{
    while (count > 0 && outputErrno == 0) {
        ssize_t done = writev(outputFd, iov, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // Reported when the output is closed; what follows is dropped.
            outputErrno = done < 0 ? errno : EIO;
            return;
        }
        outputDone += (long)done;
        while (count > 0 && (size_t)done >= iov->iov_len) {
            done -= (ssize_t)iov->iov_len;
            iov++;
            count--;
        }
        if (count > 0) {
            iov->iov_base = (char *)iov->iov_base + done;
            iov->iov_len -= (size_t)done;
        }
    }
}

void writeOutput(const char *data, size_t n)
{
    if (n == 0)
        return;
    struct iovec one = { (void *)data, n };
    writeOutputV(&one, 1);
}

void copyIntoOutput(int fd, long offset, size_t n)
{
    // In the kernel, file to file, while the system can.
    off_t from = (off_t)offset;
#ifdef __linux__
    while (n > 0 && outputErrno == 0) {
        ssize_t done = copy_file_range(fd, &from, outputFd, NULL, n, 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        outputDone += (long)done;
        n -= (size_t)done;
    }
#endif
    if (n == 0 || outputErrno != 0)
        return;
    char buffer[1 << 16];
    while (n > 0 && outputErrno == 0) {
        ssize_t got = preadSome(fd, buffer, n < sizeof buffer ? n : sizeof buffer, (long)from);
        if (got <= 0) {
            outputErrno = got < 0 ? errno : EIO;
            return;
        }
        writeOutput(buffer, (size_t)got);
        from += got;
        n -= (size_t)got;
    }
}

long outputWritten(void)
{
    return outputDone;
}

int outputRewindable(void)
{
    return outputBase >= 0;
}

void cutOutput(long written)
{
    if (outputBase < 0 || written >= outputDone || outputErrno != 0)
        return;
    off_t at = (off_t)(outputBase + written);
    int cut;
    while ((cut = ftruncate(outputFd, at)) != 0 && errno == EINTR)
        ;
    if (cut != 0 || lseek(outputFd, at, SEEK_SET) != at) {
        // The failed scan's lines would stay: the output is spoilt.
        outputErrno = errno;
        return;
    }
    outputDone = written;
}

void startTagOutput(void)
{
    outputFd = TagFile.fd;
    int flags = fcntl(outputFd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        outputBase = (long)lseek(outputFd, 0, SEEK_END);
    else
        outputBase = (long)lseek(outputFd, 0, SEEK_CUR);
    outputDone = 0;
    outputErrno = 0;
}

void switchOutput(int fd)
{
    outputFd = fd;
    outputBase = (long)lseek(fd, 0, SEEK_CUR);
}

void failOutput(int err)
{
    if (outputErrno == 0)
        outputErrno = err;
}

int outputError(void)
{
    return outputErrno;
}
