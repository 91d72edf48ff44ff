/* types.h: the shared declarations of the editor fixture. */
#ifndef TYPES_H
#define TYPES_H

#define MAX_LEN 80
#define define_x 3
#define def 1
#define fine 2
#define in 4
#define e 2.718
/* tricky */ #define tricky 5
/* Parentheses keep each argument whole: spaced(6, 1 + 2) divides 6 by 3 and gives 2. */
#  define   spaced(a, b)   ((a) / (b))
#define \
SPLIT_NAME 6
#define PATHSEP '\\'

struct node {
    struct node *next;
    int value;
};

typedef struct node Node;
typedef unsigned long ulong_t;

union value {
    int i;
    double d;
};

/* RED is 0 and BLUE, counting on from GREEN, is 3; no enumerator has the value 1. */
enum color { RED, GREEN = 2, BLUE };

extern "C" {
int api(void);
}

int ratio_proto(int a, int b); /* a/b ? */

#endif
