// src/run/pool.cpp: the parallel run.  A reader thread takes the names
// in order into a window of jobs; workers, each with a scan record and a
// sink of its own, take the jobs in that order and scan them, one file at
// a time each; this thread writes a job's lines and its message once every
// job before it is written.  The output is thus that of one scan after
// another, whatever the order in which the scans end.
//
// A job's lines are held until it is the first unwritten one; then they
// go out as they come when the output can take them back (a file), else
// once the job is done.  Held lines stay in memory up to a bound per job
// and one for all jobs.  Past it a worker waits while the writer is busy,
// since the run cannot go faster than the writer anyway; but while the
// writer waits for a slow first job (a register header of megabytes), the
// lines go to the worker's spill file, so that a huge output neither
// fills memory nor holds up the other workers.
#include "run/run.h"
#include "run/run_int.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "names/names.h"
#include "options/options.h"
#include "output/output.h"
#include "parse/parse.h"
#include "sort/sort.h"
#include "sys/sys.h"
#include "tagfile/tagfile.h"

#ifndef RIVOR_SMALL_BUFFERS
// Behind a run of huge files (the kernel's register headers) the lines of
// the files after the first wait by the hundred MiB, and a file output keeps
// the writer busy: past the budget the workers wait for it, or spill what it
// must read back.  40 MiB keeps the run, with the scan's own memory, under
// 100 MiB.
enum {
    CHUNK_SIZE = 256 * 1024,           // a worker's sink: lines pass on in pieces this big
    WINDOW_JOBS = 16384,               // jobs between the writer and the reader, at most
    MEMORY_BUDGET = 40 * 1024 * 1024,  // bytes held in memory by all jobs together
    JOB_MEMORY_MAX = 1024 * 1024,      // and by one job, before its lines spill
    JOB_MEMORY_MIN = 64 * 1024,        // a job's share never goes below this
    MAX_WORKERS = 64,
    BATCH_PIECES = 64,                 // pieces written by one writev
    BATCH_BYTES = 1024 * 1024,         // and their bytes, at most about
};
#else
// The fuzzing build: inputs of a few KiB pass in many pieces, fill the
// window and spill.
enum {
    CHUNK_SIZE = 2 * 1024,
    WINDOW_JOBS = 4,
    MEMORY_BUDGET = 32 * 1024,
    JOB_MEMORY_MAX = 8 * 1024,
    JOB_MEMORY_MIN = 2 * 1024,
    MAX_WORKERS = 64,
    BATCH_PIECES = 4,
    BATCH_BYTES = 8 * 1024,
};
#endif

enum JobState { JOB_WAITING, JOB_SCANNING, JOB_DONE };

// One name on its way through the run.
struct Job {
    char *name;        // heap copy; null for the list's error
    char *tagName;     // heap copy of the name its lines give, or null: name
    char *message;     // for stderr when the job is written, or null
    int unreadable;    // skipped: missing, a directory, no regular file (a binary file is not)
    int fatal;         // the list cannot be read on: the message, then status 1
    JobState state;    // waiting, scanning or done
    HeldOutput held;   // lines not yet handed to the writer
    long handed;       // bytes handed to the writer so far
    int takeBack;      // the writer cuts the output back to the job's start
    int readFailed;    // the source could not be read
    int numTags;       // lines of the job's final scan
    int gone;          // --update: the file named is no more
};

struct Worker {
    pthread_t thread;
    ScanInfo *scan;
    TagSink sink;
    Job *job;      // the job in hand
    long index;    // its place in the order
    Spill spill;
    // A sorted run: the lines of finished jobs go into sorted runs here,
    // not to the writer.  Null for an unsorted one.
    RunSet *runs;
    size_t jobMark;   // where the job in hand starts in the sink
    int jobFirstRun;  // its first run, when its lines filled the sink; -1
};

// Everything below the lock.  Jobs are numbered from 0 in the order of the
// names; job i lives in ring[i % WINDOW_JOBS].
struct PoolInfo {
    pthread_mutex_t lock;
    pthread_cond_t work;    // workers: a job to take
    pthread_cond_t writer;  // the writer: the first job has something to write
    pthread_cond_t room;    // the reader: room in the window
    pthread_cond_t drained; // the first job's worker: its lines are written
    pthread_cond_t memoryFreed;  // workers: memory freed, or the writer idle
    int memoryWaiters;      // workers waiting for it
    int writerIdle;         // the writer waits for the first job
    Job *ring;
    long head;              // the first job not yet written
    long next;              // the next job to scan
    long tail;              // the next job to come
    int inputDone;          // no job comes after tail
    int writerInline;       // one worker: it reads the names and writes the lines itself
    size_t memory;          // bytes held in memory by all jobs
    size_t jobMemoryMax;    // by one job
    NameSource *source;
    Worker *workers;
    int numWorkers;
};
// File-scope for now: a run has one pool, reached from the reader, the
// workers and the writer alike; a run record passed by pointer is to
// hold it.
static PoolInfo Pool;

