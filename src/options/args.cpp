// src/options/args.cpp: fills Option from the RIVOR variable and from the
// command line: single-letter options in clusters and long options in the
// GNU style, anywhere up to "--"; the -i type list, the -h header
// extensions and the -I ignore list.
#include "options/options.h"

#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/base.h"

// The words of RIVOR, each ended by a NUL, and the null-terminated table
// of them that is parsed, both sized from the value.  Options keep pointers
// into the words (-f, -L, -h), so they live for the whole run; only a later
// call, which the tests make after putting Option back, frees them.
static char *EnvArgList;
static char **EnvArgTable;

enum {
    IGNORE_TOKEN_MAX = 255,  // longest token read from an ignore-list file
    IGNORE_SPARE = 10        // entries added beyond the need by an in-line -I
};

void *(*IgnoreListRealloc)(void *block, size_t size) = realloc;
void *(*EnvArgAlloc)(size_t size) = malloc;

static int reportBadCharacter(const char *format, char c)
{
    char message[64];
    snprintf(message, sizeof message, format, c);
    return printUsage(message);
}

// The longest part of a word a message shows: enough to tell which it was.
enum { SHOWN_WORD_MAX = 200 };

static size_t shownLength(size_t length)
{
    return length < (size_t)SHOWN_WORD_MAX ? length : (size_t)SHOWN_WORD_MAX;
}

// The text of a message about a word the user gave: head, the length
// bytes of the word quoted as messages quote what the user gave, so that
// they never reach the terminal raw, and tail.  A heap string.
static char *quotedMessage(const char *head, const char *word, size_t length, const char *tail)
{
    char *quoted = quotedSpan(word, length);
    size_t size = quoted != NULL ? strlen(head) + strlen(quoted) + strlen(tail) + 1 : 0;
    if (quoted == NULL)
        dieOutOfMemory();
    char *message = (char *)allocOrDie(size);
    snprintf(message, size, "%s%s%s", head, quoted, tail);
    free(quoted);
    return message;
}

// printUsage with such a message.
static int reportQuoted(const char *head, const char *word, size_t length)
{
    char *message = quotedMessage(head, word, length, "");
    int status = printUsage(message);
    free(message);
    return status;
}

int applyTagInclusionList(const char *list)
{
    int include = 1;
    for (const char *p = list; *p != '\0'; p++) {
        int *flag = NULL;
        switch (*p) {
        case '+': include = 1; continue;
        case '-': include = 0; continue;
        case '=':
            Option.include.macros = 0;
            Option.include.enumValues = 0;
            Option.include.functions = 0;
            Option.include.typeTags = 0;
            Option.include.prototypes = 0;
            Option.include.typedefs = 0;
            Option.include.variables = 0;
            Option.include.members = 0;
            Option.include.namespaces = 0;
            Option.include.prefix = 0;
            Option.include.statics = 0;
            Option.include.qualified = 0;
            include = 1;
            continue;
        case 'd': flag = &Option.include.macros; break;
        case 'e': flag = &Option.include.enumValues; break;
        case 'f': flag = &Option.include.functions; break;
        case 'g': flag = &Option.include.typeTags; break;
        case 'p': flag = &Option.include.prototypes; break;
        case 't': flag = &Option.include.typedefs; break;
        case 'v': flag = &Option.include.variables; break;
        case 'm': flag = &Option.include.members; break;
        case 'n': flag = &Option.include.namespaces; break;
        case 'P': flag = &Option.include.prefix; break;
        case 'S': flag = &Option.include.statics; break;
        case 'q': flag = &Option.include.qualified; break;
        default: return reportQuoted("-i: Invalid tag option ", p, 1);
        }
        *flag = include;
    }
    return RUN_ON;
}

static int isHeaderSeparator(char c)
{
    return c == '.' || c == ',' || c == ';';
}

// The list is cut in place: the extensions point into the parameter.
// Option.headerExt has room for MAX_HEADER_EXT; the rest is left uncut and
// named on stderr, so that no extension is lost without a word.
static int setHeaderExtensions(char *list)
{
    struct stat st;
    if (stat(list, &st) == 0)
        return printUsage("-h: Invalid list");
    int n = 0;
    char *p = list;
    for (;;) {
        while (isHeaderSeparator(*p))
            p++;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p != '\0' && !isHeaderSeparator(*p))
            p++;
        if (n == MAX_HEADER_EXT) {
            char head[64];
            snprintf(head, sizeof head, "-h: More than %d extensions; ignored from ", MAX_HEADER_EXT);
            char *message = quotedMessage(head, start, (size_t)(p - start), " on\n");
            fputs(message, stderr);
            free(message);
            break;
        }
        Option.headerExt[n++] = start;
        if (*p != '\0')
            *p++ = '\0';
    }
    Option.headerExt[n] = NULL;
    return RUN_ON;
}

