/* mixed.c: lines that end in CR LF among lines that end in a line feed alone; the editors read each CR as a character of its line. */
int mx_crlf;
int mx_lf;
