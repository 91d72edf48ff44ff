// src/options/options.h: the run's settings, the help texts and the parser
// that fills the settings from RIVOR and the command line.  The settings
// are only read once the files are being scanned.
#ifndef RIVOR_OPTIONS_H
#define RIVOR_OPTIONS_H

#include <stddef.h>

enum LocateMode {
    LOCATE_DEFAULT = 0,       // macros by line number, all else by pattern
    LOCATE_LINE_NUMBERS = 1,  // -n
    LOCATE_PATTERNS = 2       // -N
};

struct IncludeFlags {
    int macros;      // d: TT_DEF
    int enumValues;  // e: TT_ENUM
    int functions;   // f: TT_FUNC
    int typeTags;    // g: TT_TAG
    int prototypes;  // p: TT_PROTO
    int typedefs;    // t: TT_TYPE
    int variables;   // v: TT_VAR
    int prefix;      // P: file-local tags start with "file:"
    int statics;     // S: file-local tags are written at all
    int members;     // m: TT_MEMBER
    int namespaces;  // n: TT_NAMESPACE
    int qualified;   // q: a scoped tag gets a second line, "scope::name"
};

struct IgnoreList {
    char **list;     // heap array of max entries; the first count are used
    unsigned count;  // entries holding a heap copy of a token
    unsigned max;    // entries allocated
};

enum { MAX_HEADER_EXT = 100 };

// The changes to the type list, in their order: -i lists, and those of
// -d, -s, -S, -t and -T; past MAX_INCLUDE_EDITS only counted.
enum { MAX_INCLUDE_EDITS = 64 };
struct IncludeEdits {
    const char *list[MAX_INCLUDE_EDITS];  // into the arguments, or static
    int count;
};

// Shell patterns of --exclude, in the order given; they point into the
// arguments or the words of RIVOR.
struct ExcludeList {
    const char **list;  // heap array of count entries
    unsigned count;
};

// The names of --refs, each a heap copy in the form the occurrence search
// compares: an identifier, "operator" and its operator without blanks
// ("operator+=", "operator new[]"), or such names joined by "::".
struct RefNames {
    char **list;     // heap array of count entries
    unsigned count;
};

struct OptionInfo {
    IncludeFlags include;
    IgnoreList ignore;
    int append;                 // -a
    int backward;               // -B / -F: '?' instead of '/'
    int extended;               // -X: kind, line, scope and more after the address
    LocateMode locate;          // how the tag lines find their line
    int unsorted;               // -u
    int warnings;               // -W / -w
    int xref;                   // -x
    const char *fileList;       // -L; null when unset, "-" is stdin
    const char *tagFileName;    // -f / -o; "-" is standard output
    const char *headerExt[MAX_HEADER_EXT + 1];  // null-terminated
    int recurse;                // -R: directories named are walked
    ExcludeList exclude;        // --exclude: left out of the walk
    int noIgnore;               // --no-ignore: the walk reads no ignore file
    int update;                 // --update: the files' lines in the tag file are replaced
    unsigned formGiven;         // FORM_ bits: the shaping options given
    IncludeEdits includeEdits;  // to make again to a tag file's type list
    RefNames refs;              // --refs: print the uses of these names, no tags
    int locals;                 // --locals: with --refs, the uses of locals of those names too
};
extern OptionInfo Option;

// The options that shape the lines of a tag file, one bit each.
enum {
    FORM_EXTENDED = 1,  // -X
    FORM_TYPES = 2,     // -i and the letters that set what it sets
    FORM_LOCATE = 4,    // -n, -N
    FORM_BACKWARD = 8,  // -B, -F
    FORM_ALL = 15
};
// The shaping options of the run as words ("-X -i=defgtvSmq -N"), for a
// tag file's header.
void formOfOptions(char *buf, size_t size);
// Note a change to the type list (an -i list, or what -d, -s, -S, -t or -T
// sets, as a list), for applyTagFileForm.
void noteIncludeEdit(const char *list);
// Take the form of a tag file's header for the shaping options not
// given: 1; 0 when one given differs, its words put in given.
int applyTagFileForm(const char *form, char *given, size_t size);

