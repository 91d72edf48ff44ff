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

#include "options/options.h"
#include "output/output.h"
#include "sys/sys.h"

// File-scope for now, as the run has one tag output that every room
// writes; a run record passed by pointer is to hold it.
TagFileInfo TagFile = {
    NULL,         // name
    -1,           // fd
    0,            // numTags
    OUTPUT_NONE,  // mode
    NULL,         // path
    -1,           // oldFd
    0,            // updateOld
};

// The replacement's state, file-scope for now as the run replaces one tag
// file; a run record passed by pointer is to hold it.
//
// The new file beside the tag file, while it is unfinished.
static char newName[PATH_MAX];
static int newStopSlot = -1;
// The file the new one replaces: the tag file, or what its links lead to.
static char *targetName;
// Appending in place: the old length, cut back to on failure; where the
// old header says the file is sorted (each "1"); and whether its last line
// lacks its line feed, which the first new line must not be glued to.
static long oldLength;
static long *sortedFlags;
static int numSortedFlags;
static int missingLineFeed;
// The old file holds lines of its own (its header among them), which -a
// keeps: then the run writes no header of its own.
static int oldHasLines;
// Rewriting in place: the tag file itself, open for writing, and whether
// this run made it (it is removed again when the run fails).
static int inPlaceFd = -1;
static int inPlaceCreated;
static int inPlaceStopSlot = -1;
// --update: the new tag file, while the run's unsorted lines go to a
// scratch file first; -1 when none.
static int updateFinalFd = -1;

