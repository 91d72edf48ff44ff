// src/driver/tagfile.cpp: where the run's lines go, and how a named tag
// file is replaced.  The lines go into a new file beside the tag file,
// which is renamed over the old one only when the whole run succeeded; an
// interrupted or failed run leaves the old file as it was.  -a -u appends
// in place and cuts the file back to its old length on failure, since a
// copy of a large tag file costs more than the run that appends to it.
#include "driver/driver.h"

#include "driver/driver_int.h"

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

TagFileInfo TagFile = {
    NULL,         // name
    -1,           // fd
    0,            // numTags
    OUTPUT_NONE,  // mode
    NULL,         // path
    -1,           // oldFd
    0,            // updateOld
};

// The new file beside the tag file, while it is unfinished.
static char newName[PATH_MAX];
static int newStopSlot = -1;
// The file the new one replaces: the tag file, or what its links lead to.
static char *targetName;
// Appending in place: the old length, cut back to on failure; and where
// the old header says the file is sorted ("1"), or -1.
static long oldLength;
static long sortedFlagAt = -1;
// --update: the new tag file, while the run's unsorted lines go to a
// scratch file first; -1 when none.
static int updateFinalFd = -1;

// The offset of the "1" of a "!_TAG_FILE_SORTED<TAB>1<TAB>" line among the
// header lines at the start of the file open at fd, or -1.
static long findSortedFlag(int fd)
{
    static const char flag[] = "!_TAG_FILE_SORTED\t1\t";
    char head[4096];
    ssize_t n = preadSome(fd, head, sizeof head - 1, 0);
    if (n <= 0)
        return -1;
    head[n] = '\0';
    for (const char *line = head; strncmp(line, "!_TAG_", 6) == 0;) {
        if (strncmp(line, flag, sizeof flag - 1) == 0)
            return (long)(line - head) + (long)sizeof flag - 3;
        const char *nl = strchr(line, '\n');
        if (nl == NULL)
            break;
        line = nl + 1;
    }
    return -1;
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
    if (replace && Option.append && !Option.update && !sorted && exists) {
        TagFile.fd = open(targetName, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (TagFile.fd < 0)
            failOpen(name);
        struct stat now;
        oldLength = fstat(TagFile.fd, &now) == 0 ? (long)now.st_size : 0;
        TagFile.mode = OUTPUT_APPEND;
        cutBackOnStop(TagFile.fd, oldLength);
        int reader = open(targetName, O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            sortedFlagAt = findSortedFlag(reader);
            close(reader);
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
        // No new file can be made beside it (a directory this process may
        // not write): the file itself is rewritten.
    }
    // Appending and sorting, the old lines are read before the file is
    // emptied for the sorted whole.
    int flags = Option.append ? (sorted ? O_RDWR : O_WRONLY | O_APPEND) : O_WRONLY | O_TRUNC;
    TagFile.fd = open(targetName, flags | O_CREAT | O_CLOEXEC, 0666);
    if (TagFile.fd < 0)
        failOpen(name);
    if (Option.append && sorted)
        TagFile.oldFd = TagFile.fd;
    TagFile.mode = OUTPUT_IN_PLACE;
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
    int haveForm = 0, isUnsorted = 0;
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
    // lines at the end, a sorted one stays sorted.
    if (Option.update && isUnsorted)
        Option.unsorted = 1;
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
    // The header lines go first; they sort before every tag line, as they
    // would in the sort.  A file appended to has its own already.
    if (!Option.append && !TagFile.updateOld) {
        TagSink header = TagSink();
        writeTagHeader(&header, !toStdout);
        if (header.length > 0)
            writeOutput(header.data, header.length);
        sinkFree(&header);
    }
}

int takeFinalOutput(int *scratch)
{
    *scratch = TagFile.fd != updateFinalFd ? TagFile.fd : -1;
    TagFile.fd = updateFinalFd;
    updateFinalFd = -1;
    switchOutput(TagFile.fd);
    return TagFile.oldFd;
}

int finishTagOutput(int keep)
{
    int ok = 1;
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
    case OUTPUT_IN_PLACE:
        // Nothing of the old file is left to keep.
        if (close(TagFile.fd) != 0 && keep) {
            perrorName(TagFile.name);
            ok = 0;
        }
        TagFile.fd = -1;
        break;
    case OUTPUT_APPEND:
        // Lines appended unsorted: the header must not say it is sorted.
        if (keep && sortedFlagAt >= 0 && TagFile.numTags > 0) {
            int flags = fcntl(TagFile.fd, F_GETFL);
            if (flags == -1 || fcntl(TagFile.fd, F_SETFL, flags & ~O_APPEND) != 0 ||
                !pwriteAll(TagFile.fd, "0", 1, sortedFlagAt)) {
                perror(TagFile.name);
                keep = 0;
                ok = 0;
            }
        }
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