// What a step that may end the run returns: RUN_ON, or the status the
// program ends with, its message written (a usage error, a file that
// cannot be opened; also --help and --version, which end it with 0).  The
// main flow ends the program; no other room calls exit().
enum { RUN_ON = -1 };

// Apply the options in RIVOR, if it is set: RUN_ON, or the status to end
// with.
int parseEnvironmentOptions(void);
// Apply the options in args (null-terminated, no program name), wherever
// they stand and up to a "--"; the names that are no options are moved to
// the end of args, in their order, and the index of the first of them goes
// to *first.  RUN_ON, or the status to end with.
int parseOptions(char **args, int *first);
// Apply one -i list to the inclusion flags: RUN_ON, or the usage status
// when it holds a letter that is none.
int applyTagInclusionList(const char *list);
// Append the whitespace-separated tokens of a file to the ignore list:
// RUN_ON, or 1 when the file cannot be opened.
int readIgnoreListFromFile(const char *name);
// Free every ignore-list entry and the array; the list is empty afterwards.
void freeIgnoreList(void);
// Free the --exclude array; the list is empty afterwards.
void freeExcludeList(void);
// 1 when the extension of the file name is one -R's walk takes (besides
// those of -h).
int isWalkedExtension(const char *name);
// 1 when the extension of the last part of path makes the file C++
// whatever it holds; a ".h" file is taken for C++ once it shows a class,
// a namespace or an access label.
int isCxxExtension(const char *path);
// Allocates the ignore-list array and its entries (realloc; entries are
// freed with free).  Tests swap it to make an allocation fail.
extern void *(*IgnoreListRealloc)(void *block, size_t size);
// Allocates the words of RIVOR and their table (malloc; freed with free).
// Tests swap it to make an allocation fail.
extern void *(*EnvArgAlloc)(size_t size);

// The status printUsage ends with: 1, or 2 when the command line asks
// for --refs, whose statuses are grep's.
extern int UsageStatus;
// Append the comma-separated names of one --refs parameter to Option.refs;
// a name that is none is a usage error.
// RUN_ON, or the usage status when one is no name.
int addRefNames(const char *parameter);
// The form addRefNames stores of the length bytes at text, into out (size
// bytes): 1 when they are an identifier, an operator name or a qualified
// name, 0 otherwise.
int normalizeRefName(const char *text, size_t length, char *out, size_t size);
// Free Option.refs; the list is empty afterwards.
void freeRefNames(void);

// Print banner, usage, short help and the error on stderr; the status the
// run ends with: 1 (or UsageStatus).
int printUsage(const char *error);
// Print banner, usage and the long help on stdout; 0, the status to end
// with.
int printLongHelp(void);
// Print the banner ("rivor 1.0.0") on stdout; 0, the status to end with.
int printVersion(void);

// A file name as messages show it: as it is, or, when it holds a control
// byte (below 0x20, or 0x7f), in single quotes with those bytes, quotes
// and backslashes escaped, so that a terminal never receives them raw.
// A heap string; null only when memory is short.
char *shownName(const char *name);
// The same for the length bytes at name, which need no NUL after them.
char *shownSpan(const char *name, size_t length);
// A word the user gave (an option, a letter) as a message quotes it: in
// single quotes, with the escapes of shownSpan when it needs them.  A heap
// string; null only when memory is short.
char *quotedSpan(const char *text, size_t length);
// "name: text\n" with the name shown safely, or "text\n" for an empty
// name (the perror form), as a heap string; null when memory is short.
char *nameMessage(const char *name, const char *text);
// perror for a file name: the name shown safely, the system's error text.
void perrorName(const char *name);

#endif
