/* crcrlf.c: every line ends in two carriage returns and a line feed. */
int cc_first;
#define CC_MAC 3
static int cc_twice(int v)
{
    return 2 * v;
}
struct cc_pair {
    int cc_left;
};
int cc_last;
