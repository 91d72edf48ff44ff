// src/driver/update.cpp: --update, the tags of some files replaced in an
// existing tag file.  The lines of the files scanned (and of those named
// that are gone) are dropped from the old file, every other line is kept
// byte for byte, and the new lines go in: in a sorted file each name's
// lines where a full run puts them, in an unsorted one at the end.  Which
// files' lines go the names room notes (src/names/noted.cpp).
#include "driver/driver.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/base.h"
#include "names/names.h"
#include "options/options.h"
#include "output/output.h"
#include "run/run.h"
#include "sort/sort.h"
#include "sys/sys.h"
#include "tagfile/tagfile.h"

// The file field of a line: past its first tab, up to the next.
static int lineIsDropped(const NotedInfo *noted, const char *line, size_t length)
{
    const char *tab = (const char *)memchr(line, '\t', length);
    if (tab == NULL)
        return 0;
    const char *file = tab + 1;
    const char *end = (const char *)memchr(file, '\t', (size_t)(line + length - file));
    if (end == NULL)
        return 0;
    // A pseudo-tag line names no file.
    if (length >= 6 && memcmp(line, "!_TAG_", 6) == 0)
        return 0;
    return updateDropsFile(noted, file, (size_t)(end - file));
}

// The state of one update, handed to each of its steps.
struct UpdateInfo {
    RunInfo *run;     // the run: its tag output and its counts
    WriterInfo *out;  // the new tag file's writer
    // The old tag file's descriptor, when its bytes are read from it; -1
    // when they are in memory (a copy).
    int oldFd;
    // The ranks of old lines that carry no kind (a plain tag file), learnt
    // by scanning their files again: a name that gets new lines needs them
    // to put its lines in the order of a full run.  Null when none are.
    std::unordered_map<std::string, int> *oldRanks;
};

// A new line, as the sort leaves it.
struct NewLine {
    const char *text;
    size_t length;
    size_t nameLength;
    int rank;
};


// Each name's lines as a full run orders them: by rank, then by bytes;
// a line twice is kept once.
static void orderGroup(std::vector<NewLine> &group)
{
    std::sort(group.begin(), group.end(), [](const NewLine &a, const NewLine &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return compareBytes(a.text, a.length, b.text, b.length) < 0;
    });
    size_t kept = 0;
    for (size_t i = 0; i < group.size(); i++) {
        int repeat = 0;
        for (size_t j = 0; j < kept && !repeat; j++)
            repeat = group[j].length == group[i].length &&
                     memcmp(group[j].text, group[i].text, group[i].length) == 0;
        if (!repeat)
            group[kept++] = group[i];
    }
    group.resize(kept);
}

static void putLines(WriterInfo *out, const std::vector<NewLine> &lines)
{
    for (const NewLine &l : lines) {
        writeOutput(out, l.text, l.length);
        writeOutput(out, "\n", 1);
    }
}

// The new lines of the sets' runs, each with its rank, in a buffer of
// their records (freed by the caller).
static char *loadNewLines(RunSet *sets, int numSets, std::vector<NewLine> &lines)
{
    size_t total = 0;
    for (int s = 0; s < numSets; s++)
        total += (size_t)sets[s].end;
    char *buffer = (char *)allocOrDie(total + 1);
    size_t used = 0;
    for (int s = 0; s < numSets; s++) {
        if (sets[s].end == 0)
            continue;
        if (!preadAll(sets[s].fd, buffer + used, (size_t)sets[s].end, 0)) {
            reportError(sets[s].name, errno);
            free(buffer);
            return NULL;
        }
        used += (size_t)sets[s].end;
    }
    for (const char *p = buffer; p < buffer + used;) {
        int type = (unsigned char)*p++;
        const char *nl = (const char *)memchr(p, '\n', (size_t)(buffer + used - p));
        size_t length = (size_t)(nl - p);
        lines.push_back(NewLine{ p, length, lineNameLength(p, length), rankOfType(type) });
        p = nl + 1;
    }
    std::sort(lines.begin(), lines.end(), [](const NewLine &a, const NewLine &b) {
        int c = compareBytes(a.text, a.nameLength, b.text, b.nameLength);
        return c < 0;
    });
    return buffer;
}

static int rankOfOldLine(const UpdateInfo *u, const char *line, size_t length)
{
    int type = typeOfOldLine(line, length);
    if (type == NO_TYPE && u->oldRanks != NULL) {
        auto found = u->oldRanks->find(std::string(line, length));
        if (found != u->oldRanks->end())
            return found->second;
    }
    return rankOfType(type);
}

