/* Declarations in less common forms, beginning with K&R parameters. */
char *copy(dst, src)
char *dst, *src;
{
    /* The NUL is copied before it ends the loop. */
    while ((*dst++ = *src++))
        ;
    return dst;
}
int foo PROTO((int a));
int g(void) const;
int (name)(void);
struct A : B { int x; };
int S;
