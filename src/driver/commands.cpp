// src/driver/commands.cpp: external commands, started without a command
// interpreter and awaited; an interruption stops them first.  And the
// named scratch files they work on, which an interruption removes.
#include "driver/driver_int.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

pid_t startCommand(const char *const *argv, const char *const *set)
{
    size_t n = 0, m = 0;
    while (environ[n] != NULL)
        n++;
    while (set != NULL && set[m] != NULL)
        m++;
    char **env = (char **)allocOrDie((n + m + 1) * sizeof *env);
    size_t k = 0;
    for (size_t j = 0; j < m; j++)
        env[k++] = (char *)set[j];
    for (size_t i = 0; i < n; i++) {
        int replaced = 0;
        for (size_t j = 0; j < m && !replaced; j++) {
            size_t len = (size_t)(strchr(set[j], '=') - set[j]) + 1;
            replaced = strncmp(environ[i], set[j], len) == 0;
        }
        if (!replaced)
            env[k++] = environ[i];
    }
    env[k] = NULL;
    // The command's number is known to the signal handler before a signal
    // can come; the command itself starts with the signals as they were.
    sigset_t old;
    blockStopSignals(&old);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &old);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int err = posix_spawnp(&pid, argv[0], NULL, &attr, (char *const *)argv, env);
    posix_spawnattr_destroy(&attr);
    if (err == 0 && !noteChild(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
        err = EAGAIN;
    }
    restoreSignals(&old);
    free(env);
    if (err != 0) {
        errno = err;
        perror(argv[0]);
        return -1;
    }
    return pid;
}

int awaitCommand(pid_t pid)
{
    if (pid < 0)
        return 0;
    // Wait without reaping, so that the number cannot pass to another
    // process while the handler may still use it.
    siginfo_t info;
    while (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
        ;
    sigset_t old;
    blockStopSignals(&old);
    forgetChild(pid);
    restoreSignals(&old);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Run argv[0] from the search path and wait for it; 1 when it exited with
// status 0.  No command interpreter is involved, so no character of a file
// name can act as syntax.  With cLocale set the command runs with LC_ALL=C.
int runCommand(const char *const *argv, int cLocale)
{
    static const char *const cAll[] = { "LC_ALL=C", NULL };
    return awaitCommand(startCommand(argv, cLocale ? cAll : NULL));
}

enum { MAX_SCRATCH = 64 };
static char scratchNames[MAX_SCRATCH][PATH_MAX];
static int scratchSlots[MAX_SCRATCH];
static int scratchUsed[MAX_SCRATCH];

int makeScratchFile(char **name)
{
    int slot = 0;
    while (slot < MAX_SCRATCH && scratchUsed[slot])
        slot++;
    if (slot == MAX_SCRATCH) {
        errno = EMFILE;
        return -1;
    }
    const char *dir = getenv("TMPDIR");
    if (dir == NULL || *dir == '\0')
        dir = "/tmp";
    snprintf(scratchNames[slot], PATH_MAX, "%s/rivorXXXXXX", dir);
    sigset_t old;
    blockStopSignals(&old);
    int fd = mkostemp(scratchNames[slot], O_CLOEXEC);
    if (fd >= 0) {
        scratchSlots[slot] = removeOnStop(scratchNames[slot]);
        scratchUsed[slot] = 1;
        *name = scratchNames[slot];
    }
    restoreSignals(&old);
    return fd;
}

void removeScratchFile(const char *name)
{
    sigset_t old;
    blockStopSignals(&old);
    for (int i = 0; i < MAX_SCRATCH; i++)
        if (scratchUsed[i] && scratchNames[i] == name) {
            unlink(scratchNames[i]);
            forgetOnStop(scratchSlots[i]);
            scratchUsed[i] = 0;
        }
    restoreSignals(&old);
}