// A failed allocation costs the tokens not yet stored; the list always
// holds exactly count entries.
static void reportIgnoreListFailure(void)
{
    perror("Cannot create ignore list");
}

static char *copyToken(const char *token, size_t length)
{
    char *copy = (char *)IgnoreListRealloc(NULL, length + 1);
    if (copy != NULL) {
        memcpy(copy, token, length);
        copy[length] = '\0';
    }
    return copy;
}

// Make room for max entries in all; 1 on success, 0 with the list as it was.
static int growIgnoreList(unsigned max)
{
    if ((size_t)max > (size_t)-1 / sizeof(char *))
        return 0;
    char **list = (char **)IgnoreListRealloc(Option.ignore.list, max * sizeof(char *));
    if (list == NULL)
        return 0;
    Option.ignore.list = list;
    Option.ignore.max = max;
    return 1;
}

static int isIgnoreSeparator(char c)
{
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n';
}

static void addIgnoreTokens(const char *list)
{
    const char *p = list;
    for (;;) {
        while (isIgnoreSeparator(*p))
            p++;
        if (*p == '\0')
            return;
        const char *start = p;
        while (*p != '\0' && !isIgnoreSeparator(*p))
            p++;
        if (Option.ignore.count + 1 > Option.ignore.max) {
            if (Option.ignore.count > UINT_MAX - 1 - IGNORE_SPARE ||
                !growIgnoreList(Option.ignore.count + 1 + IGNORE_SPARE)) {
                reportIgnoreListFailure();
                return;
            }
        }
        char *copy = copyToken(start, (size_t)(p - start));
        if (copy == NULL) {
            reportIgnoreListFailure();
            return;
        }
        Option.ignore.list[Option.ignore.count++] = copy;
    }
}

// Next token of at most 255 characters; a longer run of non-white
// characters comes out in pieces.  1 when a token was read.
static int readIgnoreToken(FILE *fp, char token[IGNORE_TOKEN_MAX + 1])
{
    return fscanf(fp, "%255s", token) == 1;
}

int readIgnoreListFromFile(const char *name)
{
    FILE *fp = fopen(name, "r");
    if (fp == NULL) {
        perrorName(name);
        return 1;
    }
    char token[IGNORE_TOKEN_MAX + 1];
    unsigned counted = 0;
    unsigned room = UINT_MAX - Option.ignore.count;
    while (readIgnoreToken(fp, token)) {
        if (counted == room) {
            // More tokens than the count can hold: no array is that large.
            reportIgnoreListFailure();
            fclose(fp);
            return RUN_ON;
        }
        counted++;
    }
    rewind(fp);

    unsigned need = Option.ignore.count + counted;
    if (need > Option.ignore.max && !growIgnoreList(need)) {
        reportIgnoreListFailure();
        fclose(fp);
        return RUN_ON;
    }
    // The file may have changed since it was counted: store no more than
    // the room made for it, and no more than it still holds.
    for (unsigned i = 0; i < counted && readIgnoreToken(fp, token); i++) {
        char *copy = copyToken(token, strlen(token));
        if (copy == NULL) {
            reportIgnoreListFailure();
            break;
        }
        Option.ignore.list[Option.ignore.count++] = copy;
    }
    fclose(fp);
    return RUN_ON;
}

static int setIgnoreList(const char *parameter)
{
    char c = parameter[0];
    if (c == '\0' || c == '.' || c == '/' || c == '\\')
        return readIgnoreListFromFile(parameter);
    addIgnoreTokens(parameter);
    return RUN_ON;
}

// Codes of the options that have no letter; the letters themselves are
// the codes of the others.
enum { OPT_HELP = 1, OPT_VERSION, OPT_EXCLUDE, OPT_NO_IGNORE, OPT_UPDATE, OPT_REFS, OPT_LOCALS };

