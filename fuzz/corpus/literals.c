/* comment with "quotes" and 'ticks' */
char *s = "a \" b // not a comment";
char c = '\'';
char *re = "\\/?$";
int price; // costs $
int money; /* $5 */ int tail$;
#define STR "unterminated
int after;
