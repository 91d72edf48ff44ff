// src/driver/driver_int.h: what the driver's files share: the tag output
// as the run writes it, the names to tag, the per-file procedure's pieces,
// and the parallel run.
#ifndef RIVOR_DRIVER_INT_H
#define RIVOR_DRIVER_INT_H

#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/uio.h>

#include "input/input.h"
#include "options/options.h"
#include "output/output.h"

// ---- the tag output (tagfile.cpp, output.cpp) -----------------------------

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
extern TagFileInfo TagFile;

// What a run for --refs sets besides the options given.
void takeRefsOptions(void);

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
// Go on writing at fd, from its current offset.
void switchOutput(int fd);
// Spoil the output with err, unless it is spoilt already.
void failOutput(int err);
// The first failure of the output (errno), 0 when none.
int outputError(void);
// The last line is written: the room set aside past it is given back.
void endOutput(void);

// Sources that could not be read: the run reports them and ends with
// status 1, but the tag file holds the others' lines.
extern int SourceErrors;
// Names that could not be read at all (a binary file aside); the writer counts them.
extern int SourcesUnreadable;

#ifdef RIVOR_STATS
// Files scanned a second time, for the benchmark's build only.
extern int Rescans;
#endif

// ---- interruptions (signals.cpp) ---------------------------------------------

// Catch SIGHUP, SIGINT and SIGTERM: the handler clears what clearOnStop
// clears and ends the process by the signal.
void catchStopSignals(void);
// Block those signals in the calling thread, so that threads started now
// leave them to the main thread; *old receives the mask to restore.
void blockStopSignals(sigset_t *old);
void restoreSignals(const sigset_t *old);
// Have an interruption remove the file name (copied): a slot for
// forgetOnStop, or -1 when no slot is free.
int removeOnStop(const char *name);
void forgetOnStop(int slot);
// Have an interruption cut the file open at fd back to length; -1: none.
void cutBackOnStop(int fd, long length);
// Remove and cut back what an interruption would; safe in a handler.
void clearOnStop(void);

// ---- system calls (sys.cpp) --------------------------------------------------

// Write n bytes, after signals and short counts: 1, or 0 with errno set.
int writeAll(int fd, const char *data, size_t n);
int pwriteAll(int fd, const char *data, size_t n, long offset);
// read and pread, again after a signal.
ssize_t readSome(int fd, char *buf, size_t n);
ssize_t preadSome(int fd, char *buf, size_t n, long offset);
// Read exactly n bytes at offset: 1, or 0 with errno set (EIO: too short).
int preadAll(int fd, char *buf, size_t n, long offset);
// "name: system error text\n", the perror form, with the name shown
// safely, as a heap string.
char *errorMessage(const char *name, int err);
// The message itself, or "Insufficient memory" and the end of the run.
char *messageOrDie(char *message);
// The same on standard error.
void reportError(const char *name, int err);

// ---- the names to tag (names.cpp) ------------------------------------------

struct WalkFrame;
struct IgnoreRules;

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
    // The ignore files of the directories above the top, up to the top of
    // its work tree, the outermost first.
    IgnoreRules **outer;
    int outerCount;
    int inWorkTree;        // the top is in a git work tree
    // Names relative to a tag file elsewhere (nameBaseStart): the path from
    // its directory to the walk's top, with its '/', or null when the
    // names stay as they are; and the name handed out last, so made.
    char *rebase;
    const char *tagName;   // null when the name handed out is also the tag's
    char *tagBuffer;       // where it is made
    size_t tagBufferSize;
};

// What nextName hands out.
enum { NAME_END = 0, NAME_FILE = 1, NAME_MESSAGE = 2 };

// Where the names of the walk are written from: the directory of the tag
// file tagFileName (null: standard output, the current directory).  A
// name given that cannot be reached from there is said so once.
void nameBaseStart(const char *tagFileName);
// The tag file's directory, resolved, when it is not the current one;
// else null.
const char *tagDirectory(void);
// The path from directory `from` to `to`, both absolute and resolved
// ("../../src/x"; "" when they are one; `to` itself when they share no
// directory but the root), as a heap string.
char *relativePath(const char *from, const char *to);
// The path from the tag file's directory to the walk's top (null: the
// current directory), with its '/', as a heap string; null when the
// names stay as they are.
char *rebaseOf(const char *top);
// The next name, valid until the next call: NAME_FILE with *name set (and
// source->tagName, when not null, the name its tag lines give);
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
// For a run that read no source: say so when no name said why (a list
// without names).
void reportNothingRead(const NameSource *source);

// Walk the directory top (null: the current one, its names shown without
// "./"), for walkNext to hand out.
void walkStart(NameSource *source, const char *top);
// The next file or message of the walk, as nextName; NAME_END when the
// walk is done.
int walkNext(NameSource *source, const char **name);
// Free what the walk holds.
void walkStop(NameSource *source);

// ---- ignore files (ignore.cpp) ----------------------------------------------

// Which ignore files a directory holds.
enum { IGNORE_GITIGNORE = 1, IGNORE_DOTIGNORE = 2, IGNORE_GIT = 4 };

