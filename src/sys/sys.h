// src/sys/sys.h: the perror form of a message, and the threads of the
// run with the stack they need.
#ifndef RIVOR_SYS_H
#define RIVOR_SYS_H

#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>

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
