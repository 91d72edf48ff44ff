// src/tagfile/tagfile_int.h: what the files of the tag output share: the
// writer's switch to another descriptor, and the files an interruption
// removes or cuts back.
#ifndef RIVOR_TAGFILE_INT_H
#define RIVOR_TAGFILE_INT_H

#include "tagfile/tagfile.h"

// Go on writing at fd, from its current offset.
void switchOutput(WriterInfo *out, int fd);

// Have an interruption remove the file name (copied): a slot for
// forgetOnStop, or -1 when no slot is free.
int removeOnStop(const char *name);
void forgetOnStop(int slot);
// Have an interruption cut the file open at fd back to length; -1: none.
void cutBackOnStop(int fd, long length);

#endif
