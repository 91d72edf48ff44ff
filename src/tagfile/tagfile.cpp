// src/tagfile/tagfile.cpp: where the run's lines go, and how a named tag
// file is replaced.  The lines go into a new file beside the tag file,
// which is renamed over the old one only when the whole run succeeded; an
// interrupted or failed run leaves the old file as it was.  Where no new
// file can be made there, the lines wait in a scratch file and are copied
// into the tag file itself once the run has succeeded.  -a -u appends in
// place and cuts the file back to its old length on failure, since a copy
// of a large tag file costs more than the run that appends to it.
#include "tagfile/tagfile.h"
#include "tagfile/tagfile_int.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base.h"
#include "options/options.h"
#include "output/output.h"
#include "sys/sys.h"

void tagFileInit(TagFileInfo *tagFile)
{
    memset(tagFile, 0, sizeof *tagFile);
    tagFile->fd = -1;
    tagFile->mode = OUTPUT_NONE;
    tagFile->oldFd = -1;
    tagFile->replace.newStopSlot = -1;
    tagFile->replace.inPlaceFd = -1;
    tagFile->replace.inPlaceStopSlot = -1;
    tagFile->replace.updateFinalFd = -1;
    tagFile->writer.fd = -1;
    tagFile->writer.room = -1;
}

// Note the offset of the "1" of every "!_TAG_FILE_SORTED<TAB>1<TAB>" line
// among the pseudo-tag lines that begin the file open at fd, however many
// there are: an editor takes the file's word from them.
static void findSortedFlags(ReplaceInfo *r, int fd)
{
    static const char flag[] = "!_TAG_FILE_SORTED\t1\t";
    FILE *fp = fdopen(fd, "r");
    if (fp == NULL) {
        close(fd);
        return;
    }
    char *line = NULL;
    size_t size = 0;
    long at = 0;
    for (ssize_t n; (n = getline(&line, &size, fp)) > 0 && strncmp(line, "!_TAG_", 6) == 0; at += n) {
        if (strncmp(line, flag, sizeof flag - 1) != 0)
            continue;
        size_t bytes = ((size_t)r->numSortedFlags + 1) * sizeof *r->sortedFlags;
        r->sortedFlags = (long *)reallocOrDie(r->sortedFlags, bytes);
        r->sortedFlags[r->numSortedFlags++] = at + (long)sizeof flag - 3;
    }
    free(line);
    fclose(fp);
}

// The file a chain of symbolic links ends in; the name itself when it is
// no link.  A link to a file not yet there leads to where it will be.
static char *followLinks(const char *name)
{
    char *path = (char *)allocOrDie(PATH_MAX);
    if (strlen(name) >= PATH_MAX) {
        strcpy(path, ".");
        errno = ENAMETOOLONG;
        return NULL;
    }
    strcpy(path, name);
    for (int hops = 0; hops < 40; hops++) {
        char link[PATH_MAX];
        ssize_t n = readlink(path, link, sizeof link - 1);
        if (n < 0)
            return path;  // no link (or nothing there): this is the file
        link[n] = '\0';
        if (link[0] == '/') {
            strcpy(path, link);
        } else {
            // Relative to the link's own directory.
            char *slash = strrchr(path, '/');
            size_t dirLength = slash != NULL ? (size_t)(slash - path) + 1 : 0;
            if (dirLength + (size_t)n >= PATH_MAX) {
                free(path);
                errno = ENAMETOOLONG;
                return NULL;
            }
            memcpy(path + dirLength, link, (size_t)n + 1);
        }
    }
    free(path);
    errno = ELOOP;
    return NULL;
}

