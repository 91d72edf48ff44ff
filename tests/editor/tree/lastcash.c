/* lastcash.c: the last line ends in a dollar and has no line feed. */
int lastcash; // $