static void writeInline(void);
// The list's error was written: the jobs end there.
static int fatalSeen;

int workerCount(void)
{
    long n = 0;
#ifdef CPU_COUNT
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
#endif
    if (n <= 0)
        n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1)
        n = 1;
    return n > MAX_WORKERS ? MAX_WORKERS : (int)n;
}

static Job *jobAt(long index)
{
    return &Pool.ring[index % WINDOW_JOBS];
}

static void lock(void)
{
    pthread_mutex_lock(&Pool.lock);
}

static void unlock(void)
{
    pthread_mutex_unlock(&Pool.lock);
}

// ---- the reader -------------------------------------------------------------

// Put a job at the tail, once the window has room.
static void addJob(char *name, char *tagName, char *message, int fatal)
{
    lock();
    while (Pool.tail - Pool.head >= WINDOW_JOBS)
        pthread_cond_wait(&Pool.room, &Pool.lock);
    Job *job = jobAt(Pool.tail);
    memset(job, 0, sizeof *job);
    job->name = name;
    job->tagName = tagName;
    job->message = message;
    job->fatal = fatal;
    // A job without a name only carries its message.
    job->state = name == NULL ? JOB_DONE : JOB_WAITING;
    if (name == NULL && Pool.tail == Pool.head)
        pthread_cond_signal(&Pool.writer);
    Pool.tail++;
    pthread_cond_signal(&Pool.work);
    unlock();
}

// Take the next name as a job: 1, or 0 at the end of the names.
static int queueNextName(void)
{
    const char *name;
    int got = nextName(Pool.source, &name);
    if (got > 0) {
        size_t n = strlen(name) + 1;
        char *copy = (char *)allocOrDie(n);
        memcpy(copy, name, n);
        char *tagName = NULL;
        if (got == NAME_FILE && Pool.source->tagName != NULL) {
            size_t t = strlen(Pool.source->tagName) + 1;
            tagName = (char *)allocOrDie(t);
            memcpy(tagName, Pool.source->tagName, t);
        }
        if (got == NAME_MESSAGE)
            addJob(NULL, NULL, copy, 0);
        else
            addJob(copy, tagName, NULL, 0);
        return 1;
    }
    if (got < 0)
        addJob(NULL, NULL, listErrorMessage(Pool.source, errno), 1);
    lock();
    Pool.inputDone = 1;
    pthread_cond_broadcast(&Pool.work);
    pthread_cond_signal(&Pool.writer);
    unlock();
    return 0;
}

static void *readNames(void *)
{
    while (queueNextName())
        ;
    return NULL;
}

// ---- the workers ------------------------------------------------------------

// Put n lines at data into the worker's job, to be handed to the writer:
// in memory, or, when the job or all jobs together hold too much already,
// in memory once the busy writer has made room, or in the spill file when
// the writer is idle.  The first job never waits, and never spills when
// the output can take lines back: the writer takes its lines as they come.  With `own` set
// data is the sink's buffer and may be taken over, and 1 is returned: the
// sink needs a new one; else the bytes are copied.  Called without the
// lock; returns with it held.
static int putLines(Worker *w, char *data, size_t n, int own)
{
    Job *job = w->job;
    char *copy = own ? data : NULL;
    if (!own) {
        // Copied before the lock is taken: usually the lines stay in
        // memory, and the copy is then made outside the lock.
        copy = (char *)allocOrDie(n);
        memcpy(copy, data, n);
    }
    lock();
    for (;;) {
        int first = w->index == Pool.head;
        if ((first && outputRewindable()) || w->spill.broken ||
            (job->held.memory + n <= Pool.jobMemoryMax && Pool.memory + n <= MEMORY_BUDGET)) {
            holdMemory(&job->held, copy, n);
            Pool.memory += n;
            return own;
        }
        // While the writer is busy, memory fills because it cannot keep up:
        // then waiting costs nothing.  When it waits for the first job,
        // that job is slow, and the lines go to the spill file so that
        // this worker goes on.
        if (first || Pool.writerIdle)
            break;
        Pool.memoryWaiters++;
        pthread_cond_wait(&Pool.memoryFreed, &Pool.lock);
        Pool.memoryWaiters--;
    }
    // The writer has read everything spilled before: start afresh.
    if (w->spill.pending == 0)
        w->spill.end = 0;
    long offset = w->spill.end;
    w->spill.end += (long)n;
    w->spill.pending += (long)n;
    unlock();
    int spilled = spillWrite(&w->spill, offset, data, n);
    lock();
    if (spilled) {
        holdSpilled(&job->held, &w->spill, offset, n);
        if (!own)
            free(copy);
        return 0;
    }
    w->spill.pending -= (long)n;
    holdMemory(&job->held, copy, n);
    Pool.memory += n;
    return own;
}

