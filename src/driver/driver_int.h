// src/driver/driver_int.h: what the driver's files share: the tag output
// as the run writes it, the names to tag, the per-file procedure's pieces,
// and the parallel run.
#ifndef RIVOR_DRIVER_INT_H
#define RIVOR_DRIVER_INT_H

#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/uio.h>

#include "input/input.h"
#include "output/output.h"

// ---- the tag output (driver.cpp) -------------------------------------------

// Write n bytes at the end of the tag output.  A failure is remembered and
// reported when the output is closed; later writes are then dropped.
void writeOutput(const char *data, size_t n);
// The same for the pieces of iov, in one system call where it can.
void writeOutputV(struct iovec *iov, int count);
// Bytes written to the tag output in this run so far.
long outputWritten(void);
// 1 when lines written can be taken back (the output is a file).
int outputRewindable(void);
// Cut the tag output back to the first `written` bytes of this run.
void cutOutput(long written);

#ifdef RIVOR_STATS
// Files scanned a second time, for the benchmark's build only.
extern int Rescans;
#endif

// ---- the names to tag (names.cpp) ------------------------------------------

struct WalkFrame;

// The list file's lines first, then the command-line names; with -R a
// directory among them is walked in their place (the current one when no
// name is given at all).
struct NameSource {
    FILE *list;            // null once the list is done, or without one
    const char *listName;  // for messages
    char **args;           // the command-line names still to come
    char *line;            // getline's buffer
    size_t size;
    int walkCurrent;       // -R and no name: the current directory is walked
    long handedOut;        // names and messages handed out so far
    // The walk (walk.cpp).
    WalkFrame *frames;     // the directories being walked, the top first
    int depth;
    int room;
    char *path;            // the name handed out last
    size_t pathSize;
    size_t topLength;      // bytes of the directory named before a path below it
    char *walkTop;         // the directory named, for its message
    long walkFound;        // files found below it
    char *message;         // handed out as a name of its own
    int messagePending;
};

// What nextName hands out.
enum { NAME_END = 0, NAME_FILE = 1, NAME_MESSAGE = 2 };

// The next name, valid until the next call: NAME_FILE with *name set;
// NAME_MESSAGE with *name a message for stderr, in its place among the
// names (a directory of the walk that cannot be read); NAME_END at the
// end; -1 when the list cannot be read on, errno saying why.
int nextName(NameSource *source, const char **name);
// The message of a list that cannot be read on, in the perror form, as a
// heap string; err is the errno that nextName left.
char *listErrorMessage(const NameSource *source, int err);
// Starts with the list named listName (null: none; "-": standard input),
// then args; a list that cannot be opened ends the program.
void openNameSource(NameSource *source, const char *listName, char **args);
// Frees what the source holds.
void closeNameSource(NameSource *source);

// Walk the directory top (null: the current one, its names shown without
// "./"), for walkNext to hand out.
void walkStart(NameSource *source, const char *top);
// The next file or message of the walk, as nextName; NAME_END when the
// walk is done.
int walkNext(NameSource *source, const char **name);
// Free what the walk holds.
void walkStop(NameSource *source);

// ---- the per-file procedure's pieces (driver.cpp) --------------------------

// The message for a name that cannot stand in a tag line, as a heap
// string, or null when the name is fine.
char *nameProblem(const char *name);
// "name: system error text\n", the perror form, with the name shown
// safely, as a heap string.
char *errorMessage(const char *name, int err);
// The message of a file not read, as the reader's hook is told of it.
char *skipMessage(const char *name, int err, const char *why);
// Files opened for a scan in this run, by every scan record so far.
extern long SourcesRead;
// A new scan record; a shortage of memory ends the program.
ScanInfo *scanOrDie(void);

// ---- external commands and scratch files (driver.cpp) ---------------------

// Start argv[0] from the search path, with the environment and, over it,
// the entries of set ("NAME=value"; null for none): its process number,
// or -1 when it cannot be started (reported).  Until it is awaited, an
// interrupting signal stops it.
pid_t startCommand(const char *const *argv, const char *const *set);
// Wait for a command that startCommand started: 1 when it exited with
// status 0, 0 otherwise or for -1.
int awaitCommand(pid_t pid);
// A new empty file in $TMPDIR, open for writing, that an interrupting
// signal removes; *name receives its name.  -1 when none can be made.
int makeScratchFile(char **name);
// Remove a file that makeScratchFile made.
void removeScratchFile(const char *name);

// ---- the sort in parts (parts.cpp) -------------------------------------------

// Sort the tag file at path in byte order with repeated lines dropped, the
// result written back into it, as "sort -u -o path path" does: split by
// ranges of lines into `parts` scratch files, sorted at the same time by
// as many sort commands, then put together again.  1 when all went well
// (the file is then sorted), 0 when a sort failed (the file is then as it
// was), -1 when the file is too small to gain by it or cannot be split:
// nothing was done.
int sortInParts(const char *path, int parts);

// ---- lines put aside (held.cpp) --------------------------------------------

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

// Memory or the end of the program with "Insufficient memory".
void *allocOrDie(size_t size);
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
void writePiece(const Piece *piece, char *buffer, size_t size);
// Free a list of pieces (their spilled bytes are the caller's to count).
void freePieces(Piece *first);

// ---- the parallel run (pool.cpp) -------------------------------------------

// Block SIGHUP, SIGINT and SIGTERM in the calling thread, so that threads
// started now leave them to the main thread; *old receives the mask to
// restore.
void blockInterruptingSignals(sigset_t *old);
// Workers the run uses: the CPUs this process may run on.
int workerCount(void);
// Tag every name of source with `workers` threads, the output in the order
// of the names, byte for byte as one scan after another would give it;
// TagFile.numTags counts the lines.  A list that cannot be read on ends
// the program with status 1 once the names before it are written.  0 when
// no thread could be started: then nothing is done yet.
int tagInParallel(NameSource *source, int workers);

#endif
