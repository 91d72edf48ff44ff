/* crlf.c: every line ends in a carriage return and a line feed. */
int total;
int cash; // $
static int twice(int v)
{
    return 2 * v;
}
#define CRLF_MAC 1
