// src/base/base.h: what every layer needs and none owns: memory, with the
// one way the program runs out of it, and the system calls that go on
// after a signal or a short count.
#ifndef RIVOR_BASE_H
#define RIVOR_BASE_H

#include <stddef.h>
#include <sys/types.h>

// Memory for every layer and every thread, or "Insufficient memory" and
// the end of the run.
void *allocOrDie(size_t size);
void *reallocOrDie(void *old, size_t size);
// The message in one write, then OutOfMemoryCleanup, then the end of the
// process at once: not exit(), whose handlers would run while other
// threads still work.
[[noreturn]] void dieOutOfMemory(void);
// What a run cut short must clear, as an interruption clears it (safe in
// a signal handler); set by the program's owner.  Null: nothing.
extern void (*OutOfMemoryCleanup)(void);

// Write n bytes, after signals and short counts: 1, or 0 with errno set.
int writeAll(int fd, const char *data, size_t n);
int pwriteAll(int fd, const char *data, size_t n, long offset);
// read and pread, again after a signal.
ssize_t readSome(int fd, char *buf, size_t n);
ssize_t preadSome(int fd, char *buf, size_t n, long offset);
// Read exactly n bytes at offset: 1, or 0 with errno set (EIO: too short).
int preadAll(int fd, char *buf, size_t n, long offset);
// Cut or extend the file open at fd to length, again after a signal: 1,
// or 0 with errno set.  Safe in a signal handler.
int truncateAll(int fd, long length);
// The same for the file of that name.
int truncateName(const char *name, long length);
// Set the n bytes at offset aside on disk (Linux's fallocate), again
// after a signal: 1, or 0 with errno set.  Where the system has no such
// call, 0 with EOPNOTSUPP.
int reserveRoom(int fd, long offset, long n);

#endif
