// src/base/memory.cpp: memory for every layer, and the one way the
// program runs out of it, from any thread.
#include "base/base.h"

#include <stdlib.h>
#include <unistd.h>

void (*OutOfMemoryCleanup)(void);

[[noreturn]] void dieOutOfMemory(void)
{
    static const char message[] = "Insufficient memory: Cannot allocate memory\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    if (OutOfMemoryCleanup != NULL)
        OutOfMemoryCleanup();
    _exit(1);
}

void *allocOrDie(size_t size)
{
    // Zero bytes are one: a null pointer here means no memory only.
    void *p = malloc(size > 0 ? size : 1);
    if (p == NULL)
        dieOutOfMemory();
    return p;
}

void *reallocOrDie(void *old, size_t size)
{
    void *p = realloc(old, size);
    if (p == NULL)
        dieOutOfMemory();
    return p;
}