static mode_t currentUmask(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Make the unfinished new file beside target, with the permission bits
// the old file has (a new one gets what the umask leaves of 0666): its
// descriptor, or -1 with errno set when none can be made there.
static int makeNewFile(ReplaceInfo *r, const char *target, const struct stat *old)
{
    static const char tail[] = ".rivor-unfinished-XXXXXX";
    if (strlen(target) + sizeof tail > sizeof r->newName) {
        errno = ENAMETOOLONG;
        return -1;
    }
    snprintf(r->newName, sizeof r->newName, "%s%s", target, tail);
    // Known to the handler of an interruption before it exists.
    sigset_t mask;
    blockStopSignals(&mask);
    int fd = mkostemp(r->newName, O_CLOEXEC);
    int err = errno;
    if (fd >= 0)
        r->newStopSlot = removeOnStop(r->newName);
    restoreSignals(&mask);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    if (old != NULL) {
        // Owner and group where this process may keep them; the mode
        // after them, since a change of owner clears set-id bits.
        if (fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)!fchown(fd, (uid_t)-1, old->st_gid);
        fchmod(fd, old->st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~currentUmask());
    }
    return fd;
}

// Drop the unfinished new file.
static void removeNewFile(ReplaceInfo *r)
{
    sigset_t mask;
    blockStopSignals(&mask);
    unlink(r->newName);
    forgetOnStop(r->newStopSlot);
    r->newStopSlot = -1;
    restoreSignals(&mask);
}

// The output cannot be opened: the status the run ends with.
static int failOpen(const char *name)
{
    perrorName(name);
    return 1;
}

// No new file can be made beside the tag file (a directory this process
// may not write): the lines go to a scratch file, and the tag file itself
// is opened now, so that one that cannot be written is told before the
// run, but not cut until finishTagOutput copies them in.  RUN_ON, or the
// status to end with.
static int openInPlace(TagFileInfo *tagFile, const char *name, int exists)
{
    ReplaceInfo *r = &tagFile->replace;
    if (exists) {
        r->inPlaceFd = open(r->targetName, O_WRONLY | O_CLOEXEC);
    } else {
        sigset_t mask;
        blockStopSignals(&mask);
        r->inPlaceFd = open(r->targetName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (r->inPlaceFd >= 0) {
            r->inPlaceCreated = 1;
            r->inPlaceStopSlot = removeOnStop(r->targetName);
        }
        restoreSignals(&mask);
    }
    if (r->inPlaceFd < 0)
        return failOpen(name);
    // From here the end of the run, whatever it is, closes what is open
    // and removes a tag file made for nothing.
    tagFile->mode = OUTPUT_IN_PLACE;
    char dirName[PATH_MAX];
    tagFile->fd = makeScratchFile(dirName, sizeof dirName);
    if (tagFile->fd < 0) {
        reportError(dirName, errno);
        return 1;
    }
    if (Option.append && (!Option.unsorted || r->copyOld) && exists) {
        // The old lines are sorted in with the new ones, or copied first.
        tagFile->oldFd = open(r->targetName, O_RDONLY | O_CLOEXEC);
        if (tagFile->oldFd < 0)
            return failOpen(name);
    }
    return RUN_ON;
}

// True when the file's first bytes are those of a pseudo-tag line (one
// that cannot be read counts as one: the file is then appended to as
// before).
static int beginsWithPseudoTag(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    char head[6];
    ssize_t n = preadSome(fd, head, sizeof head, 0);
    close(fd);
    return n < 0 || (n == (ssize_t)sizeof head && memcmp(head, "!_TAG_", sizeof head) == 0);
}

// Open the named tag file's output: the new file, or the file itself.
// RUN_ON, or the status to end with.
static int openNamedOutput(TagFileInfo *tagFile, const char *name)
{
    ReplaceInfo *r = &tagFile->replace;
    r->targetName = followLinks(name);
    if (r->targetName == NULL)
        return failOpen(name);
    struct stat st;
    int exists = stat(r->targetName, &st) == 0;
    // A device or a FIFO (/dev/null, a pipe to a reader) takes the lines
    // as they are; only a regular file is replaced.
    int replace = !exists || S_ISREG(st.st_mode);
    int sorted = !Option.unsorted;
    r->oldHasLines = Option.append && exists && (!S_ISREG(st.st_mode) || st.st_size > 0);
    int appendUnsorted = replace && Option.append && !Option.update && !sorted && exists;
    if (appendUnsorted && st.st_size > 0 && !beginsWithPseudoTag(r->targetName)) {
        r->copyOld = 1;
        r->oldLength = (long)st.st_size;
        appendUnsorted = 0;
    }
    if (appendUnsorted) {
        tagFile->fd = open(r->targetName, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (tagFile->fd < 0)
            return failOpen(name);
        struct stat now;
        r->oldLength = fstat(tagFile->fd, &now) == 0 ? (long)now.st_size : 0;
        r->oldHasLines = r->oldLength > 0;
        tagFile->mode = OUTPUT_APPEND;
        cutBackOnStop(tagFile->fd, r->oldLength);
        int reader = open(r->targetName, O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            char last;
            r->missingLineFeed = r->oldLength > 0 && preadSome(reader, &last, 1, r->oldLength - 1) == 1 &&
                              last != '\n';
            findSortedFlags(r, reader);
        }
        return RUN_ON;
    }
    if (replace) {
        int fd = makeNewFile(r, r->targetName, exists ? &st : NULL);
        if (fd < 0 && Option.update && exists)
            return failOpen(name);  // the old file must stay whole to be read
        if (fd >= 0 && (Option.append || Option.update) && exists) {
            // The old lines are sorted in with the new ones.
            tagFile->oldFd = open(r->targetName, O_RDONLY | O_CLOEXEC);
            if (tagFile->oldFd < 0) {
                int err = errno;
                close(fd);
                removeNewFile(r);
                errno = err;
                return failOpen(name);
            }
        }
        if (fd >= 0 && Option.update && exists && st.st_size > 0) {
            tagFile->updateOld = 1;
            r->oldHasLines = 1;  // its header stays
            r->updateFinalFd = fd;
            if (!sorted) {
                // The new lines wait there until the old ones are out.
                char dir[4096];
                fd = makeScratchFile(dir, sizeof dir);
                if (fd < 0) {
                    int err = errno;
                    close(r->updateFinalFd);
                    r->updateFinalFd = -1;
                    removeNewFile(r);
                    reportError(dir, err);
                    return 1;
                }
            }
        } else if (fd >= 0 && Option.update && tagFile->oldFd >= 0) {
            close(tagFile->oldFd);
            tagFile->oldFd = -1;
        }
        if (fd >= 0) {
            tagFile->fd = fd;
            tagFile->mode = OUTPUT_NEW;
            tagFile->path = r->newName;
            return RUN_ON;
        }
        return openInPlace(tagFile, name, exists);
    }
    // Appending and sorting, the old lines are read before the device is
    // written.
    int flags = Option.append ? (sorted ? O_RDWR : O_WRONLY | O_APPEND) : O_WRONLY | O_TRUNC;
    tagFile->fd = open(r->targetName, flags | O_CLOEXEC);
    if (tagFile->fd < 0)
        return failOpen(name);
    if (Option.append && sorted)
        tagFile->oldFd = tagFile->fd;
    tagFile->mode = OUTPUT_DEVICE;
    return RUN_ON;
}

int takeTagFileForm(void)
{
    int fd = open(Option.tagFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return RUN_ON;
    char head[8192];
    ssize_t n = preadSome(fd, head, sizeof head - 1, 0);
    close(fd);
    if (n <= 0)
        return RUN_ON;
    head[n] = '\0';
    static const char options[] = "!_TAG_PROGRAM_OPTIONS\t";
    static const char unsorted[] = "!_TAG_FILE_SORTED\t0\t";
    char form[256] = "";
    int haveForm = 0, isUnsorted = 0, haveHeader = strncmp(head, "!_TAG_", 6) == 0;
    for (const char *line = head; strncmp(line, "!_TAG_", 6) == 0;) {
        const char *nl = strchr(line, '\n');
        if (nl == NULL)
            break;
        if (strncmp(line, options, sizeof options - 1) == 0) {
            const char *value = line + sizeof options - 1;
            size_t length = strcspn(value, "\t\n");
            if (length < sizeof form) {
                memcpy(form, value, length);
                form[length] = '\0';
                haveForm = 1;
            }
        } else if (strncmp(line, unsorted, sizeof unsorted - 1) == 0) {
            isUnsorted = 1;
        }
        line = nl + 1;
    }
    // An update keeps the file's order: an unsorted file gets its new
    // lines at the end, a sorted one stays sorted (-u or not).  A file
    // without a header says nothing: -u decides.
    if (Option.update && haveHeader)
        Option.unsorted = isUnsorted;
    char given[256];
    if (haveForm && !applyTagFileForm(form, given, sizeof given)) {
        char text[640];
        snprintf(text, sizeof text,
                 "Tag file of the form '%s'; '%s' would put lines of another form in it "
                 "(leave it out, or write the file anew)",
                 form, given);
        char *message = messageOrDie(nameMessage(Option.tagFileName, text));
        fputs(message, stderr);
        free(message);
        return 1;
    }
    return RUN_ON;
}

void writeUnsortedLine(WriterInfo *out)
{
    TagSink word = TagSink();
    writeUnsortedWord(&word);
    writeOutput(out, word.data, word.length);
    sinkFree(&word);
}

int openTagOutput(TagFileInfo *tagFile, int toStdout)
{
    ReplaceInfo *r = &tagFile->replace;
    tagFile->numTags = 0;
    tagFile->oldFd = -1;
    r->oldHasLines = 0;
    r->missingLineFeed = 0;
    r->copyOld = 0;
    if (toStdout) {
        tagFile->name = NULL;
        tagFile->path = NULL;
        tagFile->fd = 1;
        tagFile->mode = OUTPUT_STDOUT;
    } else {
        tagFile->name = Option.tagFileName;
        if (isSourceFile(tagFile->name))
            return printUsage("-o: Attempt to overwrite a non-tag file");
        int status = openNamedOutput(tagFile, tagFile->name);
        if (status != RUN_ON)
            return status;
        tagFile->path = tagFile->mode == OUTPUT_NEW ? r->newName : r->targetName;
    }
    startTagOutput(tagFile);
    if (r->copyOld) {
        writeUnsortedLine(&tagFile->writer);
        copyIntoOutput(&tagFile->writer, tagFile->oldFd, 0, (size_t)r->oldLength);
        char last;
        r->missingLineFeed = preadSome(tagFile->oldFd, &last, 1, r->oldLength - 1) == 1 && last != '\n';
    }
    // Appended to, the old last line gets the line feed it lacks.
    if (r->missingLineFeed)
        writeOutput(&tagFile->writer, "\n", 1);
    // The header lines go first; they sort before every tag line, as they
    // would in the sort.  A file appended to has its own already, unless
    // it had no lines at all.
    if (!r->oldHasLines) {
        TagSink header = TagSink();
        writeTagHeader(&header, !toStdout);
        if (header.length > 0)
            writeOutput(&tagFile->writer, header.data, header.length);
        sinkFree(&header);
    }
    return RUN_ON;
}

// Copy the run's lines from the scratch file into the tag file, which
// they replace whole: 1 when done, 0 with errno set.  An interruption
// waits until the copy is done, so that it cannot leave the file half
// written.
static int copyInPlace(TagFileInfo *tagFile)
{
    ReplaceInfo *r = &tagFile->replace;
    enum { COPY_BUFFER = 1024 * 1024 };
    struct stat st;
    if (fstat(tagFile->fd, &st) != 0)
        return 0;
#ifdef __linux__
    // Take the room the lines need before a byte of the old file is
    // overwritten: a full disk then leaves the old file as it was.  A file
    // system that cannot set room aside is written as it comes.
    if (!reserveRoom(r->inPlaceFd, 0, (long)st.st_size) && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return 0;
#endif
    char *buffer = (char *)allocOrDie(COPY_BUFFER);
    sigset_t mask;
    blockStopSignals(&mask);
    int done = lseek(r->inPlaceFd, 0, SEEK_SET) == 0;
    for (long at = 0; done;) {
        ssize_t n = preadSome(tagFile->fd, buffer, COPY_BUFFER, at);
        if (n <= 0) {
            done = n == 0;
            break;
        }
        done = writeAll(r->inPlaceFd, buffer, (size_t)n);
        at += (long)n;
    }
    // The old lines past the new end go only now, with the new lines in.
    done = done && ftruncate(r->inPlaceFd, st.st_size) == 0;
    int err = errno;
    restoreSignals(&mask);
    free(buffer);
    errno = err;
    return done;
}

int takeFinalOutput(TagFileInfo *tagFile, int *scratch)
{
    ReplaceInfo *r = &tagFile->replace;
    *scratch = tagFile->fd != r->updateFinalFd ? tagFile->fd : -1;
    tagFile->fd = r->updateFinalFd;
    r->updateFinalFd = -1;
    switchOutput(&tagFile->writer, tagFile->fd);
    return tagFile->oldFd;
}

// Lines kept from the old file (-a sorted, --update) may hold a damaged
// one (cut short by a run killed long ago, or edited by hand) that sorts
// before every tag line; a file that began with it would be refused by the
// guard from then on.  Such a run keeps the old file, and says why.
static int keptLinesBeginWell(const TagFileInfo *tagFile)
{
    if (!Option.append && !Option.update)
        return 1;
    char *line;
    size_t length;
    if (firstLineIsTagLine(tagFile->fd, &line, &length))
        return 1;
    const size_t SHOWN_MAX = 80;
    char *shown = messageOrDie(quotedSpan(line, length < SHOWN_MAX ? length : SHOWN_MAX));
    free(line);
    const char *format = "The kept line %s%s is no tag line and would begin the tag file, "
                         "which is left as it was (remove the line, or write the file anew)";
    size_t size = strlen(format) + strlen(shown) + 4;
    char *text = (char *)allocOrDie(size);
    snprintf(text, size, format, shown, length > SHOWN_MAX ? "..." : "");
    char *message = messageOrDie(nameMessage(tagFile->name, text));
    fputs(message, stderr);
    free(message);
    free(text);
    free(shown);
    return 0;
}

int finishTagOutput(TagFileInfo *tagFile, int keep)
{
    ReplaceInfo *r = &tagFile->replace;
    int ok = 1;
    // The run is done once its tag file is in place: a stop signal from
    // here waits, and the exit that follows drops it, so that the status
    // says what became of the file.
    if (keep) {
        sigset_t ignored;
        blockStopSignals(&ignored);
    }
    if (r->updateFinalFd >= 0 && r->updateFinalFd != tagFile->fd)
        close(r->updateFinalFd);
    r->updateFinalFd = -1;
    if (tagFile->oldFd >= 0 && tagFile->oldFd != tagFile->fd)
        close(tagFile->oldFd);
    tagFile->oldFd = -1;
    switch (tagFile->mode) {
    case OUTPUT_NONE:
    case OUTPUT_STDOUT:
        break;
    case OUTPUT_DEVICE:
        if (close(tagFile->fd) != 0 && keep) {
            perrorName(tagFile->name);
            ok = 0;
        }
        tagFile->fd = -1;
        break;
    case OUTPUT_IN_PLACE:
        if (keep && !keptLinesBeginWell(tagFile))
            keep = ok = 0;
        if (keep && !copyInPlace(tagFile)) {
            perrorName(tagFile->name);
            ok = 0;
        }
        if (tagFile->fd >= 0)
            close(tagFile->fd);
        tagFile->fd = -1;
        if (close(r->inPlaceFd) != 0 && keep && ok) {
            perrorName(tagFile->name);
            ok = 0;
        }
        r->inPlaceFd = -1;
        // A tag file this run made goes again with the run that failed.
        if (r->inPlaceCreated && !keep)
            unlink(r->targetName);
        forgetOnStop(r->inPlaceStopSlot);
        r->inPlaceStopSlot = -1;
        r->inPlaceCreated = 0;
        break;
    case OUTPUT_APPEND:
        // Lines appended unsorted: the header must not say it is sorted.
        if (keep && tagFile->numTags > 0 && r->numSortedFlags > 0) {
            int flags = fcntl(tagFile->fd, F_GETFL);
            int done = flags != -1 && fcntl(tagFile->fd, F_SETFL, flags & ~O_APPEND) == 0;
            int i = 0;
            while (done && i < r->numSortedFlags)
                done = pwriteAll(tagFile->fd, "0", 1, r->sortedFlags[i++]);
            if (!done) {
                // The old file as it was, as far as it can be put back.
                int err = errno;
                while (--i >= 0)
                    (void)!pwriteAll(tagFile->fd, "1", 1, r->sortedFlags[i]);
                errno = err;
                perrorName(tagFile->name);
                keep = 0;
                ok = 0;
            }
        }
        free(r->sortedFlags);
        r->sortedFlags = NULL;
        r->numSortedFlags = 0;
        r->missingLineFeed = 0;
        if (!keep)
            (void)truncateAll(tagFile->fd, r->oldLength);
        cutBackOnStop(-1, 0);
        if (close(tagFile->fd) != 0 && keep) {
            perrorName(tagFile->name);
            ok = 0;
            (void)truncateName(r->targetName, r->oldLength);
        }
        tagFile->fd = -1;
        break;
    case OUTPUT_NEW:
        if (keep && !keptLinesBeginWell(tagFile))
            keep = ok = 0;
        if (close(tagFile->fd) != 0 && keep) {
            perrorName(tagFile->name);
            keep = 0;
            ok = 0;
        }
        tagFile->fd = -1;
        if (keep) {
            sigset_t mask;
            blockStopSignals(&mask);
            if (rename(r->newName, r->targetName) == 0) {
                forgetOnStop(r->newStopSlot);
                r->newStopSlot = -1;
            } else {
                int err = errno;
                unlink(r->newName);
                forgetOnStop(r->newStopSlot);
                r->newStopSlot = -1;
                errno = err;
                perrorName(tagFile->name);
                ok = 0;
            }
            restoreSignals(&mask);
        } else {
            removeNewFile(r);
        }
        break;
    }
    tagFile->mode = OUTPUT_NONE;
    free(r->targetName);
    r->targetName = NULL;
    return ok;
}

// The tag output the exit handler finishes.  File-scope, as a handler
// takes no argument: set once by the main flow before a thread starts,
// read only by the handler at the end of the process.
static TagFileInfo *AtExit;

static void finishAtExit(void)
{
    if (AtExit != NULL && AtExit->mode != OUTPUT_NONE)
        finishTagOutput(AtExit, 0);
}

void abandonAtExit(TagFileInfo *tagFile)
{
    AtExit = tagFile;
    atexit(finishAtExit);
}
