/* lonecr.c: carriage returns alone inside lines; to the editors each is a character of its line, which only a line feed ends. */
int cr_first;int cr_second;
#define CR_MAC 1#define CR_HIDDEN 2
static int cr_twice(int v){    return 2 * v;}
struct cr_pair {    int cr_left;    int cr_right;};
int cr_last;