// The patterns of the ignore files of directory dir that `which` names
// (IGNORE_GIT: the exclude file of the work tree whose top dir is), or
// null when they hold none.  base, when not empty, is the path from dir to
// where the relative paths given to ignoreDecision start, with its '/'.
IgnoreRules *loadIgnoreRules(const char *dir, unsigned which, const char *base);
void freeIgnoreRules(IgnoreRules *rules);
// 1 when the rules are those of the top of a work tree.
int isRepositoryTop(const IgnoreRules *rules);
// What the rules say of an entry: 1 ignored, 0 taken back in by a '!'
// pattern, -1 when no pattern matches.  relative is its path from the
// rules' directory (past base), name (nameLength bytes) its last part.
int ignoreDecision(const IgnoreRules *rules, const char *relative, const char *name,
                   size_t nameLength, int isDirectory);
// A gitignore(5) pattern against a path: 1 when it matches.
int ignoreMatch(const char *pattern, const char *text);

// ---- the per-file procedure's pieces (driver.cpp) --------------------------

// The message for a name that cannot stand in a tag line, as a heap
// string, or null when the name is fine.
char *nameProblem(const char *name);
// The message of a source that could not be read, err being what the
// reader says (an errno, NOT_REGULAR_FILE or BINARY_FILE), as a heap
// string.
char *sourceErrorMessage(const char *name, int err);
// Files opened for a scan in this run, by every scan record so far.
extern long SourcesRead;
// A new scan record; a shortage of memory ends the program.
ScanInfo *scanOrDie(void);

// ---- scratch files (scratch.cpp) --------------------------------------------

// A new empty file in $TMPDIR, open for reading and writing and without a
// name, so that it never outlives the run; the directory's name (for
// messages) goes to dirName.  -1 with errno set when none can be made.
int makeScratchFile(char *dirName, size_t size);

// ---- the sort (sort.cpp) ----------------------------------------------------

// The type byte of a line whose tag type is not known.
enum { NO_TYPE = TAG_TYPE_COUNT };
// The tag type of a line of an old tag file, as its kind field says (an
// extended line's), or NO_TYPE.
int typeOfOldLine(const char *line, size_t length);

struct SortEntry;

// The sorted runs of one worker's lines, end to end in a scratch file.
// Records are a TagType byte, the line and its line feed.
struct RunSet {
    int fd;              // the scratch file; -1 until the first run
    char name[4096];     // its directory, for messages
    long end;            // its length
    long *starts;        // where each run starts; run i ends where i + 1 starts
    int count, capacity;
    int error;           // errno of a failed write; the runs are then spoilt
    SortEntry *index;    // scratch for sorting a run
    size_t indexCapacity;
    char *stage;         // scratch for writing a run
};

void runSetInit(RunSet *set);
// Sort the n bytes of records (whole ones) and append them as one run,
// repeated lines dropped.
void runSetAdd(RunSet *set, const char *records, size_t n);
// The last run is in: free what sorting a run takes.
void runSetSeal(RunSet *set);
// Drop the runs from index from on (a rescanned file's); -1: none.
void runSetDrop(RunSet *set, int from);
void runSetFree(RunSet *set);
// Free count sets at once.
void runSetsFree(RunSet *sets, int count);
// Merge the runs of every set, and a sorted stretch of plain lines (an old
// tag file; sortedLength 0 for none), with `threads` threads, and write the
// result to the tag output, repeated lines dropped; with Option.warnings
// the names tagged more than once go to standard error, before all lines
// when warningsFirst is set, else as they are found.  1 when done, 0 when
// a run could not be read (reported).
int mergeRuns(RunSet *sets, int numSets, const char *sorted, size_t sortedLength, int threads,
              int warningsFirst);
// The order of the sort: bytes as unsigned, then the shorter first.
int compareBytes(const char *a, size_t an, const char *b, size_t bn);
// The length of the name that begins a line: up to its first tab.
size_t lineNameLength(const char *line, size_t length);
// Where the lines of a type stand among the lines of one name: lower first.
int rankOfType(int type);
// Bytes of lines each worker sorts at a time, when there are `workers`.
size_t runBufferSize(int workers);

// ---- the end of the run (post.cpp) -------------------------------------------

// Sort the runs of the workers (with the lines of the old tag file under
// -a) into the tag output: 1 when all went well.
int sortTagOutput(RunSet *sets, int numSets, int threads);

// ---- --update (update.cpp) ---------------------------------------------------

// The old lines of the file name go: it was scanned, or it is gone.  Safe
// from any thread.
void updateNoteFile(const char *name);
// The old lines of every file below directory top go (null: the current
// directory, its names shown bare): the walk finds those that are still
// there.
void updateNoteTop(const char *top);
// The lines of the files below directory dir (as the tag file names it)
// stay, unless the file itself is noted: the walk could not read it.
void updateKeepBelow(const char *dir);
// 1 when some old lines are to go.
int updateNotedAny(void);
// Write the new tag file: the old one without the lines that go, and the
// run's new lines, sorted in (from the sets' runs) or at the end (unsorted,
// from the scratch output).  1 when done.
int updateTagFile(RunSet *sets, int numSets);

// Start a thread with a stack that holds the deepest nesting the analysis
// follows: 1 when it runs.
int startThread(pthread_t *thread, void *(*run)(void *), void *arg);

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

// Workers the run uses: the CPUs this process may run on.
int workerCount(void);
// Tag every name of source with `workers` threads, the output in the order
// of the names, byte for byte as one scan after another would give it;
// TagFile.numTags counts the lines.  1 when done, 0 when a list could
// not be read on (reported once the names before it are written), -1 when
// no thread could be started: then nothing is done yet.
// With sorted set (an array of `workers` sets) the lines go to the sets'
// sorted runs instead of the output.
int tagInParallel(NameSource *source, int workers, RunSet *sorted);

#endif
