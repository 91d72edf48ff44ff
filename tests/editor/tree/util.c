/* util.c: names that also stand in main.c. */
static int count = 1;
int shared_total(void) { return count; }
