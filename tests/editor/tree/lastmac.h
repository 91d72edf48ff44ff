/* lastmac.h: a macro on the last line, without a line feed. */
#define LASTMAC 1