static SinkDrain drainWorker;
static void drainWorker(TagSink *sink)
{
    Worker *w = (Worker *)sink->target;
    if (Pool.writerInline && outputRewindable()) {
        // The one worker's job is always the first: after what went
        // before it, its lines go out straight from the sink.
        lock();
        writeInline();
        w->job->handed += (long)sink->length;
        unlock();
        writeOutput(sink->data, sink->length);
        sink->length = 0;
        return;
    }
    int taken = putLines(w, sink->data, sink->length, 1);
    if (Pool.writerInline) {
        writeInline();
    } else if (w->index == Pool.head) {
        pthread_cond_signal(&Pool.writer);
        // The first job's lines go out as they come; a slow output makes
        // its worker wait rather than hold more.
        while (w->index == Pool.head && outputRewindable() &&
               w->job->held.memory > Pool.jobMemoryMax)
            pthread_cond_wait(&Pool.drained, &Pool.lock);
    }
    unlock();
    if (taken) {
        sink->data = (char *)allocOrDie(CHUNK_SIZE);
        sink->capacity = CHUNK_SIZE;
    }
    sink->length = 0;
}

// A sorted run's sink is full: the lines of the jobs done form one run,
// those of the job in hand another, which a rescan drops again.
static SinkDrain drainToRuns;
static void drainToRuns(TagSink *sink)
{
    Worker *w = (Worker *)sink->target;
    runSetAdd(w->runs, sink->data, w->jobMark);
    if (sink->length > w->jobMark) {
        if (w->jobFirstRun < 0)
            w->jobFirstRun = w->runs->count;
        runSetAdd(w->runs, sink->data + w->jobMark, sink->length - w->jobMark);
    }
    sink->length = 0;
    w->jobMark = 0;
}

static FileErrorHook noteFileError;
static void noteFileError(void *target, const char *name, int err)
{
    Job *job = ((Worker *)target)->job;
    free(job->message);
    if (Option.update && err == ENOENT) {
        // Updating, a file deleted loses its tags: what was asked.
        job->gone = 1;
        job->message = messageOrDie(nameMessage(name, "No such file or directory; its tags are removed"));
        return;
    }
    job->message = sourceErrorMessage(name, err);
    job->unreadable = err != BINARY_FILE;
}

// Spilled bytes of a list of pieces.
static long spilledIn(const Piece *p)
{
    long n = 0;
    for (; p != NULL; p = p->next)
        if (p->data == NULL)
            n += (long)p->length;
    return n;
}

// Drop what the failed first scan of the job put out.
static void takeBackJob(Worker *w, Job *job)
{
    if (w->runs != NULL) {
        runSetDrop(w->runs, w->jobFirstRun);
        w->jobFirstRun = -1;
        w->sink.length = w->jobMark;
        w->sink.numTags = 0;
        return;
    }
    lock();
    Piece *pieces = job->held.first;
    Pool.memory -= job->held.memory;
    w->spill.pending -= spilledIn(pieces);
    job->held = HeldOutput();
    if (job->handed > 0) {
        job->takeBack = 1;
        job->handed = 0;
        pthread_cond_signal(&Pool.writer);
    }
#ifdef RIVOR_STATS
    Rescans++;
#endif
    unlock();
    freePieces(pieces);
    w->sink.length = 0;
    w->sink.numTags = 0;
}

