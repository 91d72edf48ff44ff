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

// File-scope for now: one run notes into one set, from the workers and
// the walk at once (hence the lock); a run record passed by pointer is
// to hold it.

// The files whose old lines go, as the tag file names them; noted by the
// workers as they finish each file.
static pthread_mutex_t NotedLock = PTHREAD_MUTEX_INITIALIZER;
static std::deque<std::string> *NotedNames;         // the names themselves
static std::unordered_set<std::string_view> *Noted;  // and a set of them
// Directories walked: every old line of a file below one goes, since a
// file there that the walk no longer finds is gone or left out now.
static std::vector<std::string> *Tops;
static int TopCurrent;  // the current directory was walked, its names bare
// Directories below a top that could not be read: their files' lines stay.
static std::vector<std::string> *Kept;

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

void updateNoteFile(const char *name)
{
    size_t length = strlen(name);
    name = withoutDotSlash(name, &length);
    pthread_mutex_lock(&NotedLock);
    if (Noted == NULL) {
        Noted = new std::unordered_set<std::string_view>();
        NotedNames = new std::deque<std::string>();
    }
    if (Noted->count(std::string_view(name, length)) == 0) {
        NotedNames->push_back(std::string(name, length));
        Noted->insert(std::string_view(NotedNames->back()));
    }
    pthread_mutex_unlock(&NotedLock);
}

void updateNoteTop(const char *top)
{
    if (top == NULL) {
        TopCurrent = 1;
        return;
    }
    size_t length = strlen(top);
    top = withoutDotSlash(top, &length);
    if (length == 0 || (length == 1 && top[0] == '.')) {
        TopCurrent = 1;
        return;
    }
    if (Tops == NULL)
        Tops = new std::vector<std::string>();
    std::string prefix(top, length);
    if (prefix.back() != '/')
        prefix += '/';
    Tops->push_back(prefix);
}

void updateKeepBelow(const char *dir)
{
    size_t length = strlen(dir);
    dir = withoutDotSlash(dir, &length);
    if (Kept == NULL)
        Kept = new std::vector<std::string>();
    std::string prefix(dir, length);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    Kept->push_back(prefix);
}

int updateNotedAny(void)
{
    return (Noted != NULL && !Noted->empty()) || TopCurrent || (Tops != NULL && !Tops->empty());
}

int updateDropsFile(const char *file, size_t length)
{
    file = withoutDotSlash(file, &length);
    if (Kept != NULL)
        for (const std::string &dir : *Kept)
            if (length > dir.size() && memcmp(file, dir.data(), dir.size()) == 0)
                return Noted != NULL && Noted->count(std::string_view(file, length)) > 0;
    if (TopCurrent && length > 0 && file[0] != '/' && !(length >= 3 && memcmp(file, "../", 3) == 0))
        return 1;
    if (Tops != NULL)
        for (const std::string &top : *Tops)
            if (length > top.size() && memcmp(file, top.data(), top.size()) == 0)
                return 1;
    if (Noted == NULL)
        return 0;
    // An editor's hook names a file or two: compared at once.
    if (NotedNames->size() <= 8) {
        for (const std::string &n : *NotedNames)
            if (n.size() == length && memcmp(n.data(), file, length) == 0)
                return 1;
        return 0;
    }
    return Noted->count(std::string_view(file, length)) > 0;
}

void updateForgetNoted(void)
{
    delete Noted;
    Noted = NULL;
    delete NotedNames;
    NotedNames = NULL;
    delete Tops;
    Tops = NULL;
    delete Kept;
    Kept = NULL;
}
