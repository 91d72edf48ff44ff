// src/names/names_int.h: what the files of the names share: the walk, its
// ignore files, the paths of a tag file elsewhere, and what the walk
// notes for --update.
#ifndef RIVOR_NAMES_INT_H
#define RIVOR_NAMES_INT_H

#include <stddef.h>

#include "names/names.h"

// The path from directory `from` to `to`, both absolute and resolved
// ("../../src/x"; "" when they are one; `to` itself when they share no
// directory but the root), as a heap string.
char *relativePath(const char *from, const char *to);
// The path from the tag file's directory to the walk's top (null: the
// current directory), with its '/', as a heap string; null when the
// names stay as they are.
char *rebaseOf(const NameBaseInfo *base, const char *top);

// Walk the directory top (null: the current one, its names shown without
// "./"), for walkNext to hand out.
void walkStart(NameSource *source, const char *top);
// The next file or message of the walk, as nextName; NAME_END when the
// walk is done.
int walkNext(NameSource *source, const char **name);
// Free what the walk holds.
void walkStop(NameSource *source);

// Which ignore files a directory holds.
enum { IGNORE_GITIGNORE = 1, IGNORE_DOTIGNORE = 2, IGNORE_GIT = 4 };

// The patterns of the ignore files of directory dir that `which` names
// (IGNORE_GIT: the exclude file of the work tree whose top dir is), or
// null when they hold none.  base, when not empty, is the path from dir to
// where the relative paths given to ignoreDecision start, with its '/'.
IgnoreRules *loadIgnoreRules(const char *dir, unsigned which, const char *base);
void freeIgnoreRules(IgnoreRules *rules);
// 1 when the rules are those of the top of a work tree.
int isRepositoryTop(const IgnoreRules *rules);
// What the rules say of an entry: 1 ignored, 0 taken back in by a '!'
// pattern, -1 when no pattern matches.  relative is its path from the
// rules' directory (past base), name (nameLength bytes) its last part.
int ignoreDecision(const IgnoreRules *rules, const char *relative, const char *name,
                   size_t nameLength, int isDirectory);
// A gitignore(5) pattern against a path: 1 when it matches.
int ignoreMatch(const char *pattern, const char *text);

// The old lines of every file below directory top go (null: the current
// directory, its names shown bare): the walk finds those that are still
// there.
void updateNoteTop(NotedInfo *noted, const char *top);
// The lines of the files below directory dir (as the tag file names it)
// stay, unless the file itself is noted: the walk could not read it.
void updateKeepBelow(NotedInfo *noted, const char *dir);

#endif