// The per-file procedure: a name that cannot be tagged, or up to two
// scans.  Returns with the lock held and the job done.
static void scanJob(Worker *w, Job *job)
{
    const char *tagName = job->tagName != NULL ? job->tagName : job->name;
    job->message = nameProblem(tagName);
    if (job->message == NULL) {
        if (w->runs == NULL)
            w->sink.length = 0;
        w->jobMark = w->sink.length;
        w->jobFirstRun = -1;
        w->sink.numTags = 0;
        for (int retryMode = 0;; retryMode = 1) {
            int ok = Option.refs.count > 0
                         ? refsSourceFile(w->scan, &w->sink, job->name)
                         : tagSourceFile(w->scan, &w->sink, job->name, job->tagName, retryMode);
            if (w->scan->file.readError != 0) {
                // Nothing partial of a file that could not be read.
                takeBackJob(w, job);
                job->readFailed = 1;
                if (job->message == NULL)
                    job->message = sourceErrorMessage(job->name, w->scan->file.readError);
                break;
            }
            if (!ok && !retryMode) {
                takeBackJob(w, job);
                continue;
            }
            break;
        }
    }
    if (w->runs != NULL) {
        // The job's lines stay in the sink, to be sorted with the next.
        w->jobMark = w->sink.length;
        lock();
    } else if (Pool.writerInline && outputRewindable()) {
        if (w->sink.length > 0)
            drainWorker(&w->sink);
        lock();
    } else if (w->sink.length > 0) {
        // A small rest is copied, so that the sink's buffer stays.
        int own = w->sink.length >= CHUNK_SIZE / 2;
        char *fresh = own ? (char *)allocOrDie(CHUNK_SIZE) : NULL;
        if (putLines(w, w->sink.data, w->sink.length, own)) {
            w->sink.data = fresh;
            w->sink.capacity = CHUNK_SIZE;
            fresh = NULL;
        }
        free(fresh);
        w->sink.length = 0;
    } else {
        lock();
    }
    job->numTags = w->sink.numTags;
    job->state = JOB_DONE;
    // A file read, or one gone: its old lines are replaced.
    if (Option.update && (job->gone || job->message == NULL)) {
        updateNoteFile(tagName);
        if (tagName != job->name)
            updateNoteFile(job->name);
    }
    if (w->index == Pool.head)
        pthread_cond_signal(&Pool.writer);
}

static void *runWorker(void *arg)
{
    Worker *w = (Worker *)arg;
    lock();
    for (;;) {
        if (Pool.writerInline) {
            // One worker reads the names, scans and writes, in turn.
            writeInline();
            if (fatalSeen)
                break;
            if (Pool.next == Pool.tail && !Pool.inputDone) {
                unlock();
                queueNextName();
                lock();
                continue;
            }
        }
        while (Pool.next == Pool.tail && !Pool.inputDone)
            pthread_cond_wait(&Pool.work, &Pool.lock);
        if (Pool.next == Pool.tail)
            break;
        long index = Pool.next++;
        Job *job = jobAt(index);
        if (job->state != JOB_WAITING)
            continue;  // the list's error: nothing to scan
        job->state = JOB_SCANNING;
        w->job = job;
        w->index = index;
        unlock();
        scanJob(w, job);
    }
    if (Pool.writerInline)
        writeInline();
    // Closing the spill file frees its pages, which takes a while for a
    // large one: done here, beside the others' scans, when the writer has
    // read it all, rather than by the writer at the end.
    int spillDone = w->spill.pending == 0;
    unlock();
    if (spillDone)
        spillClose(&w->spill);
    if (w->runs != NULL) {
        runSetAdd(w->runs, w->sink.data, w->sink.length);
        runSetSeal(w->runs);
        w->sink.length = 0;
        sinkFree(&w->sink);
    }
    return NULL;
}

// ---- the writer -------------------------------------------------------------

// Pieces on their way out: memory pieces gathered for one writev.
struct Batch {
    struct iovec iov[BATCH_PIECES];
    Piece *pieces[BATCH_PIECES];
    int count;
    char *buffer;  // for spilled pieces
    long bytes;    // in iov
};

static void flushBatch(Batch *b)
{
    if (b->count == 0)
        return;
    writeOutputV(b->iov, b->count);
    for (int i = 0; i < b->count; i++)
        freePieces(b->pieces[i]);
    b->count = 0;
    b->bytes = 0;
}

// Write a detached list of pieces; returns the spilled bytes among them.
static long writePieces(Batch *b, Piece *p)
{
    long spilled = 0;
    while (p != NULL) {
        Piece *next = p->next;
        p->next = NULL;
        if (p->data == NULL) {
            flushBatch(b);
            writePiece(p, b->buffer, CHUNK_SIZE);
            spilled += (long)p->length;
            freePieces(p);
        } else {
            if (b->count == BATCH_PIECES || b->bytes >= BATCH_BYTES)
                flushBatch(b);
            b->iov[b->count].iov_base = p->data;
            b->iov[b->count].iov_len = p->length;
            b->pieces[b->count++] = p;
            b->bytes += (long)p->length;
        }
        p = next;
    }
    return spilled;
}

