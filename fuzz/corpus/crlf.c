int total;
int cash; // $
static int twice(int v)
{
    return 2 * v;
}
#define CRLF 1
int last;