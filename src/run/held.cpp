// src/run/held.cpp: lines put aside until they may be written.  A
// file's lines cannot go out before those of every file ahead of it, nor
// before its scan is known to stand; meanwhile they wait in memory, and
// past a bound in a spill file, so that a file with a huge output (a
// register header) costs disk cache rather than memory.
#include "run/run_int.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"
#include "sys/sys.h"
#include "tagfile/tagfile.h"

static void append(HeldOutput *held, Piece *piece)
{
    piece->next = NULL;
    if (held->last != NULL)
        held->last->next = piece;
    else
        held->first = piece;
    held->last = piece;
}

void holdMemory(HeldOutput *held, char *data, size_t n)
{
    Piece *piece = (Piece *)allocOrDie(sizeof *piece);
    piece->data = data;
    piece->length = n;
    piece->spill = NULL;
    piece->offset = 0;
    append(held, piece);
    held->memory += n;
}

void holdSpilled(HeldOutput *held, Spill *spill, long offset, size_t n)
{
    held->spilled += n;
    Piece *last = held->last;
    // Consecutive pieces of one file lie end to end in the spill file.
    if (last != NULL && last->data == NULL && last->spill == spill &&
        last->offset + (long)last->length == offset) {
        last->length += n;
        return;
    }
    Piece *piece = (Piece *)allocOrDie(sizeof *piece);
    piece->data = NULL;
    piece->length = n;
    piece->spill = spill;
    piece->offset = offset;
    append(held, piece);
}

int spillWrite(Spill *spill, long offset, const char *data, size_t n)
{
    if (spill->broken)
        return 0;
    if (spill->fd < 0) {
        char name[PATH_MAX];
        spill->fd = makeScratchFile(name, sizeof name);
    }
    if (spill->fd < 0 || !pwriteAll(spill->fd, data, n, offset)) {
        // A full disk: the lines stay in memory from now on.
        spill->broken = 1;
        return 0;
    }
    return 1;
}

void spillClose(Spill *spill)
{
    if (spill->fd >= 0)
        close(spill->fd);
    spill->fd = -1;
}

void writePiece(WriterInfo *out, const Piece *piece, char *buffer, size_t size)
{
    if (piece->data != NULL) {
        writeOutput(out, piece->data, piece->length);
        return;
    }
    long offset = piece->offset;
    size_t left = piece->length;
    while (left > 0) {
        size_t want = left < size ? left : size;
        ssize_t got = preadSome(piece->spill->fd, buffer, want, offset);
        if (got <= 0) {
            // What was written to the spill file cannot be read back: the
            // output would lack lines, which is a failure of the output.
            failOutput(out, got < 0 ? errno : EIO);
            return;
        }
        writeOutput(out, buffer, (size_t)got);
        offset += (long)got;
        left -= (size_t)got;
    }
}

void freePieces(Piece *first)
{
    while (first != NULL) {
        Piece *next = first->next;
        free(first->data);
        free(first);
        first = next;
    }
}