// What the writer takes from one job at a time.
struct Taken {
    Piece *pieces;  // its lines, in order
    Spill *spill;   // where the spilled ones are, or null
    long spilled;   // their bytes, written once the pieces are out
    int done;       // the job ends here: name and message follow
    char *name;
    char *tagName;
    char *message;
};

enum { TAKE_MAX = 64 };

// Take from the jobs at the head what can be written: the lines of every
// job done, in order, and those the first unfinished one has put out so
// far when the output can take them back.  Lock held.
static int takeJobs(Taken *taken, int *fatal)
{
    int n = 0;
    long head = Pool.head;
    while (n < TAKE_MAX && Pool.head < Pool.tail) {
        Job *job = jobAt(Pool.head);
        if (job->takeBack)
            break;
        int done = job->state == JOB_DONE;
        if (!done && (job->held.first == NULL || !outputRewindable()))
            break;
        Taken *t = &taken[n++];
        t->pieces = job->held.first;
        t->spill = NULL;
        for (Piece *p = t->pieces; p != NULL && t->spill == NULL; p = p->next)
            t->spill = p->spill;
        t->spilled = 0;
        t->done = done;
        t->name = job->name;
        t->tagName = job->tagName;
        t->message = job->message;
        job->handed += (long)(job->held.memory + job->held.spilled);
        Pool.memory -= job->held.memory;
        job->held = HeldOutput();
        if (!done) {
            pthread_cond_signal(&Pool.drained);
            break;
        }
        TagFile.numTags += job->numTags;
        SourceErrors += job->readFailed;
        SourcesUnreadable += job->unreadable;
        Pool.head++;
        if (job->fatal) {
            *fatal = 1;
            break;
        }
    }
    if (Pool.head != head)
        pthread_cond_signal(&Pool.room);
    if (n > 0 && Pool.memoryWaiters > 0)
        pthread_cond_broadcast(&Pool.memoryFreed);
    return n;
}

// The writer's own state, kept from one step to the next.
static Batch WriterBatch;
static Taken WriterTaken[TAKE_MAX];
static long jobStart;      // where the first job's lines begin in the output
static char *fatalMessage; // of the list's error, which ends the jobs

// Write what the jobs at the head have ready, without waiting: 1 when
// something was taken.  Lock held.
static int writeStep(void)
{
    Batch *batch = &WriterBatch;
    if (Pool.head < Pool.tail && jobAt(Pool.head)->takeBack) {
        jobAt(Pool.head)->takeBack = 0;
        unlock();
        flushBatch(batch);
        cutOutput(jobStart);
        lock();
        return 1;
    }
    int n = takeJobs(WriterTaken, &fatalSeen);
    if (n == 0)
        return 0;
    unlock();
    for (int i = 0; i < n; i++) {
        Taken *t = &WriterTaken[i];
        t->spilled = writePieces(batch, t->pieces);
        if (!t->done)
            continue;
        jobStart = outputWritten() + batch->bytes;
        if (fatalSeen && i == n - 1) {
            fatalMessage = t->message;
        } else if (t->message != NULL) {
            fputs(t->message, stderr);
            free(t->message);
        }
        free(t->name);
        free(t->tagName);
    }
    lock();
    for (int i = 0; i < n; i++)
        if (WriterTaken[i].spill != NULL)
            WriterTaken[i].spill->pending -= WriterTaken[i].spilled;
    return 1;
}

// Write what is ready, and what is gathered for one writev too: the
// writer is the worker itself, and nothing is held back for later.
// Lock held.
static void writeInline(void)
{
    while (!fatalSeen && writeStep())
        ;
    unlock();
    flushBatch(&WriterBatch);
    lock();
}

// Write the jobs in order until the last is written.  Lock held.
static void writeJobs(void)
{
    while (!fatalSeen) {
        if (writeStep())
            continue;
        if (Pool.head == Pool.tail && Pool.inputDone)
            break;
        if (WriterBatch.count > 0) {
            // Nothing to take until a worker says so: what is gathered
            // goes out first.
            unlock();
            flushBatch(&WriterBatch);
            lock();
            continue;
        }
        Pool.writerIdle = 1;
        if (Pool.memoryWaiters > 0)
            pthread_cond_broadcast(&Pool.memoryFreed);
        pthread_cond_wait(&Pool.writer, &Pool.lock);
        Pool.writerIdle = 0;
    }
}