// The long names.  getopt_long is handed codes of LONG_BASE plus the index
// here, so that a fault in a long option (a parameter missing or not
// allowed) is told from one in a letter.
struct LongName {
    const char *name;
    int hasParameter;
    int code;  // the letter, or an OPT_ code
};
static const LongName LongNames[] = {
    { "append", 0, 'a' },
    { "backward", 0, 'B' },
    { "exclude", 1, OPT_EXCLUDE },
    { "extended", 0, 'X' },
    { "forward", 0, 'F' },
    { "headers", 1, 'h' },
    { "help", 0, OPT_HELP },
    { "ignore", 1, 'I' },
    { "line-numbers", 0, 'n' },
    { "list", 1, 'L' },
    { "locals", 0, OPT_LOCALS },
    { "macros", 0, 'd' },
    { "no-ignore", 0, OPT_NO_IGNORE },
    { "no-warnings", 0, 'w' },
    { "output", 1, 'f' },
    { "patterns", 0, 'N' },
    { "recurse", 0, 'R' },
    { "refs", 1, OPT_REFS },
    { "static-prefix", 0, 's' },
    { "statics", 0, 'S' },
    { "type-tags", 0, 'T' },
    { "typedefs", 0, 't' },
    { "types", 1, 'i' },
    { "unsorted", 0, 'u' },
    { "update", 0, OPT_UPDATE },
    { "version", 0, OPT_VERSION },
    { "warnings", 0, 'W' },
    { "xref", 0, 'x' },
};
enum {
    LONG_COUNT = sizeof LongNames / sizeof LongNames[0],
    LONG_BASE = 256
};

// '-' first: every name that is no option comes back in its place (code
// 1), whatever POSIXLY_CORRECT says, so that options may follow names;
// ':' next: a missing parameter is told from an unknown letter.
static const char ShortOptions[] = "-:aBdFnNsStTuwWxXRrf:o:L:i:h:I:";

// The first option given of those that make no sense with --refs (a tag
// file's name, appending, updating, an unsorted tag file), or null:
// refused, not ignored, once the whole command line is read.
static const char *RefsConflict;

static void noteRefsConflict(const char *option)
{
    if (RefsConflict == NULL)
        RefsConflict = option;
}

static const struct option *getoptTable(void)
{
    static struct option table[LONG_COUNT + 1];
    if (table[0].name == NULL)
        for (int i = 0; i < LONG_COUNT; i++)
            table[i] = { LongNames[i].name, LongNames[i].hasParameter ? required_argument : no_argument,
                         NULL, LONG_BASE + i };
    return table;
}

static void addExcludePattern(const char *pattern)
{
    size_t n = Option.exclude.count + 1;
    const char **list = (const char **)reallocOrDie(Option.exclude.list, n * sizeof *list);
    list[n - 1] = pattern;
    Option.exclude.list = list;
    Option.exclude.count = (unsigned)n;
}

void freeExcludeList(void)
{
    free(Option.exclude.list);
    Option.exclude.list = NULL;
    Option.exclude.count = 0;
}

static int applyParameter(int letter, char *parameter)
{
    if (letter == 'i') {
        Option.formGiven |= FORM_TYPES;
        noteIncludeEdit(parameter);
    }
    switch (letter) {
    case 'f':
    case 'o':
        Option.tagFileName = parameter;
        noteRefsConflict(letter == 'o' ? "-o" : "-f");
        break;
    case 'L': Option.fileList = parameter; break;
    case 'i': return applyTagInclusionList(parameter);
    case 'h': return setHeaderExtensions(parameter);
    case 'I': return setIgnoreList(parameter);
    case OPT_EXCLUDE: addExcludePattern(parameter); break;
    case OPT_REFS: return addRefNames(parameter);
    }
    return RUN_ON;
}

static int applyLetter(int letter)
{
    // What each letter does to the type list, as an -i list would.
    static const char *const LetterLists[] = { "+d", "+SP", "+S-P", "+t", "+gt" };
    if (strchr("dsStT", letter) != NULL) {
        Option.formGiven |= FORM_TYPES;
        noteIncludeEdit(LetterLists[strchr("dsStT", letter) - "dsStT"]);
    }
    else if (letter == 'n' || letter == 'N')
        Option.formGiven |= FORM_LOCATE;
    else if (letter == 'B' || letter == 'F')
        Option.formGiven |= FORM_BACKWARD;
    else if (letter == 'X')
        Option.formGiven |= FORM_EXTENDED;
    switch (letter) {
    case 'a':
        Option.append = 1;
        noteRefsConflict("-a");
        break;
    case 'B': Option.backward = 1; break;
    case 'F': Option.backward = 0; break;
    case 'd': Option.include.macros = 1; break;
    case 's': Option.include.statics = 1; Option.include.prefix = 1; break;
    case 'S': Option.include.statics = 1; Option.include.prefix = 0; break;
    case 't': Option.include.typedefs = 1; break;
    case 'T': Option.include.typeTags = 1; Option.include.typedefs = 1; break;
    case 'n': Option.locate = LOCATE_LINE_NUMBERS; break;
    case 'N': Option.locate = LOCATE_PATTERNS; break;
    case 'R':
    case 'r': Option.recurse = 1; break;  // -r as grep users know it
    case 'u':
        Option.unsorted = 1;
        noteRefsConflict("-u");
        break;
    case 'w': Option.warnings = 0; break;
    case 'W': Option.warnings = 1; break;
    case 'x': Option.xref = 1; break;
    case 'X': Option.extended = 1; break;
    case OPT_NO_IGNORE: Option.noIgnore = 1; break;
    case OPT_UPDATE:
        Option.update = 1;
        noteRefsConflict("--update");
        break;
    case OPT_LOCALS: Option.locals = 1; break;
    case OPT_HELP: return printLongHelp();
    case OPT_VERSION: return printVersion();
    }
    return RUN_ON;
}

