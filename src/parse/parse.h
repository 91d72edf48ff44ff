// src/parse/parse.h: the declaration analysis of one source file.
#ifndef RIVOR_PARSE_H
#define RIVOR_PARSE_H

// Scan the current file from block level `level`; 1 when the level ended
// normally, 0 when the scan failed.
int createTags(int level);

#endif
