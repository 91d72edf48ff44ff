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

#include "base/base.h"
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

struct PoolInfo;
struct PoolWriter;

struct Worker {
    PoolInfo *pool;  // the run's pool, which the worker takes its jobs from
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
    RunInfo *run;           // the run's record: its counts
    WriterInfo *out;        // the tag output's writer
    PoolWriter *writerState;  // the writer's own
    int fatalSeen;          // the list's error was written: the jobs end there
};

static void writeInline(PoolInfo *pool);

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

static Job *jobAt(PoolInfo *pool, long index)
{
    return &pool->ring[index % WINDOW_JOBS];
}

static void lock(PoolInfo *pool)
{
    pthread_mutex_lock(&pool->lock);
}

static void unlock(PoolInfo *pool)
{
    pthread_mutex_unlock(&pool->lock);
}

// ---- the reader -------------------------------------------------------------

// Put a job at the tail, once the window has room.
static void addJob(PoolInfo *pool, char *name, char *tagName, char *message, int fatal)
{
    lock(pool);
    while (pool->tail - pool->head >= WINDOW_JOBS)
        pthread_cond_wait(&pool->room, &pool->lock);
    Job *job = jobAt(pool, pool->tail);
    memset(job, 0, sizeof *job);
    job->name = name;
    job->tagName = tagName;
    job->message = message;
    job->fatal = fatal;
    // A job without a name only carries its message.
    job->state = name == NULL ? JOB_DONE : JOB_WAITING;
    if (name == NULL && pool->tail == pool->head)
        pthread_cond_signal(&pool->writer);
    pool->tail++;
    pthread_cond_signal(&pool->work);
    unlock(pool);
}

// Take the next name as a job: 1, or 0 at the end of the names.
static int queueNextName(PoolInfo *pool)
{
    const char *name;
    int got = nextName(pool->source, &name);
    if (got > 0) {
        size_t n = strlen(name) + 1;
        char *copy = (char *)allocOrDie(n);
        memcpy(copy, name, n);
        char *tagName = NULL;
        if (got == NAME_FILE && pool->source->tagName != NULL) {
            size_t t = strlen(pool->source->tagName) + 1;
            tagName = (char *)allocOrDie(t);
            memcpy(tagName, pool->source->tagName, t);
        }
        if (got == NAME_MESSAGE)
            addJob(pool, NULL, NULL, copy, 0);
        else
            addJob(pool, copy, tagName, NULL, 0);
        return 1;
    }
    if (got < 0)
        addJob(pool, NULL, NULL, listErrorMessage(pool->source, errno), 1);
    lock(pool);
    pool->inputDone = 1;
    pthread_cond_broadcast(&pool->work);
    pthread_cond_signal(&pool->writer);
    unlock(pool);
    return 0;
}

static void *readNames(void *arg)
{
    PoolInfo *pool = (PoolInfo *)arg;
    while (queueNextName(pool))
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
    PoolInfo *pool = w->pool;
    Job *job = w->job;
    char *copy = own ? data : NULL;
    if (!own) {
        // Copied before the lock is taken: usually the lines stay in
        // memory, and the copy is then made outside the lock.
        copy = (char *)allocOrDie(n);
        memcpy(copy, data, n);
    }
    lock(pool);
    for (;;) {
        int first = w->index == pool->head;
        if ((first && outputRewindable(pool->out)) || w->spill.broken ||
            (job->held.memory + n <= pool->jobMemoryMax && pool->memory + n <= MEMORY_BUDGET)) {
            holdMemory(&job->held, copy, n);
            pool->memory += n;
            return own;
        }
        // While the writer is busy, memory fills because it cannot keep up:
        // then waiting costs nothing.  When it waits for the first job,
        // that job is slow, and the lines go to the spill file so that
        // this worker goes on.
        if (first || pool->writerIdle)
            break;
        pool->memoryWaiters++;
        pthread_cond_wait(&pool->memoryFreed, &pool->lock);
        pool->memoryWaiters--;
    }
    // The writer has read everything spilled before: start afresh.
    if (w->spill.pending == 0)
        w->spill.end = 0;
    long offset = w->spill.end;
    w->spill.end += (long)n;
    w->spill.pending += (long)n;
    unlock(pool);
    int spilled = spillWrite(&w->spill, offset, data, n);
    lock(pool);
    if (spilled) {
        holdSpilled(&job->held, &w->spill, offset, n);
        if (!own)
            free(copy);
        return 0;
    }
    w->spill.pending -= (long)n;
    holdMemory(&job->held, copy, n);
    pool->memory += n;
    return own;
}