static int reportLongFault(const char *format, const char *name)
{
    char message[256];
    snprintf(message, sizeof message, format, name);
    return printUsage(message);
}

// An argument "--name" or "--name=value" that getopt_long matched to no
// long name, or to more than one: say which, with the candidates.
static int reportUnknownLong(const char *argument)
{
    const char *name = argument + 2;
    int length = (int)strcspn(name, "=");
    int matches = 0;
    for (int i = 0; i < LONG_COUNT; i++)
        if (strncmp(LongNames[i].name, name, (size_t)length) == 0)
            matches++;
    if (matches < 2)
        return reportQuoted("Invalid option: ", argument, 2 + shownLength((size_t)length));
    // A prefix of two long names is made of their letters: it needs no
    // escapes.
    char message[512];
    int used = snprintf(message, sizeof message, "Ambiguous option: '--%.*s' (", length, name);
    const char *between = "";
    for (int i = 0; i < LONG_COUNT; i++) {
        if (strncmp(LongNames[i].name, name, (size_t)length) != 0)
            continue;
        used += snprintf(message + used, sizeof message - (size_t)used, "%s--%s", between,
                         LongNames[i].name);
        between = ", ";
    }
    snprintf(message + used, sizeof message - (size_t)used, ")");
    return printUsage(message);
}

// The parse ends before the last argument (a fault, --help): what it
// holds goes, and the status passes on.
static int stopParsing(int status, char **argv, const char **names)
{
    free(argv);
    free(names);
    return status;
}

// The arguments of one source (RIVOR's words or the command line), with
// the program's name in front, as getopt_long wants them.  The names that
// are no options are collected in names (a heap array, null-terminated),
// in their order, and counted in *namedOut.  RUN_ON, or the status to end
// with: then nothing is collected.
static int parseArguments(char **args, const char ***namesOut, int *namedOut)
{
    int count = 0;
    while (args[count] != NULL)
        count++;
    char **argv = (char **)allocOrDie(((size_t)count + 2) * sizeof *argv);
    const char **names = (const char **)allocOrDie(((size_t)count + 1) * sizeof *names);
    static char program[] = "rivor";
    argv[0] = program;
    memcpy(argv + 1, args, (size_t)count * sizeof *argv);
    argv[count + 1] = NULL;
    int named = 0;
    const struct option *table = getoptTable();
    opterr = 0;
    optind = 0;  // glibc: start afresh, for each source of options
    int c;
    while ((c = getopt_long(count + 1, argv, ShortOptions, table, NULL)) != -1) {
        if (c == 1) {
            // A lone "-" was always skipped, neither option nor name.
            if (strcmp(optarg, "-") != 0)
                names[named++] = optarg;
            continue;
        }
        int status = RUN_ON;
        if (c == ':') {
            if (optopt >= LONG_BASE)
                status = reportLongFault("--%s: Parameter missing", LongNames[optopt - LONG_BASE].name);
            else
                status = reportBadCharacter("-%c: Parameter missing", (char)optopt);
            return stopParsing(status, argv, names);
        }
        if (c == '?') {
            char letter = (char)optopt;
            if (optopt >= LONG_BASE)
                status = reportLongFault("--%s: No parameter allowed",
                                         LongNames[optopt - LONG_BASE].name);
            else if (optopt == 0)
                status = reportUnknownLong(argv[optind - 1]);
            else if (optopt == '?')
                status = printLongHelp();  // "-?" asks for the long help
            else
                status = reportQuoted("Invalid option character: ", &letter, 1);
            return stopParsing(status, argv, names);
        }
        int letter = c;
        int hasParameter;
        if (c >= LONG_BASE) {
            letter = LongNames[c - LONG_BASE].code;
            hasParameter = LongNames[c - LONG_BASE].hasParameter;
        } else {
            hasParameter = strchr(ShortOptions, c) != NULL && strchr(ShortOptions, c)[1] == ':';
            // "-help" is no header list "elp": a user asks for help.
            if (c == 'h' && strcmp(argv[optind - 1], "-help") == 0)
                return stopParsing(printLongHelp(), argv, names);
        }
        status = hasParameter ? applyParameter(letter, optarg) : applyLetter(letter);
        if (status != RUN_ON)
            return stopParsing(status, argv, names);
    }
    // After "--" every argument is a name, a lone "-" included.
    for (int i = optind; i <= count; i++)
        names[named++] = argv[i];
    names[named] = NULL;
    free(argv);
    *namesOut = names;
    *namedOut = named;
    return RUN_ON;
}