// Note the offset of the "1" of every "!_TAG_FILE_SORTED<TAB>1<TAB>" line
// among the pseudo-tag lines that begin the file open at fd, however many
// there are: an editor takes the file's word from them.
static void findSortedFlags(int fd)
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
        sortedFlags = (long *)reallocOrDie(sortedFlags, ((size_t)numSortedFlags + 1) * sizeof *sortedFlags);
        sortedFlags[numSortedFlags++] = at + (long)sizeof flag - 3;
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
static int makeNewFile(const char *target, const struct stat *old)
{
    static const char tail[] = ".rivor-unfinished-XXXXXX";
    if (strlen(target) + sizeof tail > sizeof newName) {
        errno = ENAMETOOLONG;
        return -1;
    }
    snprintf(newName, sizeof newName, "%s%s", target, tail);
    // Known to the handler of an interruption before it exists.
    sigset_t mask;
    blockStopSignals(&mask);
    int fd = mkostemp(newName, O_CLOEXEC);
    int err = errno;
    if (fd >= 0)
        newStopSlot = removeOnStop(newName);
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
static void removeNewFile(void)
{
    sigset_t mask;
    blockStopSignals(&mask);
    unlink(newName);
    forgetOnStop(newStopSlot);
    newStopSlot = -1;
    restoreSignals(&mask);
}

[[noreturn]] static void failOpen(const char *name)
{
    perrorName(name);
    exit(1);
}

// No new file can be made beside the tag file (a directory this process
// may not write): the lines go to a scratch file, and the tag file itself
// is opened now, so that one that cannot be written is told before the
// run, but not cut until finishTagOutput copies them in.
static void openInPlace(const char *name, int exists)
{
    if (exists) {
        inPlaceFd = open(targetName, O_WRONLY | O_CLOEXEC);
    } else {
        sigset_t mask;
        blockStopSignals(&mask);
        inPlaceFd = open(targetName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (inPlaceFd >= 0) {
            inPlaceCreated = 1;
            inPlaceStopSlot = removeOnStop(targetName);
        }
        restoreSignals(&mask);
    }
    if (inPlaceFd < 0)
        failOpen(name);
    // From here the end of the run, whatever it is, closes what is open
    // and removes a tag file made for nothing.
    TagFile.mode = OUTPUT_IN_PLACE;
    char dirName[PATH_MAX];
    TagFile.fd = makeScratchFile(dirName, sizeof dirName);
    if (TagFile.fd < 0) {
        reportError(dirName, errno);
        exit(1);
    }
    if (Option.append && !Option.unsorted && exists) {
        // The old lines are sorted in with the new ones.
        TagFile.oldFd = open(targetName, O_RDONLY | O_CLOEXEC);
        if (TagFile.oldFd < 0)
            failOpen(name);
    }
}

// Open the named tag file's output: the new file, or the file itself.
static void openNamedOutput(const char *name)
{
    targetName = followLinks(name);
    if (targetName == NULL)
        failOpen(name);
    struct stat st;
    int exists = stat(targetName, &st) == 0;
    // A device or a FIFO (/dev/null, a pipe to a reader) takes the lines
    // as they are; only a regular file is replaced.
    int replace = !exists || S_ISREG(st.st_mode);
    int sorted = !Option.unsorted;
    oldHasLines = Option.append && exists && (!S_ISREG(st.st_mode) || st.st_size > 0);
    if (replace && Option.append && !Option.update && !sorted && exists) {
        TagFile.fd = open(targetName, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (TagFile.fd < 0)
            failOpen(name);
        struct stat now;
        oldLength = fstat(TagFile.fd, &now) == 0 ? (long)now.st_size : 0;
        oldHasLines = oldLength > 0;
        TagFile.mode = OUTPUT_APPEND;
        cutBackOnStop(TagFile.fd, oldLength);
        int reader = open(targetName, O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            char last;
            missingLineFeed = oldLength > 0 && preadSome(reader, &last, 1, oldLength - 1) == 1 &&
                              last != '\n';
            findSortedFlags(reader);
        }
        return;
    }
    if (replace) {
        int fd = makeNewFile(targetName, exists ? &st : NULL);
        if (fd < 0 && Option.update && exists)
            failOpen(name);  // the old file must stay whole to be read
        if (fd >= 0 && (Option.append || Option.update) && exists) {
            // The old lines are sorted in with the new ones.
            TagFile.oldFd = open(targetName, O_RDONLY | O_CLOEXEC);
            if (TagFile.oldFd < 0) {
                int err = errno;
                close(fd);
                removeNewFile();
                errno = err;
                failOpen(name);
            }
        }
        if (fd >= 0 && Option.update && exists && st.st_size > 0) {
            TagFile.updateOld = 1;
            oldHasLines = 1;  // its header stays
            updateFinalFd = fd;
            if (!sorted) {
                // The new lines wait there until the old ones are out.
                char dir[4096];
                fd = makeScratchFile(dir, sizeof dir);
                if (fd < 0) {
                    int err = errno;
                    close(updateFinalFd);
                    updateFinalFd = -1;
                    removeNewFile();
                    reportError(dir, err);
                    exit(1);
                }
            }
        } else if (fd >= 0 && Option.update && TagFile.oldFd >= 0) {
            close(TagFile.oldFd);
            TagFile.oldFd = -1;
        }
        if (fd >= 0) {
            TagFile.fd = fd;
            TagFile.mode = OUTPUT_NEW;
            TagFile.path = newName;
            return;
        }
        openInPlace(name, exists);
        return;
    }
    // Appending and sorting, the old lines are read before the device is
    // written.
    int flags = Option.append ? (sorted ? O_RDWR : O_WRONLY | O_APPEND) : O_WRONLY | O_TRUNC;
    TagFile.fd = open(targetName, flags | O_CLOEXEC);
    if (TagFile.fd < 0)
        failOpen(name);
    if (Option.append && sorted)
        TagFile.oldFd = TagFile.fd;
    TagFile.mode = OUTPUT_DEVICE;
}

void takeTagFileForm(void)
{
    int fd = open(Option.tagFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    char head[8192];
    ssize_t n = preadSome(fd, head, sizeof head - 1, 0);
    close(fd);
    if (n <= 0)
        return;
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
        exit(1);
    }
}

void openTagOutput(int toStdout)
{
    TagFile.numTags = 0;
    TagFile.oldFd = -1;
    oldHasLines = 0;
    missingLineFeed = 0;
    if (toStdout) {
        TagFile.name = NULL;
        TagFile.path = NULL;
        TagFile.fd = 1;
        TagFile.mode = OUTPUT_STDOUT;
    } else {
        TagFile.name = Option.tagFileName;
        if (isSourceFile(TagFile.name))
            printUsage("-o: Attempt to overwrite a non-tag file");
        openNamedOutput(TagFile.name);
        TagFile.path = TagFile.mode == OUTPUT_NEW ? newName : targetName;
    }
    startTagOutput();
    // Appended to, the old last line gets the line feed it lacks.
    if (missingLineFeed)
        writeOutput("\n", 1);
    // The header lines go first; they sort before every tag line, as they
    // would in the sort.  A file appended to has its own already, unless
    // it had no lines at all.
    if (!oldHasLines) {
        TagSink header = TagSink();
        writeTagHeader(&header, !toStdout);
        if (header.length > 0)
            writeOutput(header.data, header.length);
        sinkFree(&header);
    }
}

// Copy the run's lines from the scratch file into the tag file, which
// they replace whole: 1 when done, 0 with errno set.  An interruption
// waits until the copy is done, so that it cannot leave the file half
// written.
static int copyInPlace(void)
{
    enum { COPY_BUFFER = 1024 * 1024 };
    struct stat st;
    if (fstat(TagFile.fd, &st) != 0)
        return 0;
#ifdef __linux__
    // Take the room the lines need before a byte of the old file is
    // overwritten: a full disk then leaves the old file as it was.  A file
    // system that cannot set room aside is written as it comes.
    int room;
    while ((room = fallocate(inPlaceFd, 0, 0, st.st_size)) != 0 && errno == EINTR)
        ;
    if (room != 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return 0;
#endif
    char *buffer = (char *)allocOrDie(COPY_BUFFER);
    sigset_t mask;
    blockStopSignals(&mask);
    int done = lseek(inPlaceFd, 0, SEEK_SET) == 0;
    for (long at = 0; done;) {
        ssize_t n = preadSome(TagFile.fd, buffer, COPY_BUFFER, at);
        if (n <= 0) {
            done = n == 0;
            break;
        }
        done = writeAll(inPlaceFd, buffer, (size_t)n);
        at += (long)n;
    }
    // The old lines past the new end go only now, with the new lines in.
    done = done && ftruncate(inPlaceFd, st.st_size) == 0;
    int err = errno;
    restoreSignals(&mask);
    free(buffer);
    errno = err;
    return done;
}

int takeFinalOutput(int *scratch)
{
    *scratch = TagFile.fd != updateFinalFd ? TagFile.fd : -1;
    TagFile.fd = updateFinalFd;
    updateFinalFd = -1;
    switchOutput(TagFile.fd);
    return TagFile.oldFd;
}

// Lines kept from the old file (-a sorted, --update) may hold a damaged
// one (cut short by a run killed long ago, or edited by hand) that sorts
// before every tag line; a file that began with it would be refused by the
// guard from then on.  Such a run keeps the old file, and says why.
static int keptLinesBeginWell(int fd)
{
    if (!Option.append && !Option.update)
        return 1;
    char *line;
    size_t length;
    if (firstLineIsTagLine(fd, &line, &length))
        return 1;
    const size_t SHOWN_MAX = 80;
    char *shown = messageOrDie(quotedSpan(line, length < SHOWN_MAX ? length : SHOWN_MAX));
    free(line);
    const char *format = "The kept line %s%s is no tag line and would begin the tag file, "
                         "which is left as it was (remove the line, or write the file anew)";
    size_t size = strlen(format) + strlen(shown) + 4;
    char *text = (char *)allocOrDie(size);
    snprintf(text, size, format, shown, length > SHOWN_MAX ? "..." : "");
    char *message = messageOrDie(nameMessage(TagFile.name, text));
    fputs(message, stderr);
    free(message);
    free(text);
    free(shown);
    return 0;
}

int finishTagOutput(int keep)
{
    int ok = 1;
    // The run is done once its tag file is in place: a stop signal from
    // here waits, and the exit that follows drops it, so that the status
    // says what became of the file.
    if (keep) {
        sigset_t ignored;
        blockStopSignals(&ignored);
    }
    if (updateFinalFd >= 0 && updateFinalFd != TagFile.fd)
        close(updateFinalFd);
    updateFinalFd = -1;
    if (TagFile.oldFd >= 0 && TagFile.oldFd != TagFile.fd)
        close(TagFile.oldFd);
    TagFile.oldFd = -1;
    switch (TagFile.mode) {
    case OUTPUT_NONE:
    case OUTPUT_STDOUT:
        break;
    case OUTPUT_DEVICE:
        if (close(TagFile.fd) != 0 && keep) {
            perrorName(TagFile.name);
            ok = 0;
        }
        TagFile.fd = -1;
        break;
    case OUTPUT_IN_PLACE:
        if (keep && !keptLinesBeginWell(TagFile.fd))
            keep = ok = 0;
        if (keep && !copyInPlace()) {
            perrorName(TagFile.name);
            ok = 0;
        }
        if (TagFile.fd >= 0)
            close(TagFile.fd);
        TagFile.fd = -1;
        if (close(inPlaceFd) != 0 && keep && ok) {
            perrorName(TagFile.name);
            ok = 0;
        }
        inPlaceFd = -1;
        // A tag file this run made goes again with the run that failed.
        if (inPlaceCreated && !keep)
            unlink(targetName);
        forgetOnStop(inPlaceStopSlot);
        inPlaceStopSlot = -1;
        inPlaceCreated = 0;
        break;
    case OUTPUT_APPEND:
        // Lines appended unsorted: the header must not say it is sorted.
        if (keep && TagFile.numTags > 0 && numSortedFlags > 0) {
            int flags = fcntl(TagFile.fd, F_GETFL);
            int done = flags != -1 && fcntl(TagFile.fd, F_SETFL, flags & ~O_APPEND) == 0;
            int i = 0;
            while (done && i < numSortedFlags)
                done = pwriteAll(TagFile.fd, "0", 1, sortedFlags[i++]);
            if (!done) {
                // The old file as it was, as far as it can be put back.
                int err = errno;
                while (--i >= 0)
                    (void)!pwriteAll(TagFile.fd, "1", 1, sortedFlags[i]);
                errno = err;
                perrorName(TagFile.name);
                keep = 0;
                ok = 0;
            }
        }
        free(sortedFlags);
        sortedFlags = NULL;
        numSortedFlags = 0;
        missingLineFeed = 0;
        if (!keep)
            while (ftruncate(TagFile.fd, (off_t)oldLength) != 0 && errno == EINTR)
                ;
        cutBackOnStop(-1, 0);
        if (close(TagFile.fd) != 0 && keep) {
            perrorName(TagFile.name);
            ok = 0;
            while (truncate(targetName, (off_t)oldLength) != 0 && errno == EINTR)
                ;
        }
        TagFile.fd = -1;
        break;
    case OUTPUT_NEW:
        if (keep && !keptLinesBeginWell(TagFile.fd))
            keep = ok = 0;
        if (close(TagFile.fd) != 0 && keep) {
            perrorName(TagFile.name);
            keep = 0;
            ok = 0;
        }
        TagFile.fd = -1;
        if (keep) {
            sigset_t mask;
            blockStopSignals(&mask);
            if (rename(newName, targetName) == 0) {
                forgetOnStop(newStopSlot);
                newStopSlot = -1;
            } else {
                int err = errno;
                unlink(newName);
                forgetOnStop(newStopSlot);
                newStopSlot = -1;
                errno = err;
                perrorName(TagFile.name);
                ok = 0;
            }
            restoreSignals(&mask);
        } else {
            removeNewFile();
        }
        break;
    }
    TagFile.mode = OUTPUT_NONE;
    free(targetName);
    targetName = NULL;
    return ok;
}

void abandonAtExit(void)
{
    if (TagFile.mode != OUTPUT_NONE)
        finishTagOutput(0);
}
