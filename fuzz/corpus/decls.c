/*
 * Declares variables, types and functions in varied C forms, some lines introducing several names.
 */
#include <stdio.h>
static int counter = 0;
int a, b = 2, *c;
char buffer[256] = { 'x', 0 };
struct node { struct node *next; int value; } head, *tail;
typedef struct node Node;
typedef int (*handler_t)(int);
int (*handler)(int);
/* BLUE follows GREEN, so it is 3. */
enum color { RED, GREEN = 2, BLUE } paint = RED;
union u { int i; float f; };
extern int ev;
static int count(int n) { return n; }
int proto(int n);