static SinkDrain drainWorker;
static void drainWorker(TagSink *sink)
{
    Worker *w = (Worker *)sink->target;
    PoolInfo *pool = w->pool;
    if (pool->writerInline && outputRewindable(pool->out)) {
        // The one worker's job is always the first: after what went
        // before it, its lines go out straight from the sink.
        lock(pool);
        writeInline(pool);
        w->job->handed += (long)sink->length;
        unlock(pool);
        writeOutput(pool->out, sink->data, sink->length);
        sink->length = 0;
        return;
    }
    int taken = putLines(w, sink->data, sink->length, 1);
    if (pool->writerInline) {
        writeInline(pool);
    } else if (w->index == pool->head) {
        pthread_cond_signal(&pool->writer);
        // The first job's lines go out as they come; a slow output makes
        // its worker wait rather than hold more.
        while (w->index == pool->head && outputRewindable(pool->out) &&
               w->job->held.memory > pool->jobMemoryMax)
            pthread_cond_wait(&pool->drained, &pool->lock);
    }
    unlock(pool);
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
    PoolInfo *pool = w->pool;
    if (w->runs != NULL) {
        runSetDrop(w->runs, w->jobFirstRun);
        w->jobFirstRun = -1;
        w->sink.length = w->jobMark;
        w->sink.numTags = 0;
        return;
    }
    lock(pool);
    Piece *pieces = job->held.first;
    pool->memory -= job->held.memory;
    w->spill.pending -= spilledIn(pieces);
    job->held = HeldOutput();
    if (job->handed > 0) {
        job->takeBack = 1;
        job->handed = 0;
        pthread_cond_signal(&pool->writer);
    }
#ifdef RIVOR_STATS
    Rescans++;
#endif
    unlock(pool);
    freePieces(pieces);
    w->sink.length = 0;
    w->sink.numTags = 0;
}

// The per-file procedure: a name that cannot be tagged, or up to two
// scans.  Returns with the lock held and the job done.
static void scanJob(Worker *w, Job *job)
{
    PoolInfo *pool = w->pool;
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
        lock(pool);
    } else if (pool->writerInline && outputRewindable(pool->out)) {
        if (w->sink.length > 0)
            drainWorker(&w->sink);
        lock(pool);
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
        lock(pool);
    }
    job->numTags = w->sink.numTags;
    job->state = JOB_DONE;
    // A file read, or one gone: its old lines are replaced.
    if (Option.update && (job->gone || job->message == NULL)) {
        updateNoteFile(&pool->run->noted, tagName);
        if (tagName != job->name)
            updateNoteFile(&pool->run->noted, job->name);
    }
    if (w->index == pool->head)
        pthread_cond_signal(&pool->writer);
}

