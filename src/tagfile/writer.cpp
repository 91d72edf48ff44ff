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

#ifdef __linux__
// Extend the room to end: 1, or 0 with errno set.
static int roomTo(WriterInfo *out, long end)
{
    return reserveRoom(out->fd, out->room, end - out->room);
}

static int isFull(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}
#endif

// Set room aside for n more bytes; a full disk fails the output.
static void makeRoom(WriterInfo *out, size_t n)
{
#ifdef __linux__
    long need = out->pos + (long)n;
    if (out->room < 0 || need <= out->room)
        return;
    long grow = need / 4;
    long end = need + (grow > ROOM_MIN ? grow : (long)ROOM_MIN);
    // Near a full disk (or a limit on the file's size) the room to spare
    // may be what is missing.
    int done = roomTo(out, end) || (isFull(errno) && roomTo(out, end = need));
    if (done)
        out->room = end;
    else if (isFull(errno))
        out->err = errno;  // the write would fail the same way
    else
        out->room = -1;      // no room to be had here: plain writes
#else
    (void)out;
    (void)n;
#endif
}

void writeOutputV(WriterInfo *out, struct iovec *iov, int count)
{
    if (out->room >= 0) {
        size_t n = 0;
        for (int i = 0; i < count; i++)
            n += iov[i].iov_len;
        makeRoom(out, n);
    }
    while (count > 0 && out->err == 0) {
        ssize_t done = writev(out->fd, iov, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // Reported when the output is closed; what follows is dropped.
            out->err = done < 0 ? errno : EIO;
            return;
        }
        out->done += (long)done;
        out->pos += (long)done;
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

void writeOutput(WriterInfo *out, const char *data, size_t n)
{
    if (n == 0)
        return;
    struct iovec one = { (void *)data, n };
    writeOutputV(out, &one, 1);
}

void copyIntoOutput(WriterInfo *out, int fd, long offset, size_t n)
{
    // In the kernel, file to file, while the system can.
    off_t from = (off_t)offset;
#ifdef __linux__
    makeRoom(out, n);
    while (n > 0 && out->err == 0) {
        ssize_t done = copy_file_range(fd, &from, out->fd, NULL, n, 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        out->done += (long)done;
        out->pos += (long)done;
        n -= (size_t)done;
    }
#endif
    if (n == 0 || out->err != 0)
        return;
    char buffer[1 << 16];
    while (n > 0 && out->err == 0) {
        ssize_t got = preadSome(fd, buffer, n < sizeof buffer ? n : sizeof buffer, (long)from);
        if (got <= 0) {
            out->err = got < 0 ? errno : EIO;
            return;
        }
        writeOutput(out, buffer, (size_t)got);
        from += got;
        n -= (size_t)got;
    }
}

long outputWritten(const WriterInfo *out)
{
    return out->done;
}

int outputRewindable(const WriterInfo *out)
{
    return out->base >= 0;
}

void cutOutput(WriterInfo *out, long written)
{
    if (out->base < 0 || written >= out->done || out->err != 0)
        return;
    off_t at = (off_t)(out->base + written);
    if (!truncateAll(out->fd, (long)at) || lseek(out->fd, at, SEEK_SET) != at) {
        // The failed scan's lines would stay: the output is spoilt.
        out->err = errno;
        return;
    }
    out->done = written;
    out->pos = (long)at;
    // The cut took the room past it too.
    if (out->room >= 0)
        out->room = (long)at;
}

void endOutput(WriterInfo *out)
{
    if (out->room < 0)
        return;
    out->room = -1;
    if (!truncateAll(out->fd, out->pos) && out->err == 0)
        out->err = errno;
}

// Room is set aside in a new file of this run only: the room past the end
// of any other file is no one's.
static void startRoom(WriterInfo *out)
{
    out->pos = out->base;
    out->room = out->newFile && out->base >= 0 ? out->base : -1;
}

void startTagOutput(TagFileInfo *tagFile)
{
    WriterInfo *out = &tagFile->writer;
    out->fd = tagFile->fd;
    out->newFile = tagFile->mode == OUTPUT_NEW;
    int flags = fcntl(out->fd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        out->base = (long)lseek(out->fd, 0, SEEK_END);
    else
        out->base = (long)lseek(out->fd, 0, SEEK_CUR);
    out->done = 0;
    out->err = 0;
    startRoom(out);
}

void switchOutput(WriterInfo *out, int fd)
{
    // The file left is read back by its length: its room goes first.
    endOutput(out);
    out->fd = fd;
    out->base = (long)lseek(fd, 0, SEEK_CUR);
    startRoom(out);
}

void failOutput(WriterInfo *out, int err)
{
    if (out->err == 0)
        out->err = err;
}

int outputError(const WriterInfo *out)
{
    return out->err;
}
