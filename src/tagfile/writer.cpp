// src/tagfile/writer.cpp: the descriptor writer.  The run's lines go to the
// descriptor of the tag output, not through stdio, so that large pieces
// are not copied once more; a failed scan's lines are cut off again.
//
// A new tag file is given its room on disk ahead of the lines, a quarter
// of its length at a time, and cut to its length at the end.  Writes into
// room set aside take no reservation of their own, so that ext4 has
// nothing to allocate when the file is renamed over the old one (it would
// otherwise start writing the whole file out inside the rename); and a
// full disk shows as an error of the output at once.
#include "tagfile/tagfile.h"
#include "tagfile/tagfile_int.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/base.h"
#include "sys/sys.h"

#ifndef RIVOR_SMALL_BUFFERS
enum { ROOM_MIN = 1024 * 1024 };  // room added at a time, at least
#else
enum { ROOM_MIN = 4 * 1024 };
#endif

// The writer's state, file-scope for now as the run has one output; a run
// record passed by pointer is to hold it.
//
// outputBase is the offset where the run's first line went, or -1 when
// the output cannot be repositioned (a pipe).  Appending, the descriptor's
// own offset says nothing (standard output redirected with ">>" starts at
// 0 although the file may hold lines that are not this run's), so the end
// of the file counts.
static int outputFd = -1;
static long outputBase;
static long outputDone;
static int outputErrno;  // the first failure; 0 when none
// The file offset the next write goes to, when the output can be
// repositioned.
static long outputPos;
// The end of the room set aside in the file (an offset), or -1 when none
// is (not a new file, or a file system that cannot).
static long outputRoom = -1;

#ifdef __linux__
// Extend the room to end: 1, or 0 with errno set.
static int roomTo(long end)
{
    return reserveRoom(outputFd, outputRoom, end - outputRoom);
}

static int isFull(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}
#endif

// Set room aside for n more bytes; a full disk fails the output.
static void makeRoom(size_t n)
{
#ifdef __linux__
    long need = outputPos + (long)n;
    if (outputRoom < 0 || need <= outputRoom)
        return;
    long grow = need / 4;
    long end = need + (grow > ROOM_MIN ? grow : (long)ROOM_MIN);
    // Near a full disk (or a limit on the file's size) the room to spare
    // may be what is missing.
    int done = roomTo(end) || (isFull(errno) && roomTo(end = need));
    if (done)
        outputRoom = end;
    else if (isFull(errno))
        outputErrno = errno;  // the write would fail the same way
    else
        outputRoom = -1;      // no room to be had here: plain writes
#else
    (void)n;
#endif
}

void writeOutputV(struct iovec *iov, int count)
{
    if (outputRoom >= 0) {
        size_t n = 0;
        for (int i = 0; i < count; i++)
            n += iov[i].iov_len;
        makeRoom(n);
    }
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
        outputPos += (long)done;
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
    makeRoom(n);
    while (n > 0 && outputErrno == 0) {
        ssize_t done = copy_file_range(fd, &from, outputFd, NULL, n, 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        outputDone += (long)done;
        outputPos += (long)done;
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
    if (!truncateAll(outputFd, (long)at) || lseek(outputFd, at, SEEK_SET) != at) {
        // The failed scan's lines would stay: the output is spoilt.
        outputErrno = errno;
        return;
    }
    outputDone = written;
    outputPos = (long)at;
    // The cut took the room past it too.
    if (outputRoom >= 0)
        outputRoom = (long)at;
}

void endOutput(void)
{
    if (outputRoom < 0)
        return;
    outputRoom = -1;
    if (!truncateAll(outputFd, outputPos) && outputErrno == 0)
        outputErrno = errno;
}

// Room is set aside in a new file of this run only: the room past the end
// of any other file is no one's.
static void startRoom(void)
{
    outputPos = outputBase;
    outputRoom = TagFile.mode == OUTPUT_NEW && outputBase >= 0 ? outputBase : -1;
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
    startRoom();
}

void switchOutput(int fd)
{
    // The file left is read back by its length: its room goes first.
    endOutput();
    outputFd = fd;
    outputBase = (long)lseek(fd, 0, SEEK_CUR);
    startRoom();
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
