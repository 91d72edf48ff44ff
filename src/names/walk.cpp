// src/names/walk.cpp: the walk of -R.  Each directory's entries are read
// whole and taken in byte order, so that two runs hand out the same names
// in the same order; the names go out one at a time as they are found, so
// the workers start on the first file at once.
#include "names/names.h"
#include "names/names_int.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/base.h"
#include "options/options.h"
#include "sys/sys.h"

// One entry of a directory, as readdir gave it.
struct WalkEntry {
    char *name;
    unsigned char type;  // d_type; DT_UNKNOWN when the system does not say
};

// A directory being walked.
struct WalkFrame {
    char *path;          // as shown: "" for the current directory left implicit
    size_t prefixLength; // bytes of path and its '/' before an entry's name
    IgnoreRules *rules;  // of its ignore files; null when none
    int inWorkTree;      // it or a directory above holds .git: .gitignore counts
    WalkEntry *entries;  // in byte order of their names
    size_t count;
    size_t next;
    dev_t dev;           // to refuse a directory that holds itself
    ino_t ino;
};

// The extensions of C and C++ sources and headers the walk takes, and
// those of -h.
static int isSourceName(const char *name)
{
    const char *dot = strrchr(name, '.');
    if (dot == NULL)
        return 0;
    if (isWalkedExtension(name))
        return 1;
    for (int i = 0; Option.headerExt[i] != NULL; i++)
        if (strcmp(dot + 1, Option.headerExt[i]) == 0)
            return 1;
    return 0;
}

// --exclude: the entry's name, or its path below the directory named.  A
// pattern that ends in '/' ("build/") names directories only; one that
// starts with "./" is a path from the directory named, as a shell
// completes it.
static int isExcluded(const char *name, const char *pathFromTop, int isDirectory)
{
    for (unsigned i = 0; i < Option.exclude.count; i++) {
        const char *pattern = Option.exclude.list[i];
        while (pattern[0] == '.' && pattern[1] == '/') {
            pattern += 2;
            while (*pattern == '/')
                pattern++;
        }
        size_t n = strlen(pattern);
        char trimmed[PATH_MAX];
        if (n > 1 && pattern[n - 1] == '/') {
            if (!isDirectory)
                continue;
            while (n > 1 && pattern[n - 1] == '/')
                n--;
            if (n >= sizeof trimmed)
                continue;
            memcpy(trimmed, pattern, n);
            trimmed[n] = '\0';
            pattern = trimmed;
        }
        if (*pattern == '\0')
            continue;
        if (fnmatch(pattern, name, 0) == 0 || ignoreMatch(pattern, pathFromTop))
            return 1;
    }
    return 0;
}

// What the ignore files say of an entry: the deepest directory's that has
// a word on it, up to the top of the work tree it is in.
static int isIgnored(const NameSource *source, const char *path, const char *name, int isDirectory)
{
    size_t nameLength = strlen(name);
    for (int i = source->depth - 1; i >= 0; i--) {
        const WalkFrame *f = &source->frames[i];
        if (f->rules == NULL)
            continue;
        int decision = ignoreDecision(f->rules, path + f->prefixLength, name, nameLength, isDirectory);
        if (decision >= 0)
            return decision;
        if (isRepositoryTop(f->rules))
            return 0;
    }
    for (int i = source->outerCount - 1; i >= 0; i--) {
        int decision = ignoreDecision(source->outer[i], path + source->topLength, name, nameLength,
                                      isDirectory);
        if (decision >= 0)
            return decision;
    }
    return 0;
}

// The ignore files among a directory's entries.
static unsigned ignoreFilesOf(const WalkEntry *entries, size_t count)
{
    unsigned which = 0;
    for (size_t i = 0; i < count && entries[i].name[0] <= '.'; i++) {
        if (strcmp(entries[i].name, ".gitignore") == 0)
            which |= IGNORE_GITIGNORE;
        else if (strcmp(entries[i].name, ".ignore") == 0)
            which |= IGNORE_DOTIGNORE;
        else if (strcmp(entries[i].name, ".git") == 0)
            which |= IGNORE_GIT;
    }
    return which;
}