// The start of the first line at or after byte at (a line start or the end).
static size_t lineFrom(const char *data, size_t length, size_t at)
{
    if (at == 0)
        return 0;
    const char *nl = (const char *)memchr(data + at - 1, '\n', length - (at - 1));
    return nl != NULL ? (size_t)(nl - data) + 1 : length;
}

// The first line of the sorted old file whose name is not below name.
static size_t firstOfName(const char *data, size_t length, const char *name, size_t nameLength)
{
    size_t lo = 0, hi = length;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        size_t at = lineFrom(data, length, mid);
        if (at >= hi)
            at = lo;
        const char *nl = (const char *)memchr(data + at, '\n', length - at);
        size_t lineLength = (size_t)((nl != NULL ? nl : data + length) - (data + at));
        if (compareBytes(data + at, lineNameLength(data + at, lineLength), name, nameLength) < 0)
            lo = at + lineLength + 1;
        else
            hi = at;
    }
    return lo < length ? lo : length;
}

// Scan again the files of the kept old lines without a kind that share a
// name with a new line, and learn the ranks of their lines.
static void learnOldRanks(UpdateInfo *u, const char *old, size_t oldLength,
                          const std::vector<NewLine> &fresh)
{
    std::unordered_set<std::string> files;
    for (size_t i = 0; i < fresh.size();) {
        const NewLine &first = fresh[i];
        size_t at = firstOfName(old, oldLength, first.text, first.nameLength);
        while (at < oldLength) {
            const char *q = old + at;
            const char *nl = (const char *)memchr(q, '\n', oldLength - at);
            size_t length = (size_t)((nl != NULL ? nl : old + oldLength) - q);
            if (lineNameLength(q, length) != first.nameLength || memcmp(q, first.text, first.nameLength) != 0)
                break;
            // An old line without a tab (one cut short, or put in by hand)
            // names no file.
            const char *tab = (const char *)memchr(q, '\t', length);
            if (tab != NULL && !lineIsDropped(&u->run->noted, q, length) && typeOfOldLine(q, length) == NO_TYPE) {
                const char *file = tab + 1;
                const char *end = (const char *)memchr(file, '\t', (size_t)(q + length - file));
                if (end != NULL)
                    files.insert(std::string(file, (size_t)(end - file)));
            }
            at += length + 1;
        }
        while (i < fresh.size() && fresh[i].nameLength == first.nameLength &&
               memcmp(fresh[i].text, first.text, first.nameLength) == 0)
            i++;
    }
    if (files.empty())
        return;
    std::vector<std::string> names(files.begin(), files.end());
    std::sort(names.begin(), names.end());
    std::vector<char *> args;
    for (std::string &n : names)
        args.push_back(&n[0]);
    args.push_back(NULL);
    int workers = workerCount();
    if ((size_t)workers > names.size())
        workers = (int)names.size();
    RunSet *sets = (RunSet *)allocOrDie((size_t)workers * sizeof *sets);
    for (int i = 0; i < workers; i++)
        runSetInit(&sets[i]);
    // Only to learn: these files keep their lines, and count for nothing.
    int numTags = u->run->tagFile.numTags;
    int sourceErrors = u->run->sourceErrors;
    Option.update = 0;
    // The names are those of the tag file, from its directory; no other
    // thread runs now to mind the change of directory.
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const char *tagDir = tagDirectory(&u->run->nameBase);
    int moved = here >= 0 && tagDir != NULL && chdir(tagDir) == 0;
    NameSource source;
    openNameSource(&source, NULL, args.data());
    source.base = &u->run->nameBase;
    tagInParallel(u->run, &source, workers, sets);
    closeNameSource(&source);
    if (moved)
        (void)!fchdir(here);
    if (here >= 0)
        close(here);
    Option.update = 1;
    u->run->tagFile.numTags = numTags;
    u->run->sourceErrors = sourceErrors;
    std::vector<NewLine> lines;
    char *buffer = loadNewLines(sets, workers, lines);
    if (buffer != NULL) {
        u->oldRanks = new std::unordered_map<std::string, int>();
        for (const NewLine &l : lines) {
            std::string key(l.text, l.length);
            auto found = u->oldRanks->find(key);
            if (found == u->oldRanks->end() || l.rank < found->second)
                (*u->oldRanks)[key] = l.rank;
        }
    }
    free(buffer);
    runSetsFree(sets, workers);
    free(sets);
}

// The lines of the old file that go, found on every CPU: the file is
// cut into stretches of whole lines, one for each thread.
struct DropScan {
    const char *start, *end;
    std::vector<std::pair<size_t, size_t>> drops;  // [from, to) of the old file
    const char *base;
    const UpdateInfo *update;
};

