// src/sys/sys.h: the system calls every room makes the same way, and the
// perror form of a message.
#ifndef RIVOR_SYS_H
#define RIVOR_SYS_H

#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>

// Write n bytes, after signals and short counts: 1, or 0 with errno set.
int writeAll(int fd, const char *data, size_t n);
int pwriteAll(int fd, const char *data, size_t n, long offset);
// pread, again after a signal.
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

// Start a thread with a stack that holds the deepest nesting the analysis
// follows: 1 when it runs.
int startThread(pthread_t *thread, void *(*run)(void *), void *arg);

#endif