// The ignore files of the directories above top, from the top of the
// work tree top is in (the nearest one above with a .git) down to top's
// parent; none when top is in no work tree, or is the top of one.
static void loadOuterRules(NameSource *source, const char *top)
{
    char *real = realpath(top, NULL);
    if (real == NULL)
        return;
    size_t length = strlen(real);
    char *dir = (char *)allocOrDie(length + 6);
    struct stat st;
    sprintf(dir, "%s/.git", real);
    size_t rootLength = 0;
    int topIsWorkTree = lstat(dir, &st) == 0;
    source->inWorkTree = topIsWorkTree;
    if (!topIsWorkTree) {
        // Up from top's parent, to the first directory that holds .git.
        memcpy(dir, real, length + 1);
        while (strcmp(dir, "/") != 0) {
            char *slash = strrchr(dir, '/');
            slash[slash == dir] = '\0';
            size_t d = strlen(dir);
            strcpy(dir + d, d > 1 ? "/.git" : ".git");
            int found = lstat(dir, &st) == 0;
            dir[d] = '\0';
            if (found) {
                rootLength = d;
                source->inWorkTree = 1;
                break;
            }
        }
    }
    // Each directory from the work tree's top down to top's parent, with
    // the path from it to top.
    for (size_t end = rootLength; end > 0 && end < length;) {
        memcpy(dir, real, end);
        dir[end] = '\0';
        const char *below = real + end + (end > 1);
        size_t baseLength = strlen(below);
        char *base = (char *)allocOrDie(baseLength + 2);
        memcpy(base, below, baseLength);
        strcpy(base + baseLength, "/");
        unsigned which = IGNORE_GITIGNORE | IGNORE_DOTIGNORE | (end == rootLength ? IGNORE_GIT : 0);
        IgnoreRules *rules = loadIgnoreRules(dir, which, base);
        free(base);
        if (rules != NULL) {
            source->outer = (IgnoreRules **)reallocOrDie(
                source->outer, (size_t)(source->outerCount + 1) * sizeof *source->outer);
            source->outer[source->outerCount++] = rules;
        }
        const char *next = strchr(real + end + (end > 1), '/');
        end = next != NULL ? (size_t)(next - real) : length;
    }
    free(dir);
    free(real);
}

static void freeOuterRules(NameSource *source)
{
    for (int i = 0; i < source->outerCount; i++)
        freeIgnoreRules(source->outer[i]);
    free(source->outer);
    source->outer = NULL;
    source->outerCount = 0;
}

static int byName(const void *a, const void *b)
{
    return strcmp(((const WalkEntry *)a)->name, ((const WalkEntry *)b)->name);
}

static char *copyOf(const char *text)
{
    size_t n = strlen(text) + 1;
    char *copy = (char *)allocOrDie(n);
    memcpy(copy, text, n);
    return copy;
}

// Keep a message for the caller; it is handed out as the next name.
static void setMessage(NameSource *source, char *message)
{
    free(source->message);
    source->message = message;
    source->messagePending = 1;
}

// The path of entry name in directory dir, as shown, in source->path.
static const char *joinPath(NameSource *source, const char *dir, const char *name)
{
    size_t d = strlen(dir), n = strlen(name);
    size_t need = d + n + 2;
    if (need > source->pathSize) {
        free(source->path);
        source->path = (char *)allocOrDie(need);
        source->pathSize = need;
    }
    char *p = source->path;
    memcpy(p, dir, d);
    // "src/" and "/" end in their separator already.
    if (d > 0 && dir[d - 1] != '/')
        p[d++] = '/';
    memcpy(p + d, name, n + 1);
    return p;
}

// Read the directory at path (shown as shown) into a new frame on the
// stack: 1 when done, 0 with a message kept when it cannot be read.
static int pushDirectory(NameSource *source, const char *path, const char *shown)
{
    const char *label = *shown != '\0' ? shown : path;
    DIR *dir = opendir(path);
    if (dir == NULL) {
        setMessage(source, errorMessage(label, errno));
        return 0;
    }
    struct stat st;
    memset(&st, 0, sizeof st);
    if (fstat(dirfd(dir), &st) == 0) {
        for (int i = 0; i < source->depth; i++)
            if (source->frames[i].dev == st.st_dev && source->frames[i].ino == st.st_ino) {
                closedir(dir);
                setMessage(source, messageOrDie(nameMessage(label, "directory loop, not followed")));
                return 0;
            }
    }
    WalkEntry *entries = NULL;
    size_t count = 0, room = 0;
    struct dirent *d;
    errno = 0;
    while ((d = readdir(dir)) != NULL) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        if (count == room) {
            room = room ? 2 * room : 64;
            entries = (WalkEntry *)reallocOrDie(entries, room * sizeof *entries);
        }
        entries[count].name = copyOf(d->d_name);
        entries[count].type = d->d_type;
        count++;
        errno = 0;
    }
    int err = errno;
    closedir(dir);
    if (err != 0) {
        for (size_t i = 0; i < count; i++)
            free(entries[i].name);
        free(entries);
        setMessage(source, errorMessage(label, err));
        return 0;
    }
    if (count > 1)
        qsort(entries, count, sizeof *entries, byName);
    if (source->depth == source->room) {
        source->room = source->room ? 2 * source->room : 16;
        source->frames = (WalkFrame *)reallocOrDie(source->frames,
                                                   (size_t)source->room * sizeof *source->frames);
    }
    WalkFrame *f = &source->frames[source->depth++];
    f->path = copyOf(shown);
    size_t shownLength = strlen(shown);
    f->prefixLength = shownLength + (shownLength > 0 && shown[shownLength - 1] != '/');
    // As git and ripgrep, the patterns of git's files count only in a work
    // tree: a tree unpacked from an archive may carry the .gitignore of
    // its packager's own repository ("/*" in Debian's kernel sources).
    unsigned which = ignoreFilesOf(entries, count);
    f->inWorkTree = (source->depth > 1 ? source->frames[source->depth - 2].inWorkTree
                                       : source->inWorkTree) || (which & IGNORE_GIT) != 0;
    if (!f->inWorkTree)
        which &= ~(unsigned)IGNORE_GITIGNORE;
    f->rules = Option.noIgnore || which == 0 ? NULL : loadIgnoreRules(path, which, NULL);
    f->entries = entries;
    f->count = count;
    f->next = 0;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    return 1;
}