static void *runWorker(void *arg)
{
    Worker *w = (Worker *)arg;
    PoolInfo *pool = w->pool;
    lock(pool);
    for (;;) {
        if (pool->writerInline) {
            // One worker reads the names, scans and writes, in turn.
            writeInline(pool);
            if (pool->fatalSeen)
                break;
            if (pool->next == pool->tail && !pool->inputDone) {
                unlock(pool);
                queueNextName(pool);
                lock(pool);
                continue;
            }
        }
        while (pool->next == pool->tail && !pool->inputDone)
            pthread_cond_wait(&pool->work, &pool->lock);
        if (pool->next == pool->tail)
            break;
        long index = pool->next++;
        Job *job = jobAt(pool, index);
        if (job->state != JOB_WAITING)
            continue;  // the list's error: nothing to scan
        job->state = JOB_SCANNING;
        w->job = job;
        w->index = index;
        unlock(pool);
        scanJob(w, job);
    }
    if (pool->writerInline)
        writeInline(pool);
    // Closing the spill file frees its pages, which takes a while for a
    // large one: done here, beside the others' scans, when the writer has
    // read it all, rather than by the writer at the end.
    int spillDone = w->spill.pending == 0;
    unlock(pool);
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

static void flushBatch(PoolInfo *pool, Batch *b)
{
    if (b->count == 0)
        return;
    writeOutputV(pool->out, b->iov, b->count);
    for (int i = 0; i < b->count; i++)
        freePieces(b->pieces[i]);
    b->count = 0;
    b->bytes = 0;
}

// Write a detached list of pieces; returns the spilled bytes among them.
static long writePieces(PoolInfo *pool, Batch *b, Piece *p)
{
    long spilled = 0;
    while (p != NULL) {
        Piece *next = p->next;
        p->next = NULL;
        if (p->data == NULL) {
            flushBatch(pool, b);
            writePiece(pool->out, p, b->buffer, CHUNK_SIZE);
            spilled += (long)p->length;
            freePieces(p);
        } else {
            if (b->count == BATCH_PIECES || b->bytes >= BATCH_BYTES)
                flushBatch(pool, b);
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
static int takeJobs(PoolInfo *pool, Taken *taken, int *fatal)
{
    int n = 0;
    long head = pool->head;
    while (n < TAKE_MAX && pool->head < pool->tail) {
        Job *job = jobAt(pool, pool->head);
        if (job->takeBack)
            break;
        int done = job->state == JOB_DONE;
        if (!done && (job->held.first == NULL || !outputRewindable(pool->out)))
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
        pool->memory -= job->held.memory;
        job->held = HeldOutput();
        if (!done) {
            pthread_cond_signal(&pool->drained);
            break;
        }
        pool->run->tagFile.numTags += job->numTags;
        pool->run->sourceErrors += job->readFailed;
        pool->run->sourcesUnreadable += job->unreadable;
        pool->head++;
        if (job->fatal) {
            *fatal = 1;
            break;
        }
    }
    if (pool->head != head)
        pthread_cond_signal(&pool->room);
    if (n > 0 && pool->memoryWaiters > 0)
        pthread_cond_broadcast(&pool->memoryFreed);
    return n;
}

// The writer's own state, kept from one step to the next.
struct PoolWriter {
    Batch batch;
    Taken taken[TAKE_MAX];
    long jobStart;       // where the first job's lines begin in the output
    char *fatalMessage;  // of the list's error, which ends the jobs
};

// Write what the jobs at the head have ready, without waiting: 1 when
// something was taken.  Lock held.
static int writeStep(PoolInfo *pool)
{
    Batch *batch = &pool->writerState->batch;
    if (pool->head < pool->tail && jobAt(pool, pool->head)->takeBack) {
        jobAt(pool, pool->head)->takeBack = 0;
        unlock(pool);
        flushBatch(pool, batch);
        cutOutput(pool->out, pool->writerState->jobStart);
        lock(pool);
        return 1;
    }
    int n = takeJobs(pool, pool->writerState->taken, &pool->fatalSeen);
    if (n == 0)
        return 0;
    unlock(pool);
    for (int i = 0; i < n; i++) {
        Taken *t = &pool->writerState->taken[i];
        t->spilled = writePieces(pool, batch, t->pieces);
        if (!t->done)
            continue;
        pool->writerState->jobStart = outputWritten(pool->out) + batch->bytes;
        if (pool->fatalSeen && i == n - 1) {
            pool->writerState->fatalMessage = t->message;
        } else if (t->message != NULL) {
            fputs(t->message, stderr);
            free(t->message);
        }
        free(t->name);
        free(t->tagName);
    }
    lock(pool);
    for (int i = 0; i < n; i++)
        if (pool->writerState->taken[i].spill != NULL)
            pool->writerState->taken[i].spill->pending -= pool->writerState->taken[i].spilled;
    return 1;
}

// Write what is ready, and what is gathered for one writev too: the
// writer is the worker itself, and nothing is held back for later.
// Lock held.
static void writeInline(PoolInfo *pool)
{
    while (!pool->fatalSeen && writeStep(pool))
        ;
    unlock(pool);
    flushBatch(pool, &pool->writerState->batch);
    lock(pool);
}

// Write the jobs in order until the last is written.  Lock held.
static void writeJobs(PoolInfo *pool)
{
    while (!pool->fatalSeen) {
        if (writeStep(pool))
            continue;
        if (pool->head == pool->tail && pool->inputDone)
            break;
        if (pool->writerState->batch.count > 0) {
            // Nothing to take until a worker says so: what is gathered
            // goes out first.
            unlock(pool);
            flushBatch(pool, &pool->writerState->batch);
            lock(pool);
            continue;
        }
        pool->writerIdle = 1;
        if (pool->memoryWaiters > 0)
            pthread_cond_broadcast(&pool->memoryFreed);
        pthread_cond_wait(&pool->writer, &pool->lock);
        pool->writerIdle = 0;
    }
}

// ---- the run ----------------------------------------------------------------

int tagInParallel(RunInfo *run, NameSource *source, int workers, RunSet *sorted)
{
    // The pool is the run's while the names are tagged, reached from the
    // reader, the workers and the writer alike.
    PoolInfo poolRecord;
    PoolWriter writerState;
    PoolInfo *pool = &poolRecord;
    pool->writerState = &writerState;
    pool->run = run;
    pool->out = &run->tagFile.writer;
    pthread_mutex_init(&pool->lock, NULL);
    pthread_cond_init(&pool->work, NULL);
    pthread_cond_init(&pool->writer, NULL);
    pthread_cond_init(&pool->room, NULL);
    pthread_cond_init(&pool->drained, NULL);
    pthread_cond_init(&pool->memoryFreed, NULL);
    pool->memoryWaiters = 0;
    pool->writerIdle = 0;
    pool->ring = (Job *)allocOrDie(WINDOW_JOBS * sizeof *pool->ring);
    pool->head = pool->next = pool->tail = 0;
    pool->inputDone = 0;
    pool->memory = 0;
    size_t share = MEMORY_BUDGET / (size_t)workers;
    if (share > (size_t)JOB_MEMORY_MAX)
        share = JOB_MEMORY_MAX;
    if (share < (size_t)JOB_MEMORY_MIN)
        share = JOB_MEMORY_MIN;
    pool->jobMemoryMax = share;
    pool->source = source;
    pool->workers = (Worker *)allocOrDie((size_t)workers * sizeof *pool->workers);
    pool->numWorkers = 0;
    pool->writerInline = workers == 1;
    pool->writerState->batch.buffer = (char *)allocOrDie(CHUNK_SIZE);
    pool->writerState->batch.count = 0;
    pool->writerState->batch.bytes = 0;
    pool->writerState->jobStart = outputWritten(pool->out);
    pool->writerState->fatalMessage = NULL;
    pool->fatalSeen = 0;

    // The threads leave the interrupting signals to this one, whose
    // handler clears what the run leaves behind.
    sigset_t old;
    blockStopSignals(&old);
    for (int i = 0; i < workers; i++) {
        Worker *w = &pool->workers[i];
        memset(w, 0, sizeof *w);
        w->pool = pool;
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
        pool->numWorkers++;
    }
    pthread_t reader;
    int started = pool->numWorkers > 0;
    int reading = started && !pool->writerInline && startThread(&reader, readNames, pool);
    pthread_sigmask(SIG_SETMASK, &old, NULL);

    if (reading) {
        lock(pool);
        writeJobs(pool);
        unlock(pool);
        flushBatch(pool, &pool->writerState->batch);
        pthread_join(reader, NULL);
    } else if (!pool->writerInline || !started) {
        lock(pool);
        pool->inputDone = 1;
        pthread_cond_broadcast(&pool->work);
        unlock(pool);
        started = 0;
    }
    for (int i = 0; i < pool->numWorkers; i++) {
        Worker *w = &pool->workers[i];
        pthread_join(w->thread, NULL);
        run->sourcesRead += w->scan->filesOpened;
        scanFree(w->scan);
        sinkFree(&w->sink);
        spillClose(&w->spill);
    }
    free(pool->workers);
    free(pool->ring);
    free(pool->writerState->batch.buffer);
    pool->writerState->batch.buffer = NULL;
    pthread_mutex_destroy(&pool->lock);
    pthread_cond_destroy(&pool->work);
    pthread_cond_destroy(&pool->writer);
    pthread_cond_destroy(&pool->room);
    pthread_cond_destroy(&pool->drained);
    pthread_cond_destroy(&pool->memoryFreed);
    if (!started)
        return -1;
    if (pool->writerState->fatalMessage != NULL) {
        fputs(pool->writerState->fatalMessage, stderr);
        free(pool->writerState->fatalMessage);
        pool->writerState->fatalMessage = NULL;
        return 0;
    }
    return 1;
}

void createTagsForFile(RunInfo *run, const char *name)
{
    char *args[2] = { (char *)name, NULL };
    NameSource source;
    openNameSource(&source, NULL, args);
    tagInParallel(run, &source, 1, NULL);
    closeNameSource(&source);
}
