// src/tagfile/tagfile.h: the tag output: the tag file's guard and its
// replacement, the descriptor writer the run's lines go through, what an
// interruption clears, and the run's scratch files.
#ifndef RIVOR_TAGFILE_H
#define RIVOR_TAGFILE_H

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

// The one record of the tag output.
struct TagFileInfo {
    const char *name;  // for messages: the tag file's name as given; null for stdout
    int fd;            // where the lines are written
    int numTags;       // lines written in this run, tag and xref alike
    OutputMode mode;
    const char *path;  // the file fd writes; null for stdout
    int oldFd;         // -a, sorted: the old tag file, read into the sort; else -1
    int updateOld;     // --update of a tag file that exists: its lines are kept
};
// File-scope for now, as the run has one tag output; a run record passed
// by pointer is to hold it.
extern TagFileInfo TagFile;

// True when name exists, has a first line, and that line is no tag line.
int isSourceFile(const char *name);
// True when the file open at fd is empty or its first line is one the
// guard takes (read from offset 0, the descriptor's offset left alone).
// Else *line (heap; the caller frees it) and *length hold that line.
int firstLineIsTagLine(int fd, char **line, size_t *length);

// -a and --update: the shaping options not given are taken from the tag
// file's header, if it says them; one given that differs ends the run.
void takeTagFileForm(void);
// Open the run's output: standard output, or the tag file's new file
// beside it (or the tag file itself).  A tag file that
// is no tag file, or an output that cannot be opened, ends the program.
void openTagOutput(int toStdout);
// End the output: with keep set the new file replaces the tag file (an
// appended file keeps its new lines); else the old tag file stays as it
// was.  1 when that succeeded; a failure is reported.
int finishTagOutput(int keep);
// --update: make the new tag file the output, after the scratch file the
// run's own lines went to (unsorted: returned in *scratch, else -1); the
// old tag file's descriptor is returned.
int takeFinalOutput(int *scratch);
// The exit handler: a run that ends before finishTagOutput keeps the old
// tag file.
void abandonAtExit(void);

// Make TagFile.fd, just opened, the output of the files to come.
void startTagOutput(void);
// Write n bytes at the end of the tag output.  A failure is remembered and
// reported when the output is closed; later writes are then dropped.
void writeOutput(const char *data, size_t n);
// The same for the pieces of iov, in one system call where it can.
void writeOutputV(struct iovec *iov, int count);
// Copy n bytes at offset of the file open at fd to the end of the tag
// output, as writeOutput writes.
void copyIntoOutput(int fd, long offset, size_t n);
// Bytes written to the tag output in this run so far.
long outputWritten(void);
// 1 when lines written can be taken back (the output is a file).
int outputRewindable(void);
// Cut the tag output back to the first `written` bytes of this run; a cut
// that fails spoils the output.
void cutOutput(long written);
// Spoil the output with err, unless it is spoilt already.
void failOutput(int err);
// The first failure of the output (errno), 0 when none.
int outputError(void);
// The last line is written: the room set aside past it is given back.
void endOutput(void);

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
