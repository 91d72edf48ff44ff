#ifndef MACROS_H
#define MACROS_H
#define MAX_LEN 80
#define def 1
#define SPLIT(a, b) \
    ((a) + (b))
#if 0
#define HIDDEN 1
int skipped;
#elif defined(X)
int other;
#else
int fallback;
#endif
#ifdef A
int f(int a
#else
int f(long a
#endif
) { return 0; }
#endif