// The lines that go among n bytes at data, which stand at offset in the
// old file; returns where the last whole line ends.
static size_t dropsIn(DropScan *d, const char *data, size_t n, size_t offset)
{
    const char *end = data + n;
    const char *p = data;
    while (p < end) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (nl == NULL)
            break;
        if (lineIsDropped(&d->update->run->noted, p, (size_t)(nl - p)))
            d->drops.push_back({ offset + (size_t)(p - data), offset + (size_t)(nl + 1 - data) });
        p = nl + 1;
    }
    return (size_t)(p - data);
}

static void *scanForDrops(void *arg)
{
    DropScan *d = (DropScan *)arg;
    size_t from = (size_t)(d->start - d->base), to = (size_t)(d->end - d->base);
    int oldFd = d->update->oldFd;
    if (oldFd < 0) {
        dropsIn(d, d->start, to - from, from);
        return NULL;
    }
    // Read, not mapped: pages mapped by many threads at once queue up in
    // the kernel.
    size_t size = (size_t)4 << 20, held = 0;
    char *buffer = (char *)allocOrDie(size);
    for (size_t at = from; at < to;) {
        size_t want = size - held < to - at ? size - held : to - at;
        if (!preadAll(oldFd, buffer + held, want, (long)at)) {
            // Read as mapped after all.
            dropsIn(d, d->base + at - held, to - (at - held), at - held);
            break;
        }
        size_t n = held + want;
        size_t used = dropsIn(d, buffer, n, at - held);
        at += want;
        held = n - used;
        memmove(buffer, buffer + used, held);
        if (held == size) {
            size *= 2;
            buffer = (char *)reallocOrDie(buffer, size);
        }
    }
    free(buffer);
    return NULL;
}

static std::vector<std::pair<size_t, size_t>> findDrops(const UpdateInfo *u, const char *old,
                                                        size_t oldLength)
{
    int threads = workerCount();
    if (oldLength < ((size_t)1 << 20))
        threads = 1;
    std::vector<DropScan> scans((size_t)threads);
    size_t at = 0;
    for (int i = 0; i < threads; i++) {
        size_t to = i == threads - 1 ? oldLength : lineFrom(old, oldLength, oldLength / (size_t)threads * (size_t)(i + 1));
        if (to < at)
            to = at;
        scans[(size_t)i].start = old + at;
        scans[(size_t)i].end = old + to;
        scans[(size_t)i].base = old;
        scans[(size_t)i].update = u;
        at = to;
    }
    std::vector<pthread_t> ids((size_t)threads);
    std::vector<int> started((size_t)threads, 0);
    sigset_t mask;
    blockStopSignals(&mask);
    for (int i = 1; i < threads; i++)
        started[(size_t)i] = startThread(&ids[(size_t)i], scanForDrops, &scans[(size_t)i]);
    restoreSignals(&mask);
    for (int i = 0; i < threads; i++)
        if (!started[(size_t)i])
            scanForDrops(&scans[(size_t)i]);
    for (int i = 1; i < threads; i++)
        if (started[(size_t)i])
            pthread_join(ids[(size_t)i], NULL);
    std::vector<std::pair<size_t, size_t>> drops;
    for (const DropScan &d : scans)
        drops.insert(drops.end(), d.drops.begin(), d.drops.end());
    return drops;
}

// Write the old lines in [from, to) but those that go; drops are in
// order, and *next is the first that does not end before from.
static void keepRange(const UpdateInfo *u, const char *old, size_t from, size_t to,
                      const std::vector<std::pair<size_t, size_t>> &drops, size_t *next)
{
    while (*next < drops.size() && drops[*next].second <= from)
        (*next)++;
    size_t at = from;
    while (at < to) {
        size_t stop = to;
        if (*next < drops.size() && drops[*next].first < to)
            stop = drops[*next].first > at ? drops[*next].first : at;
        if (stop > at) {
            if (u->oldFd >= 0)
                copyIntoOutput(u->out, u->oldFd, (long)at, stop - at);
            else
                writeOutput(u->out, old + at, stop - at);
        }
        if (stop == to)
            break;
        at = drops[*next].second;
        (*next)++;
    }
}

