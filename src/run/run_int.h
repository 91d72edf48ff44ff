// src/run/run_int.h: what the files of the parallel run share: the pieces
// of one file's procedure, and the lines put aside until they may be
// written.
#ifndef RIVOR_RUN_INT_H
#define RIVOR_RUN_INT_H

#include <stddef.h>

#include "input/input.h"
#include "tagfile/tagfile.h"

// The message for a name that cannot stand in a tag line, as a heap
// string, or null when the name is fine.
char *nameProblem(const char *name);
// The message of a source that could not be read, err being what the
// reader says (an errno, NOT_REGULAR_FILE or BINARY_FILE), as a heap
// string.
char *sourceErrorMessage(const char *name, int err);
// A new scan record; a shortage of memory ends the program.
ScanInfo *scanOrDie(void);

// A file of the scan's own for lines that would take too much memory to
// hold; unlinked as soon as it is made, so nothing is ever left behind.
struct Spill {
    int fd;        // -1 until first needed
    int broken;    // it could not be made or written: hold in memory
    long end;      // offset where the next piece goes
    long pending;  // bytes of pieces in it not yet written out
};

// A run of finished lines, in memory or in a spill file.
struct Piece {
    Piece *next;
    char *data;     // heap bytes, or null: the bytes are in spill
    size_t length;
    Spill *spill;
    long offset;    // where in spill
};

// The lines of one file that wait for the output, in order.
struct HeldOutput {
    Piece *first;
    Piece *last;
    size_t memory;   // bytes of the pieces in memory
    size_t spilled;  // bytes of the pieces in a spill file
};

// Append n bytes at data, which the held output takes over (heap).
void holdMemory(HeldOutput *held, char *data, size_t n);
// Append the n bytes that spillWrite put at offset of spill.
void holdSpilled(HeldOutput *held, Spill *spill, long offset, size_t n);
// Put n bytes at offset of spill, making the file on first use: 1 when
// done, 0 when it cannot be (spill is then marked broken).
int spillWrite(Spill *spill, long offset, const char *data, size_t n);
// Close the spill file, if any.
void spillClose(Spill *spill);
// Write a piece to the tag output; buffer (of size bytes) is for the
// spilled ones.
void writePiece(WriterInfo *out, const Piece *piece, char *buffer, size_t size);
// Free a list of pieces (their spilled bytes are the caller's to count).
void freePieces(Piece *first);

#endif
