/* nofinal.c: the last line has no line feed. */
int before;
int last;