int parseOptions(char **args, int *first)
{
    // A run for --refs ends as grep does, a usage error with 2: known
    // before the first fault, wherever --refs stands.
    for (char **a = args; *a != NULL && strcmp(*a, "--") != 0; a++)
        if (strncmp(*a, "--refs", 6) == 0)
            UsageStatus = 2;
    const char **names;
    int named;
    int status = parseArguments(args, &names, &named);
    if (status != RUN_ON)
        return status;
    if (Option.refs.count > 0 && RefsConflict != NULL) {
        free(names);
        char message[64];
        snprintf(message, sizeof message, "--refs: cannot be used with %s", RefsConflict);
        return printUsage(message);
    }
    int count = 0;
    while (args[count] != NULL)
        count++;
    // The names go to the end, in their order; what stands before them is
    // spent.
    for (int i = 0; i < named; i++)
        args[count - named + i] = (char *)names[i];
    free(names);
    *first = count - named;
    return RUN_ON;
}

int parseEnvironmentOptions(void)
{
    const char *value = getenv("RIVOR");
    if (value == NULL)
        return RUN_ON;
    // Every word but the last is ended by a space, so length characters
    // make at most length / 2 + 1 words, and at most length bytes of word
    // characters and NULs between words; one more for the final NUL.
    size_t length = strlen(value);
    size_t slots = length / 2 + 2;
    free(EnvArgTable);
    free(EnvArgList);
    EnvArgTable = NULL;
    EnvArgList = NULL;
    if (slots > SIZE_MAX / sizeof *EnvArgTable)
        errno = ENOMEM;
    else if ((EnvArgTable = (char **)EnvArgAlloc(slots * sizeof *EnvArgTable)) != NULL)
        EnvArgList = (char *)EnvArgAlloc(length + 1);
    if (EnvArgList == NULL)
        dieOutOfMemory();
    char **args = EnvArgTable;
    char *text = EnvArgList;
    size_t words = 0;
    size_t used = 0;  // bytes stored in text
    int inWord = 0;
    for (const char *p = value; *p != '\0'; p++) {
        char c = *p;
        if (c == '\\') {
            // The escaped character is part of a word, whatever it is; a
            // trailing backslash escapes nothing.
            if (*++p == '\0')
                break;
            c = *p;
        } else if (c == ' ') {
            if (inWord) {
                text[used++] = '\0';
                words++;
                inWord = 0;
            }
            continue;
        }
        if (!inWord) {
            args[words] = &text[used];
            inWord = 1;
        }
        text[used++] = c;
    }
    text[used] = '\0';
    if (inWord)
        words++;
    args[words] = NULL;
    // RIVOR holds settings: a word in it that is no option (a file name)
    // is a mistake to be told, not a file to tag.
    const char **names;
    int named;
    int status = parseArguments(args, &names, &named);
    if (status != RUN_ON)
        return status;
    // RIVOR may hold -u for every tag run; only the command line's
    // letters conflict with --refs.
    RefsConflict = NULL;
    if (named > 0)
        status = reportQuoted("RIVOR: Not an option: ", names[0], shownLength(strlen(names[0])));
    free(names);
    return status;
}

void freeIgnoreList(void)
{
    for (unsigned i = Option.ignore.count; i > 0; i--)
        free(Option.ignore.list[i - 1]);
    free(Option.ignore.list);
    Option.ignore.list = NULL;
    Option.ignore.count = 0;
    Option.ignore.max = 0;
}