static void popDirectory(NameSource *source)
{
    WalkFrame *f = &source->frames[--source->depth];
    for (size_t i = 0; i < f->count; i++)
        free(f->entries[i].name);
    free(f->entries);
    free(f->path);
    freeIgnoreRules(f->rules);
}

void walkStart(NameSource *source, const char *top)
{
    // The current directory left implicit gives names without "./".
    const char *shown = top != NULL ? top : "";
    source->topLength = strlen(shown);
    if (source->topLength > 0 && shown[source->topLength - 1] != '/')
        source->topLength++;
    source->walkFound = 0;
    source->walkTop = copyOf(top != NULL ? top : ".");
    free(source->rebase);
    source->rebase = rebaseOf(source->base, top);
    // The lines of the files below the top, as the tag file names them.
    if (Option.update && source->noted != NULL)
        updateNoteTop(source->noted,
                      source->rebase == NULL ? top : source->rebase[0] != '\0' ? source->rebase : NULL);
    freeOuterRules(source);
    source->inWorkTree = 0;
    if (!Option.noIgnore)
        loadOuterRules(source, source->walkTop);
    if (!pushDirectory(source, top != NULL ? top : ".", shown)) {
        free(source->walkTop);
        source->walkTop = NULL;
    }
}

int walkNext(NameSource *source, const char **name)
{
    if (!source->messagePending) {
        free(source->message);
        source->message = NULL;
    }
    for (;;) {
        if (source->messagePending) {
            source->messagePending = 0;
            *name = source->message;
            return NAME_MESSAGE;
        }
        if (source->depth == 0)
            return NAME_END;
        WalkFrame *f = &source->frames[source->depth - 1];
        if (f->next == f->count) {
            popDirectory(source);
            if (source->depth == 0 && source->walkTop != NULL) {
                if (source->walkFound == 0)
                    setMessage(source, messageOrDie(nameMessage(source->walkTop, "No C or C++ files found")));
                free(source->walkTop);
                source->walkTop = NULL;
            }
            continue;
        }
        const WalkEntry *e = &f->entries[f->next++];
        const char *path = joinPath(source, f->path, e->name);
        size_t length = strlen(path);
        const char *fromTop = path + (source->topLength < length ? source->topLength : 0);
        int type = e->type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            // As the entry is, not what a link points at.
            if (lstat(path, &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                   : S_ISREG(st.st_mode) ? DT_REG
                                         : DT_UNKNOWN;
        }
        if (isExcluded(e->name, fromTop, type == DT_DIR))
            continue;
        // Hidden directories are left out whatever the ignore files say.
        if (type == DT_DIR && e->name[0] == '.')
            continue;
        if (!Option.noIgnore && isIgnored(source, path, e->name, type == DT_DIR))
            continue;
        if (type == DT_DIR) {
            char *shown = copyOf(path);
            if (!pushDirectory(source, shown, shown) && Option.update && source->noted != NULL) {
                // Not read, so not known to be gone: its files keep their lines.
                const char *rebase = source->rebase != NULL ? source->rebase : "";
                char *kept = (char *)allocOrDie(strlen(rebase) + strlen(path) + 1);
                sprintf(kept, "%s%s", rebase, source->rebase != NULL ? fromTop : path);
                updateKeepBelow(source->noted, kept);
                free(kept);
            }
            free(shown);
            continue;
        }
        // A link is not followed, so none can lead the walk in a circle;
        // nor is it said of each, as git and find say nothing of them:
        // a tree of links would bury every other message.
        if (type == DT_LNK)
            continue;
        if (type == DT_REG && isSourceName(e->name)) {
            source->walkFound++;
            *name = path;
            source->tagName = NULL;
            if (source->rebase != NULL) {
                size_t r = strlen(source->rebase), n = strlen(fromTop) + 1;
                if (r + n > source->tagBufferSize) {
                    free(source->tagBuffer);
                    source->tagBufferSize = r + n;
                    source->tagBuffer = (char *)allocOrDie(source->tagBufferSize);
                }
                memcpy(source->tagBuffer, source->rebase, r);
                memcpy(source->tagBuffer + r, fromTop, n);
                source->tagName = source->tagBuffer;
            }
            return NAME_FILE;
        }
    }
}

void walkStop(NameSource *source)
{
    while (source->depth > 0)
        popDirectory(source);
    free(source->frames);
    source->frames = NULL;
    source->room = 0;
    free(source->path);
    source->path = NULL;
    source->pathSize = 0;
    free(source->message);
    source->message = NULL;
    free(source->walkTop);
    source->walkTop = NULL;
    freeOuterRules(source);
    free(source->rebase);
    source->rebase = NULL;
}
