/* main.c: awkward lines for the tag patterns. */
#include "types.h"

int counter = 0;
static int count;
static int hidden;
char *path = "C:\\dir\\file";
char *slashes = "a/b\\/c";
int choice = 1 ? 2 : 3;
int price; // costs $
int money; /* $5 or $10 */
int star; /* *.[ch] ~ & ^ */
int	tabbed	=	1;
int spliced_a, \
    spliced_b;
static int helper(int);

static int helper(int x)
{
    return x + 1;
}

int ratio(int a, int b) /* a/b */
{
    return a / b;
}

static enum level { LOW, HIGH } current;

int main(int argc, char **argv)
{
    return helper(argc) + ratio(1, 2);
}
