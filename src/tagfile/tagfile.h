// src/tagfile/tagfile.h: the tag output: the tag file's guard and its
// replacement, the descriptor writer the run's lines go through, what an
// interruption clears, and the run's scratch files.
#ifndef RIVOR_TAGFILE_H
#define RIVOR_TAGFILE_H

#include <limits.h>
#include <signal.h>
#include <stddef.h>
#include <sys/uio.h>

// Where the run's lines go.
enum OutputMode {
    OUTPUT_NONE,       // not open, or finished
    OUTPUT_STDOUT,     // straight to standard output
    OUTPUT_NEW,        // a new file that replaces the tag file at the end
    OUTPUT_IN_PLACE,   // a scratch file, copied into the tag file itself at the end
    OUTPUT_DEVICE,     // a device or a FIFO named as the tag file: as the lines come
    OUTPUT_APPEND,     // appended to the tag file, cut back on failure
};

// The descriptor writer: where the run's lines go, and how far.
struct WriterInfo {
    int fd;
    // Where the run's first line went, or -1 when the output cannot be
    // repositioned (a pipe).  Appending, the descriptor's own offset says
    // nothing (standard output redirected with ">>" starts at 0 although
    // the file may hold lines that are not this run's), so the end of the
    // file counts.
    long base;
    long done;    // bytes written in this run
    int err;      // the first failure (errno); 0 when none
    long pos;     // the file offset the next write goes to, when it can be repositioned
    // The end of the room set aside in the file (an offset), or -1 when
    // none is (not a new file, or a file system that cannot).
    long room;
    int newFile;  // the output is a new file of this run: room may be set aside
};

// The replacement of a named tag file, the tag output's own: no other
// room reads it.
struct ReplaceInfo {
    // The new file beside the tag file, while it is unfinished.
    char newName[PATH_MAX];
    int newStopSlot;
    // The file the new one replaces: the tag file, or what its links lead
    // to (heap).
    char *targetName;
    // Appending in place: the old length, cut back to on failure; where
    // the old header says the file is sorted (each "1"); and whether its
    // last line lacks its line feed, which the first new line must not be
    // glued to.
    long oldLength;
    long *sortedFlags;
    int numSortedFlags;
    int missingLineFeed;
    // The old file holds lines of its own (its header among them), which
    // -a keeps: then the run writes no header of its own.
    int oldHasLines;
    // -a -u onto a file without a header (one written sorted without -X,
    // or by another program): an editor would search it by halves and miss
    // the lines added at its end, so it is written anew, the word that it
    // is unsorted first, then its own lines, then the run's.
    int copyOld;
    // Rewriting in place: the tag file itself, open for writing, and
    // whether this run made it (it is removed again when the run fails).
    int inPlaceFd;
    int inPlaceCreated;
    int inPlaceStopSlot;
    // --update: the new tag file, while the run's unsorted lines go to a
    // scratch file first; -1 when none.
    int updateFinalFd;
};

// The one record of the tag output, part of the run's record.
struct TagFileInfo {
    const char *name;  // for messages: the tag file's name as given; null for stdout
    int fd;            // where the lines are written
    int numTags;       // lines written in this run, tag and xref alike
    OutputMode mode;
    const char *path;  // the file fd writes; null for stdout
    int oldFd;         // -a, sorted: the old tag file, read into the sort; else -1
    int updateOld;     // --update of a tag file that exists: its lines are kept
    ReplaceInfo replace;
    WriterInfo writer;
};

// A tag output not yet open.
void tagFileInit(TagFileInfo *tagFile);

// True when name exists, has a first line, and that line is no tag line.
int isSourceFile(const char *name);
// True when the file open at fd is empty or its first line is one the
// guard takes (read from offset 0, the descriptor's offset left alone).
// Else *line (heap; the caller frees it) and *length hold that line.
int firstLineIsTagLine(int fd, char **line, size_t *length);

// -a and --update: the shaping options not given are taken from the tag
// file's header, if it says them.  RUN_ON, or 1 when one given differs
// (reported): the run ends.
int takeTagFileForm(void);
// Open the run's output: standard output, or the tag file's new file
// beside it (or the tag file itself).  RUN_ON, or the status to end with
// when the tag file is no tag file or the output cannot be opened
// (reported; what was made for it goes at the end of the process).
int openTagOutput(TagFileInfo *tagFile, int toStdout);
// End the output: with keep set the new file replaces the tag file (an
// appended file keeps its new lines); else the old tag file stays as it
// was.  1 when that succeeded; a failure is reported.
int finishTagOutput(TagFileInfo *tagFile, int keep);
// --update: make the new tag file the output, after the scratch file the
// run's own lines went to (unsorted: returned in *scratch, else -1); the
// old tag file's descriptor is returned.
int takeFinalOutput(TagFileInfo *tagFile, int *scratch);
// Have the end of the process leave the old tag file as it was when the
// run ends before finishTagOutput: the exit handler finishes tagFile,
// without keeping its lines.
void abandonAtExit(TagFileInfo *tagFile);

// Make tagFile->fd, just opened, the output of the files to come.
void startTagOutput(TagFileInfo *tagFile);
// Write n bytes at the end of the tag output.  A failure is remembered and
// reported when the output is closed; later writes are then dropped.
void writeOutput(WriterInfo *out, const char *data, size_t n);
// Write the one pseudo-tag line saying the file is unsorted, for a file
// without a header that unsorted lines are added to.
void writeUnsortedLine(WriterInfo *out);
// The same for the pieces of iov, in one system call where it can.
void writeOutputV(WriterInfo *out, struct iovec *iov, int count);
// Copy n bytes at offset of the file open at fd to the end of the tag
// output, as writeOutput writes.
void copyIntoOutput(WriterInfo *out, int fd, long offset, size_t n);
// Bytes written to the tag output in this run so far.
long outputWritten(const WriterInfo *out);
// 1 when lines written can be taken back (the output is a file).
int outputRewindable(const WriterInfo *out);
// Cut the tag output back to the first `written` bytes of this run; a cut
// that fails spoils the output.
void cutOutput(WriterInfo *out, long written);
// Spoil the output with err, unless it is spoilt already.
void failOutput(WriterInfo *out, int err);
// The first failure of the output (errno), 0 when none.
int outputError(const WriterInfo *out);
// The last line is written: the room set aside past it is given back.
void endOutput(WriterInfo *out);

// Catch SIGHUP, SIGINT and SIGTERM: the handler clears what clearOnStop
// clears and ends the process by the signal.
void catchStopSignals(void);
// Block those signals in the calling thread, so that threads started now
// leave them to the main thread; *old receives the mask to restore.
void blockStopSignals(sigset_t *old);
void restoreSignals(const sigset_t *old);
// Remove and cut back what an interruption would; safe in a handler.
void clearOnStop(void);

// A new empty file in $TMPDIR, open for reading and writing and without a
// name, so that it never outlives the run; the directory's name (for
// messages) goes to dirName.  -1 with errno set when none can be made.
int makeScratchFile(char *dirName, size_t size);

#endif
