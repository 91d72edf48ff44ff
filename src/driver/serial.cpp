// src/driver/serial.cpp: the per-file procedure one file after another,
// in the calling thread: a failed first scan is taken back and the file
// scanned again in retry mode; the lines go out as they come when the
// output can take them back, else once the file is done.
#include "driver/driver.h"

#include "driver/driver_int.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "parse/parse.h"

// The scan record of the one-after-another run and the sink its lines
// collect in.  When the sink fills, the lines of the files before the
// current one are written; so are the current file's when the output can
// take them back, else they are put aside until the file is done.
static ScanInfo *Scan;
static TagSink Sink;
enum { SINK_SIZE = 1024 * 1024 };
// Lines of one file held in memory before the rest goes to a spill file.
enum { FILE_HOLD_MAX = 1024 * 1024 };

static size_t fileMark;    // where the current file's lines start in Sink
static long fileStart;     // bytes of the run's output before them
static int fileWritten;    // some of them are written already
static HeldOutput fileHeld;  // some of them put aside
static Spill fileSpill = { -1, 0, 0, 0 };

static SinkDrain drainInline;
static void drainInline(TagSink *sink)
{
    if (outputRewindable()) {
        if (sink->length > fileMark)
            fileWritten = 1;
        writeOutput(sink->data, sink->length);
    } else {
        writeOutput(sink->data, fileMark);
        size_t n = sink->length - fileMark;
        const char *lines = sink->data + fileMark;
        if (n > 0 && fileHeld.memory + n > FILE_HOLD_MAX &&
            spillWrite(&fileSpill, fileSpill.end, lines, n)) {
            holdSpilled(&fileHeld, &fileSpill, fileSpill.end, n);
            fileSpill.end += (long)n;
        } else if (n > 0) {
            char *copy = (char *)allocOrDie(n);
            memcpy(copy, lines, n);
            holdMemory(&fileHeld, copy, n);
        }
    }
    sink->length = 0;
    fileMark = 0;
}

static void startFile(void)
{
    fileMark = Sink.length;
    fileStart = outputWritten() + (long)Sink.length;
    fileWritten = 0;
}

// Drop the lines of the current file's failed scan.
static void takeBackFile(int numTags)
{
    if (fileWritten) {
        cutOutput(fileStart);
        Sink.length = 0;
        // Lines that the output could not take back stay in it.
    } else {
        Sink.length = fileMark;
    }
    freePieces(fileHeld.first);
    fileHeld = HeldOutput();
    fileSpill.end = 0;
    Sink.numTags = numTags;
}

// The current file is done: what was put aside goes out, then the rest.
static void endFile(void)
{
    if (fileHeld.first == NULL)
        return;
    static char buffer[64 * 1024];
    for (const Piece *p = fileHeld.first; p != NULL; p = p->next)
        writePiece(p, buffer, sizeof buffer);
    freePieces(fileHeld.first);
    fileHeld = HeldOutput();
    fileSpill.end = 0;
    writeOutput(Sink.data, Sink.length);
    Sink.length = 0;
}

void drainTags(void)
{
    if (Sink.length > 0)
        writeOutput(Sink.data, Sink.length);
    Sink.length = 0;
    sinkFree(&Sink);
    if (Scan != NULL)
        SourcesRead += Scan->filesOpened;
    scanFree(Scan);
    Scan = NULL;
    spillClose(&fileSpill);
    fileSpill.broken = 0;
}

#ifdef RIVOR_STATS
int Rescans;
#endif

static ScanInfo *theScan(void)
{
    if (Scan == NULL) {
        Scan = scanOrDie();
        Sink.drain = drainInline;
        sinkReserve(&Sink, SINK_SIZE);
    }
    return Scan;
}

void createTagsForFile(const char *name)
{
    char *problem = nameProblem(name);
    if (problem != NULL) {
        fputs(problem, stderr);
        free(problem);
        return;
    }
    ScanInfo *scan = theScan();
    Sink.numTags = TagFile.numTags;
    for (int retryMode = 0;; retryMode = 1) {
        int numTags = Sink.numTags;
        startFile();
        int ok = tagSourceFile(scan, &Sink, name, retryMode);
        if (scan->file.readError != 0) {
            // Nothing partial of a file that could not be read.
            takeBackFile(numTags);
            SourceErrors++;
            if (scan->file.readError != NOT_REGULAR_FILE && scan->file.readError != EISDIR)
                reportError(name, scan->file.readError);
            break;
        }
        if (!ok && !retryMode) {
#ifdef RIVOR_STATS
            Rescans++;
#endif
            takeBackFile(numTags);
            continue;
        }
        break;
    }
    endFile();
    TagFile.numTags = Sink.numTags;
}

int tagInOrder(NameSource *source)
{
    const char *name;
    int got;
    while ((got = nextName(source, &name)) > 0) {
        if (got == NAME_MESSAGE)
            fputs(name, stderr);
        else
            createTagsForFile(name);
    }
    if (got < 0) {
        int err = errno;
        drainTags();
        char *message = listErrorMessage(source, err);
        fputs(message, stderr);
        free(message);
        return 0;
    }
    return 1;
}

