// src/names/noted.cpp: the files whose old lines --update drops: those
// scanned, those named that are gone, and every file below a directory
// walked, save below one the walk could not read.  The workers and the
// walk note them; the merge of the old tag file asks of each line's file.
#include "names/names.h"
#include "names/names_int.h"

#include <pthread.h>
#include <string.h>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What is noted.  The workers note the files as they finish each one,
// under the record's lock; the walk, on the one thread that reads the
// names, notes its directories.
struct NotedSet {
    // The files whose old lines go, as the tag file names them.
    std::deque<std::string> names;         // the names themselves
    std::unordered_set<std::string_view> set;  // and a set of them
    // Directories walked: every old line of a file below one goes, since a
    // file there that the walk no longer finds is gone or left out now.
    std::vector<std::string> tops;
    int topCurrent = 0;  // the current directory was walked, its names bare
    // Directories below a top that could not be read: their files' lines stay.
    std::vector<std::string> kept;
};

void notedInit(NotedInfo *noted)
{
    pthread_mutex_init(&noted->lock, NULL);
    noted->set = NULL;
}

// The set, made on first use; the caller holds the lock or is the only
// thread that notes.
static NotedSet *setOf(NotedInfo *noted)
{
    if (noted->set == NULL)
        noted->set = new NotedSet();
    return noted->set;
}

// "./a.c" and "a.c" are one file to the user.
static const char *withoutDotSlash(const char *name, size_t *length)
{
    while (*length >= 2 && name[0] == '.' && name[1] == '/') {
        name += 2;
        *length -= 2;
        while (*length > 0 && *name == '/') {
            name++;
            (*length)--;
        }
    }
    return name;
}

void updateNoteFile(NotedInfo *noted, const char *name)
{
    size_t length = strlen(name);
    name = withoutDotSlash(name, &length);
    pthread_mutex_lock(&noted->lock);
    NotedSet *n = setOf(noted);
    if (n->set.count(std::string_view(name, length)) == 0) {
        n->names.push_back(std::string(name, length));
        n->set.insert(std::string_view(n->names.back()));
    }
    pthread_mutex_unlock(&noted->lock);
}

void updateNoteTop(NotedInfo *noted, const char *top)
{
    pthread_mutex_lock(&noted->lock);
    NotedSet *n = setOf(noted);
    pthread_mutex_unlock(&noted->lock);
    if (top == NULL) {
        n->topCurrent = 1;
        return;
    }
    size_t length = strlen(top);
    top = withoutDotSlash(top, &length);
    if (length == 0 || (length == 1 && top[0] == '.')) {
        n->topCurrent = 1;
        return;
    }
    std::string prefix(top, length);
    if (prefix.back() != '/')
        prefix += '/';
    n->tops.push_back(prefix);
}

void updateKeepBelow(NotedInfo *noted, const char *dir)
{
    size_t length = strlen(dir);
    dir = withoutDotSlash(dir, &length);
    pthread_mutex_lock(&noted->lock);
    NotedSet *n = setOf(noted);
    pthread_mutex_unlock(&noted->lock);
    std::string prefix(dir, length);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    n->kept.push_back(prefix);
}

int updateNotedAny(const NotedInfo *noted)
{
    const NotedSet *n = noted->set;
    return n != NULL && (!n->set.empty() || n->topCurrent || !n->tops.empty());
}

int updateDropsFile(const NotedInfo *noted, const char *file, size_t length)
{
    const NotedSet *n = noted->set;
    if (n == NULL)
        return 0;
    file = withoutDotSlash(file, &length);
    for (const std::string &dir : n->kept)
        if (length > dir.size() && memcmp(file, dir.data(), dir.size()) == 0)
            return n->set.count(std::string_view(file, length)) > 0;
    if (n->topCurrent && length > 0 && file[0] != '/' && !(length >= 3 && memcmp(file, "../", 3) == 0))
        return 1;
    for (const std::string &top : n->tops)
        if (length > top.size() && memcmp(file, top.data(), top.size()) == 0)
            return 1;
    // An editor's hook names a file or two: compared at once.
    if (n->names.size() <= 8) {
        for (const std::string &name : n->names)
            if (name.size() == length && memcmp(name.data(), file, length) == 0)
                return 1;
        return 0;
    }
    return n->set.count(std::string_view(file, length)) > 0;
}

void updateForgetNoted(NotedInfo *noted)
{
    delete noted->set;
    noted->set = NULL;
}