// ---- the run ----------------------------------------------------------------

int tagInParallel(NameSource *source, int workers, RunSet *sorted)
{
    pthread_mutex_init(&Pool.lock, NULL);
    pthread_cond_init(&Pool.work, NULL);
    pthread_cond_init(&Pool.writer, NULL);
    pthread_cond_init(&Pool.room, NULL);
    pthread_cond_init(&Pool.drained, NULL);
    pthread_cond_init(&Pool.memoryFreed, NULL);
    Pool.memoryWaiters = 0;
    Pool.writerIdle = 0;
    Pool.ring = (Job *)allocOrDie(WINDOW_JOBS * sizeof *Pool.ring);
    Pool.head = Pool.next = Pool.tail = 0;
    Pool.inputDone = 0;
    Pool.memory = 0;
    size_t share = MEMORY_BUDGET / (size_t)workers;
    if (share > (size_t)JOB_MEMORY_MAX)
        share = JOB_MEMORY_MAX;
    if (share < (size_t)JOB_MEMORY_MIN)
        share = JOB_MEMORY_MIN;
    Pool.jobMemoryMax = share;
    Pool.source = source;
    Pool.workers = (Worker *)allocOrDie((size_t)workers * sizeof *Pool.workers);
    Pool.numWorkers = 0;
    Pool.writerInline = workers == 1;
    WriterBatch.buffer = (char *)allocOrDie(CHUNK_SIZE);
    WriterBatch.count = 0;
    WriterBatch.bytes = 0;
    jobStart = outputWritten();
    fatalMessage = NULL;
    fatalSeen = 0;

    // The threads leave the interrupting signals to this one, whose
    // handler clears what the run leaves behind.
    sigset_t old;
    blockStopSignals(&old);
    for (int i = 0; i < workers; i++) {
        Worker *w = &Pool.workers[i];
        memset(w, 0, sizeof *w);
        w->scan = scanOrDie();
        w->scan->fileError = noteFileError;
        w->scan->errorTarget = w;
        w->sink.drain = drainWorker;
        w->sink.target = w;
        w->sink.data = (char *)allocOrDie(CHUNK_SIZE);
        w->sink.capacity = CHUNK_SIZE;
        if (sorted != NULL) {
            w->runs = &sorted[i];
            w->sink.drain = drainToRuns;
            w->sink.typed = 1;
            free(w->sink.data);
            w->sink.capacity = runBufferSize(workers);
            w->sink.data = (char *)allocOrDie(w->sink.capacity);
        }
        w->spill.fd = -1;
        if (!startThread(&w->thread, runWorker, w)) {
            scanFree(w->scan);
            sinkFree(&w->sink);
            break;
        }
        Pool.numWorkers++;
    }
    pthread_t reader;
    int started = Pool.numWorkers > 0;
    int reading = started && !Pool.writerInline && startThread(&reader, readNames, NULL);
    pthread_sigmask(SIG_SETMASK, &old, NULL);

    if (reading) {
        lock();
        writeJobs();
        unlock();
        flushBatch(&WriterBatch);
        pthread_join(reader, NULL);
    } else if (!Pool.writerInline || !started) {
        lock();
        Pool.inputDone = 1;
        pthread_cond_broadcast(&Pool.work);
        unlock();
        started = 0;
    }
    for (int i = 0; i < Pool.numWorkers; i++) {
        Worker *w = &Pool.workers[i];
        pthread_join(w->thread, NULL);
        SourcesRead += w->scan->filesOpened;
        scanFree(w->scan);
        sinkFree(&w->sink);
        spillClose(&w->spill);
    }
    free(Pool.workers);
    free(Pool.ring);
    free(WriterBatch.buffer);
    WriterBatch.buffer = NULL;
    if (!started)
        return -1;
    if (fatalMessage != NULL) {
        fputs(fatalMessage, stderr);
        free(fatalMessage);
        fatalMessage = NULL;
        return 0;
    }
    return 1;
}

void createTagsForFile(const char *name)
{
    char *args[2] = { (char *)name, NULL };
    NameSource source;
    openNameSource(&source, NULL, args);
    tagInParallel(&source, 1, NULL);
    closeNameSource(&source);
}
