// src/names/ignore.cpp: the ignore files of the walk, read as git reads
// them: .gitignore and .ignore in each directory, .git/info/exclude at the
// top of a work tree.  Each file's patterns apply below its directory; a
// later pattern wins over an earlier one, a deeper file over a shallower.
#include "names/names_int.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/base.h"
#include "options/options.h"

// One line of an ignore file, made ready for matching.
struct IgnorePattern {
    char *text;        // without '!', a leading '/' and a trailing '/'
    size_t length;
    size_t headLength; // literal bytes the text starts with
    size_t tailLength; // literal bytes it ends with
    int literal;       // no wildcard, no escape: compared whole
    int negated;       // '!': what it matches is taken back in
    int directoryOnly; // a trailing '/'
    int anchored;      // a '/' before the end: matched against the path
};

struct IgnoreRules {
    IgnorePattern *patterns;  // lowest precedence first
    size_t count, room;
    char *base;               // put before the path of an anchored match
    int repositoryTop;        // a work tree starts here: no rules above apply
};

static int isSpecial(char c)
{
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

// A bracket expression at p ('[' ...): 1 when c is in it; *end gets what
// follows it.  0 and *end null when the bracket is not closed: then the '['
// is an ordinary character.
static int inBracket(const char *p, unsigned char c, const char **end)
{
    const char *q = p + 1;
    int negate = *q == '!' || *q == '^';
    if (negate)
        q++;
    int found = 0;
    for (int first = 1; *q != '\0' && (*q != ']' || first); first = 0) {
        unsigned char lo = (unsigned char)*q;
        if (lo == '\\' && q[1] != '\0')
            lo = (unsigned char)*++q;
        q++;
        unsigned char hi = lo;
        if (q[0] == '-' && q[1] != ']' && q[1] != '\0') {
            hi = (unsigned char)q[1];
            if (hi == '\\' && q[2] != '\0')
                hi = (unsigned char)*++q;
            q += 2;
        }
        if (lo <= c && c <= hi)
            found = 1;
    }
    if (*q != ']') {
        *end = NULL;
        return 0;
    }
    *end = q + 1;
    return found != negate;
}

// gitignore(5) matching of text against pattern p: '*' and '?' stop at
// '/', "**" between slashes (or at an end) crosses any number of
// directories.
static int globMatch(const char *start, const char *p, const char *t)
{
    for (;;) {
        char c = *p;
        if (c == '\0')
            return *t == '\0';
        if (c == '*') {
            if (p[1] == '*' && (p == start || p[-1] == '/') && (p[2] == '/' || p[2] == '\0')) {
                if (p[2] == '\0')
                    return 1;
                // "**/": none or more directories.
                for (const char *s = t;;) {
                    if (globMatch(start, p + 3, s))
                        return 1;
                    s = strchr(s, '/');
                    if (s == NULL)
                        return 0;
                    s++;
                }
            }
            while (*p == '*')
                p++;
            for (const char *s = t;; s++) {
                if (globMatch(start, p, s))
                    return 1;
                if (*s == '\0' || *s == '/')
                    return 0;
            }
        }
        if (*t == '\0')
            return 0;
        if (c == '?') {
            if (*t == '/')
                return 0;
            p++;
            t++;
            continue;
        }
        if (c == '[') {
            const char *end;
            int in = inBracket(p, (unsigned char)*t, &end);
            if (end != NULL) {
                if (!in || *t == '/')
                    return 0;
                p = end;
                t++;
                continue;
            }
        }
        if (c == '\\' && p[1] != '\0')
            c = *++p;
        if (c != *t)
            return 0;
        p++;
        t++;
    }
}

int ignoreMatch(const char *pattern, const char *text)
{
    return globMatch(pattern, pattern, text);
}

static void addPattern(IgnoreRules *rules, char *line, size_t n)
{
    if (n == 0 || line[0] == '#')
        return;
    // Trailing blanks are dropped unless a backslash keeps them.
    while (n > 0 && line[n - 1] == ' ' && !(n > 1 && line[n - 2] == '\\'))
        n--;
    IgnorePattern pat;
    memset(&pat, 0, sizeof pat);
    if (n > 0 && line[0] == '!') {
        pat.negated = 1;
        line++;
        n--;
    }
    if (n > 0 && line[n - 1] == '/') {
        pat.directoryOnly = 1;
        n--;
    }
    if (memchr(line, '/', n) != NULL) {
        pat.anchored = 1;
        if (line[0] == '/') {
            line++;
            n--;
        }
    }
    if (n == 0)
        return;
    pat.text = (char *)allocOrDie(n + 1);
    memcpy(pat.text, line, n);
    pat.text[n] = '\0';
    pat.length = n;
    while (pat.headLength < n && !isSpecial(pat.text[pat.headLength]) && pat.text[pat.headLength] != ']')
        pat.headLength++;
    pat.literal = pat.headLength == n;
    // What follows the last wildcard, bracket or escape is literal.
    while (pat.tailLength < n && !isSpecial(pat.text[n - 1 - pat.tailLength]) &&
           pat.text[n - 1 - pat.tailLength] != ']')
        pat.tailLength++;
    if (pat.literal)
        pat.tailLength = 0;
    if (rules->count == rules->room) {
        rules->room = rules->room ? 2 * rules->room : 16;
        rules->patterns = (IgnorePattern *)reallocOrDie(rules->patterns,
                                                        rules->room * sizeof *rules->patterns);
    }
    rules->patterns[rules->count++] = pat;
}

// Add the patterns of the file at path; a file that cannot be read adds
// none, as git does.
static void readPatterns(IgnoreRules *rules, const char *path)
{
    FILE *fp = fopen(path, "r");
    if (fp == NULL)
        return;
    char *line = NULL;
    size_t size = 0;
    ssize_t n;
    while ((n = getline(&line, &size, fp)) >= 0) {
        if (n > 0 && line[n - 1] == '\n')
            line[--n] = '\0';
        addPattern(rules, line, (size_t)n);
    }
    free(line);
    fclose(fp);
}

static char *joined(const char *dir, const char *name)
{
    size_t d = strlen(dir), n = strlen(name);
    char *p = (char *)allocOrDie(d + n + 2);
    memcpy(p, dir, d);
    if (d > 0 && dir[d - 1] != '/')
        p[d++] = '/';
    memcpy(p + d, name, n + 1);
    return p;
}

// The exclude file of the work tree whose .git is at gitPath: in the
// directory, or, for a .git file ("gitdir: X"), in X or in the common
// directory a linked work tree shares with its main one.
static char *excludeFileOf(const char *dir, const char *gitPath)
{
    struct stat st;
    if (stat(gitPath, &st) != 0)
        return NULL;
    if (S_ISDIR(st.st_mode))
        return joined(gitPath, "info/exclude");
    FILE *fp = fopen(gitPath, "r");
    if (fp == NULL)
        return NULL;
    char line[PATH_MAX + 16];
    char *found = NULL;
    if (fgets(line, sizeof line, fp) != NULL && strncmp(line, "gitdir: ", 8) == 0) {
        line[strcspn(line, "\r\n")] = '\0';
        const char *gitDir = line + 8;
        char *absolute = gitDir[0] == '/' ? joined(gitDir, "") : joined(dir, gitDir);
        char *common = joined(absolute, "commondir");
        FILE *cf = fopen(common, "r");
        char buf[PATH_MAX];
        if (cf != NULL && fgets(buf, sizeof buf, cf) != NULL) {
            buf[strcspn(buf, "\r\n")] = '\0';
            char *commonDir = buf[0] == '/' ? joined(buf, "") : joined(absolute, buf);
            found = joined(commonDir, "info/exclude");
            free(commonDir);
        } else {
            found = joined(absolute, "info/exclude");
        }
        if (cf != NULL)
            fclose(cf);
        free(common);
        free(absolute);
    }
    fclose(fp);
    return found;
}

IgnoreRules *loadIgnoreRules(const char *dir, unsigned which, const char *base)
{
    IgnoreRules *rules = (IgnoreRules *)allocOrDie(sizeof *rules);
    memset(rules, 0, sizeof *rules);
    // Lowest precedence first: the work tree's exclude file, .gitignore,
    // then .ignore.
    if (which & IGNORE_GIT) {
        rules->repositoryTop = 1;
        char *git = joined(dir, ".git");
        char *exclude = excludeFileOf(dir, git);
        if (exclude != NULL)
            readPatterns(rules, exclude);
        free(exclude);
        free(git);
    }
    if (which & IGNORE_GITIGNORE) {
        char *path = joined(dir, ".gitignore");
        readPatterns(rules, path);
        free(path);
    }
    if (which & IGNORE_DOTIGNORE) {
        char *path = joined(dir, ".ignore");
        readPatterns(rules, path);
        free(path);
    }
    if (rules->count == 0 && !rules->repositoryTop) {
        freeIgnoreRules(rules);
        return NULL;
    }
    if (base != NULL && *base != '\0') {
        size_t n = strlen(base) + 1;
        rules->base = (char *)allocOrDie(n);
        memcpy(rules->base, base, n);
    }
    return rules;
}

void freeIgnoreRules(IgnoreRules *rules)
{
    if (rules == NULL)
        return;
    for (size_t i = 0; i < rules->count; i++)
        free(rules->patterns[i].text);
    free(rules->patterns);
    free(rules->base);
    free(rules);
}

int isRepositoryTop(const IgnoreRules *rules)
{
    return rules != NULL && rules->repositoryTop;
}

static int patternMatches(const IgnorePattern *pat, const char *text, size_t length)
{
    if (pat->literal)
        return pat->length == length && memcmp(pat->text, text, length) == 0;
    // Most patterns are "*.o" and the like: their literal ends decide at once.
    if (pat->headLength > length || memcmp(pat->text, text, pat->headLength) != 0)
        return 0;
    if (pat->tailLength > length ||
        memcmp(pat->text + pat->length - pat->tailLength, text + length - pat->tailLength,
               pat->tailLength) != 0)
        return 0;
    return ignoreMatch(pat->text, text);
}

int ignoreDecision(const IgnoreRules *rules, const char *relative, const char *name,
                   size_t nameLength, int isDirectory)
{
    if (rules == NULL)
        return -1;
    char *path = NULL;
    size_t pathLength = 0;
    int decision = -1;
    for (size_t i = rules->count; i > 0 && decision < 0; i--) {
        const IgnorePattern *pat = &rules->patterns[i - 1];
        if (pat->directoryOnly && !isDirectory)
            continue;
        int hit;
        if (!pat->anchored) {
            hit = patternMatches(pat, name, nameLength);
        } else {
            if (path == NULL) {
                // Rules of a directory above the top see the path from
                // their own directory.
                path = rules->base != NULL ? joined(rules->base, relative) : (char *)relative;
                pathLength = strlen(path);
            }
            hit = patternMatches(pat, path, pathLength);
        }
        if (hit)
            decision = !pat->negated;
    }
    if (path != NULL && path != relative)
        free(path);
    return decision;
}
