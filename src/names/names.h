// src/names/names.h: the names of the files to tag, from the list file and
// the command line, the walk of -R in their place, and the files whose old
// lines --update drops.
#ifndef RIVOR_NAMES_H
#define RIVOR_NAMES_H

#include <pthread.h>
#include <stddef.h>
#include <stdio.h>

struct WalkFrame;
struct IgnoreRules;

// The list file's lines first, then the command-line names; with -R a
// directory among them is walked in their place (the current one when no
// name is given at all).
struct NotedInfo;

// Where the walk's names are written from, part of the run's record: the
// tag file's directory and the current one, resolved, when they differ
// (then the names are written from the tag file's, as an editor reads
// them); both null when they are one.
struct NameBaseInfo {
    char *tagDirectory;
    char *currentDirectory;
    int unreachableSaid;  // a name given that an editor cannot open was said
};

struct NameSource {
    // Where the names are written from; null: as they are found.
    NameBaseInfo *base;
    // --update: where the walk notes the directories whose files' old
    // lines go; null when the run updates nothing.
    NotedInfo *noted;
    FILE *list;            // null once the list is done, or without one
    const char *listName;  // for messages
    char **args;           // the command-line names still to come
    char *line;            // getline's buffer
    size_t size;
    int walkCurrent;       // -R and no name: the current directory is walked
    long handedOut;        // names and messages handed out so far
    // The walk (walk.cpp).
    WalkFrame *frames;     // the directories being walked, the top first
    int depth;
    int room;
    char *path;            // the name handed out last
    size_t pathSize;
    size_t topLength;      // bytes of the directory named before a path below it
    char *walkTop;         // the directory named, for its message
    long walkFound;        // files found below it
    char *message;         // handed out as a name of its own
    int messagePending;
    // The ignore files of the directories above the top, up to the top of
    // its work tree, the outermost first.
    IgnoreRules **outer;
    int outerCount;
    int inWorkTree;        // the top is in a git work tree
    // Names relative to a tag file elsewhere (nameBaseStart): the path from
    // its directory to the walk's top, with its '/', or null when the
    // names stay as they are; and the name handed out last, so made.
    char *rebase;
    const char *tagName;   // null when the name handed out is also the tag's
    char *tagBuffer;       // where it is made
    size_t tagBufferSize;
};

// What nextName hands out.
enum { NAME_END = 0, NAME_FILE = 1, NAME_MESSAGE = 2 };

// Where the names of the walk are written from: the directory of the tag
// file tagFileName (null: standard output, the current directory).  A
// name given that cannot be reached from there is said so once.
void nameBaseStart(NameBaseInfo *base, const char *tagFileName);
// The tag file's directory, resolved, when it is not the current one;
// else null.
const char *tagDirectory(const NameBaseInfo *base);
// The next name, valid until the next call: NAME_FILE with *name set (and
// source->tagName, when not null, the name its tag lines give);
// NAME_MESSAGE with *name a message for stderr, in its place among the
// names (a directory of the walk that cannot be read); NAME_END at the
// end; -1 when the list cannot be read on, errno saying why.
int nextName(NameSource *source, const char **name);
// The message of a list that cannot be read on, in the perror form, as a
// heap string; err is the errno that nextName left.
char *listErrorMessage(const NameSource *source, int err);
// Starts with the list named listName (null: none; "-": standard input),
// then args: 1, or 0 when the list cannot be opened (reported; the run
// ends with status 1).
int openNameSource(NameSource *source, const char *listName, char **args);
// Frees what the source holds.
void closeNameSource(NameSource *source);
// For a run that read no source: say so when no name said why (a list
// without names).
void reportNothingRead(const NameSource *source);

struct NotedSet;

// --update: the files whose old lines go, part of the run's record.
struct NotedInfo {
    pthread_mutex_t lock;  // the workers note files at once
    NotedSet *set;         // what is noted; null until the first note
};

// Nothing noted yet.
void notedInit(NotedInfo *noted);
// The old lines of the file name go: it was scanned, or it is gone.  Safe
// from any thread.
void updateNoteFile(NotedInfo *noted, const char *name);
// 1 when some old lines are to go.
int updateNotedAny(const NotedInfo *noted);
// 1 when the old lines of file (length bytes, as the tag file names it)
// go.
int updateDropsFile(const NotedInfo *noted, const char *file, size_t length);
// The new tag file is written: forget what was noted.
void updateForgetNoted(NotedInfo *noted);

#endif