// The old lines with the new ones sorted in, name by name; old ends in a
// line feed.
static void mergeSorted(const UpdateInfo *u, const char *old, size_t oldLength,
                        std::vector<NewLine> &fresh)
{
    std::vector<std::pair<size_t, size_t>> drops = findDrops(u, old, oldLength);
    size_t nextDrop = 0, cursor = 0;
    std::vector<NewLine> group;
    for (size_t i = 0; i < fresh.size();) {
        const NewLine &first = fresh[i];
        group.clear();
        size_t j = i;
        while (j < fresh.size() && fresh[j].nameLength == first.nameLength &&
               memcmp(fresh[j].text, first.text, first.nameLength) == 0)
            group.push_back(fresh[j++]);
        // Where the name's old lines are, or would be.
        size_t at = firstOfName(old, oldLength, first.text, first.nameLength);
        if (at < cursor)
            at = cursor;
        keepRange(u, old, cursor, at, drops, &nextDrop);
        size_t q = at;
        while (q < oldLength) {
            const char *line = old + q;
            const char *nl = (const char *)memchr(line, '\n', oldLength - q);
            size_t length = (size_t)(nl - line);
            if (lineNameLength(line, length) != first.nameLength || memcmp(line, first.text, first.nameLength) != 0)
                break;
            if (!lineIsDropped(&u->run->noted, line, length))
                group.push_back(
                    NewLine{ line, length, first.nameLength, rankOfOldLine(u, line, length) });
            q += length + 1;
        }
        orderGroup(group);
        putLines(u->out, group);
        cursor = q;
        i = j;
    }
    keepRange(u, old, cursor, oldLength, drops, &nextDrop);
}

// The old lines that stay, in their order; old ends in a line feed.
static void keepOldLines(const UpdateInfo *u, const char *old, size_t oldLength)
{
    std::vector<std::pair<size_t, size_t>> drops = findDrops(u, old, oldLength);
    size_t next = 0;
    keepRange(u, old, 0, oldLength, drops, &next);
}

// Copy what the run wrote to scratch (its new lines, unsorted) after.
static int copyScratch(WriterInfo *out, int scratch)
{
    struct stat st;
    if (fstat(scratch, &st) != 0)
        return 0;
    char *buffer = (char *)allocOrDie(1 << 20);
    int ok = 1;
    for (long at = 0; at < (long)st.st_size;) {
        ssize_t n = preadSome(scratch, buffer, 1 << 20, at);
        if (n <= 0) {
            ok = 0;
            break;
        }
        writeOutput(out, buffer, (size_t)n);
        at += (long)n;
    }
    free(buffer);
    return ok;
}

int updateTagFile(RunInfo *run, RunSet *sets, int numSets)
{
    TagFileInfo *tagFile = &run->tagFile;
    // The old file, read whole; the run's own lines so far are in the
    // scratch file the output was, or in the sorted runs.
    int scratch = -1;
    int oldFd = takeFinalOutput(tagFile, &scratch);
    struct stat st;
    if (fstat(oldFd, &st) != 0) {
        reportError(tagFile->name, errno);
        return 0;
    }
    size_t oldLength = (size_t)st.st_size;
    void *map = NULL;
    if (oldLength > 0) {
        map = mmap(NULL, oldLength, PROT_READ, MAP_SHARED, oldFd, 0);
        if (map == MAP_FAILED) {
            reportError(tagFile->name, errno);
            return 0;
        }
    }
    const char *old = (const char *)map;
    char *copy = NULL;
    if (oldLength > 0 && old[oldLength - 1] != '\n') {
        // The last line lacks its line feed: it gets one, as the lines
        // after it need.
        copy = (char *)allocOrDie(oldLength + 1);
        memcpy(copy, old, oldLength);
        copy[oldLength++] = '\n';
        munmap(map, oldLength - 1);
        map = NULL;
        old = copy;
    }
    UpdateInfo update = { run, &tagFile->writer, copy == NULL ? oldFd : -1, NULL };
    UpdateInfo *u = &update;
    int ok = 1;
    if (!Option.unsorted) {
        std::vector<NewLine> fresh;
        char *buffer = loadNewLines(sets, numSets, fresh);
        if (buffer == NULL) {
            ok = 0;
        } else {
            learnOldRanks(u, old, oldLength, fresh);
            mergeSorted(u, old, oldLength, fresh);
        }
        free(buffer);
        delete u->oldRanks;
        u->oldRanks = NULL;
    } else {
        // A file without a header says nothing of its order, and an
        // editor would search it by halves: the run's lines at its end
        // need the word that it is unsorted at its top.
        if (oldLength > 0 && (oldLength < 6 || memcmp(old, "!_TAG_", 6) != 0)) {
            writeUnsortedLine(u->out);
        }
        keepOldLines(u, old, oldLength);
        if (scratch >= 0 && !copyScratch(u->out, scratch)) {
            reportError(tagFile->name, errno != 0 ? errno : EIO);
            ok = 0;
        }
    }
    if (map != NULL)
        munmap(map, oldLength);
    free(copy);
    if (scratch >= 0)
        close(scratch);
    updateForgetNoted(&run->noted);
    return ok;
}
