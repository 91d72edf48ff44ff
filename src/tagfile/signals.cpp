// src/tagfile/signals.cpp: what an interruption (SIGHUP, SIGINT, SIGTERM)
// clears before the process ends by the signal: the files of the run that
// must not outlive it, and lines appended in place to a tag file, cut off
// again.  The same clearing serves a run that must stop at once.
#include "tagfile/tagfile.h"
#include "tagfile/tagfile_int.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "base/base.h"

// The signals that interrupt a run.
static const int StopSignals[] = { SIGHUP, SIGINT, SIGTERM };

enum { MAX_STOP_FILES = 4 };

// File-scope, as the handler can reach nothing else.
//
// A slot is filled before it is marked used, with the signals blocked, so
// that the handler sees only whole names.
static char stopNames[MAX_STOP_FILES][PATH_MAX];
static volatile sig_atomic_t stopUsed[MAX_STOP_FILES];
// A tag file appended to in place, and its length before the run.
static volatile sig_atomic_t cutFd = -1;
static off_t cutLength;

void blockStopSignals(sigset_t *old)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : StopSignals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, old);
}

void restoreSignals(const sigset_t *old)
{
    pthread_sigmask(SIG_SETMASK, old, NULL);
}

void clearOnStop(void)
{
    for (int i = 0; i < MAX_STOP_FILES; i++)
        if (stopUsed[i])
            unlink(stopNames[i]);
    if (cutFd >= 0)
        (void)truncateAll((int)cutFd, (long)cutLength);
}

// Only what is safe in a handler; then end the way the signal ends a
// process.
static void onStopSignal(int sig)
{
    clearOnStop();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, NULL);
    raise(sig);
}

void catchStopSignals(void)
{
    for (int sig : StopSignals) {
        // A signal that the run was started with ignored stays ignored (a
        // command started in the background by a shell without job
        // control).
        struct sigaction old;
        if (sigaction(sig, NULL, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_handler = onStopSignal;
        sigemptyset(&act.sa_mask);
        for (int other : StopSignals)
            sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, NULL);
    }
}

int removeOnStop(const char *name)
{
    sigset_t old;
    blockStopSignals(&old);
    int slot = 0;
    while (slot < MAX_STOP_FILES && stopUsed[slot])
        slot++;
    if (slot < MAX_STOP_FILES && strlen(name) < PATH_MAX) {
        strcpy(stopNames[slot], name);
        stopUsed[slot] = 1;
    } else {
        slot = -1;
    }
    restoreSignals(&old);
    return slot;
}

void forgetOnStop(int slot)
{
    if (slot < 0)
        return;
    sigset_t old;
    blockStopSignals(&old);
    stopUsed[slot] = 0;
    restoreSignals(&old);
}

void cutBackOnStop(int fd, long length)
{
    sigset_t old;
    blockStopSignals(&old);
    cutLength = (off_t)length;
    cutFd = fd;
    restoreSignals(&old);
}
