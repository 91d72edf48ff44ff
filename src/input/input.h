// src/input/input.h: the source file reader and the preprocessor-aware
// character stream built on it.  All the state of one scan of one file is
// in one ScanInfo, so that each worker owns its own; the options are only
// read.
#ifndef RIVOR_INPUT_H
#define RIVOR_INPUT_H

#include "input/bytes.h"

enum { TAG_NAME_MAX = 255 };

// A name with the position of the line it stands on.
struct TagToken {
    long location;               // file offset of the start of the line
    long lineNumber;             // that line's number, first line 1
    char name[TAG_NAME_MAX + 1];
};

struct FileInfo {
    const char *name;   // as given to fileOpen; not a copy
    int fd;             // -1 when no file is open
    long lineNumber;    // line of the last character delivered, first 1
    long linePosition;  // file offset of that line's first character
    int newLine;        // the next character read begins a new line
    int ungetch;        // one pushed-back character; 0 means empty
    int isHeader;       // the extension is one of Option.headerExt
    int readError;      // errno of the first read or reread that failed; 0 if none
    int loneLineFeed;   // a line ends in a line feed without a carriage return:
                        // 1 or 0, -1 until fileHasLoneLineFeed has looked
};

// The error numbers fileOpen hands on for a name that is neither a regular
// file nor a directory (a FIFO, a device), and for a binary file: a NUL in
// its first BINARY_PROBE bytes.  Neither is read.
enum { NOT_REGULAR_FILE = -1, BINARY_FILE = -2 };
enum { BINARY_PROBE = 4096 };

#ifndef RIVOR_SMALL_BUFFERS
enum { READ_BUFFER_SIZE = 256 * 1024 };
#else
enum { READ_BUFFER_SIZE = 2 * 1024 };  // the fuzzing build: inputs cross it
#endif

// The part of the source file held in memory: bytes [offset, offset +
// length) of the file, of which the first `pos` have been consumed.
// data[length] is always a backslash, a byte that stops every run, so a
// run needs no test against the end.
struct ReadWindow {
    long offset;  // file offset of data[0]
    int length;   // valid bytes in data
    int pos;      // next unread byte
    int atEnd;    // the last read returned end of file or an error
    unsigned char data[READ_BUFFER_SIZE + 1];
};

enum DirectiveState {
    DIRECTIVE_NONE = 0,    // argument character, or skipped text
    DIRECTIVE_WORD = 1,    // first character of a directive word
    DIRECTIVE_DEFINE = 2,  // first character of a macro name
    DIRECTIVE_IF = 3       // first character of a condition
};

struct ConditionalLevel {
    int ignoring;     // the branch being read now is skipped
    int branchTaken;  // opened by an #if whose condition is not '0'
};

enum { CPP_MAX_LEVELS = 20 };

struct CppInfo {
    int ungetch;          // one character pushed back by the token reader
    DirectiveState directive;  // where in a directive the stream is
    int accept;           // a '#' read now starts a directive
    TagToken tag;         // directive word, then the macro name
    int resolveRequired;  // a statement is unfinished
    int level;            // conditional nesting level, 0 to 19
    long excess;          // levels opened past the deepest one kept
    ConditionalLevel conditional[CPP_MAX_LEVELS];
};

// The source lines of the declarations found so far in one pass over a
// file, by a hash of their text: enough to tell that a line's text stands
// on an earlier line too.  Fixed in size; it is emptied entry by entry, so
// that a file costs only what it recorded.
#ifndef RIVOR_SMALL_BUFFERS
enum {
    LINE_SET_SIZE = 8192,  // slots, a power of two
    LINE_SET_MAX = 6144    // lines recorded at most; later ones are not
};
#else
enum { LINE_SET_SIZE = 1024, LINE_SET_MAX = 768 };  // the fuzzing build: inputs fill it
#endif

struct LineSlot {
    unsigned long long hash;  // 0 marks a free slot
    long location;            // the earliest line seen with that hash
};

struct LineSet {
    LineSlot slot[LINE_SET_SIZE];
    unsigned short used[LINE_SET_MAX];  // the slots taken, for emptying
    int count;                    // entries of used
    long lastLocation;            // the line noted last, or -1
    int lastRepeated;             // and what was said of it
};

struct ScanInfo;

// Told of every macro definition as its name goes past; the tag is valid
// only during the call.
typedef void MacroHook(ScanInfo *scan, const TagToken *tag);
// Told of a source file that cannot be read, with the system's error
// number, in place of the message fileOpen would print.
typedef void FileErrorHook(void *target, const char *name, int err);

struct ScanInfo {
    FileInfo file;       // the reader
    CppInfo cpp;         // the stream
    int retryMode;       // second scan of a file whose first scan failed
    MacroHook *macroFound;  // set by the owner of the scan; may be null
    void *owner;         // the owner's record, for the hook
    FileErrorHook *fileError;  // may be null: then the message goes to stderr
    void *errorTarget;   // for fileError
    ReadWindow window;   // the reader's buffer
    LineSet lines;       // declaration lines of this pass, for fileNoteLine
    int noteHiddenLines;  // set by the owner: the lines of block comments and
                          // skipped branches are noted there too
    long filesOpened;    // passes that fileOpen opened, for the owner to count
    char *whole;         // fileReadWhole's buffer, kept from file to file; heap
    unsigned long wholeCapacity;  // bytes allocated at whole
};

// A new scan record, or null when memory is short; the caller frees it
// with scanFree.  Its file is closed and its hook unset.
ScanInfo *scanCreate(void);
void scanFree(ScanInfo *scan);

// Open name as the scan's source file and start reading it from its first
// line: 1 when open, 0 when skipped (not found, not a regular file, a
// binary file).  A system error is reported in the perror form, or through
// fileError; a directory as EISDIR, anything else that is no regular file
// as NOT_REGULAR_FILE, a binary file as BINARY_FILE.  A read that fails
// later ends the file's characters and is kept in file.readError.
int fileOpen(ScanInfo *scan, const char *name);
// What a message says of a file that fileOpen skipped for the reason err
// when the system's text does not say it right (a directory, a binary
// file), or null.
const char *fileSkipReason(int err);
// Read the whole of the regular file name into the scan's own buffer, a
// NUL after it: 1 with *text and *length set, 0 when it cannot be read
// (nothing is reported; fileOpen says why).  The text lasts until the
// next call.  Without a splice or a window: for searching a file whole.
int fileReadWhole(ScanInfo *scan, const char *name, const char **text, long *length);
// Close the scan's source file, if open.
void fileClose(ScanInfo *scan);
// Next character with line ends folded to '\n' and splices removed; -1 at end.
int fileGetc(ScanInfo *scan);
// Copy the line starting at file offset location into buf as fgets would
// (at most size - 1 bytes, up to and including a '\n'); the reading
// position is not disturbed.  Returns the number of bytes copied.
int fileReadLine(const ScanInfo *scan, long location, char *buf, int size);
// 1 when some line of the file ends in a line feed alone.  vim and neovim
// then read the file with its carriage returns as characters, so a CR LF
// line holds its CR for them; in a file of CR LF lines alone they drop it.
// The file is read once, the first time this is asked.
int fileHasLoneLineFeed(const ScanInfo *scan);
// Copy the bytes of the file from offset start up to end into buf, at
// most size of them, wherever the window stands; returns how many.
int fileReadRange(const ScanInfo *scan, long start, long end, char *buf, int size);
// The file offset of the next byte the reader takes from the window: just
// past the character delivered last, unless a character was pushed back.
inline long fileOffset(const ScanInfo *scan)
{
    return scan->window.offset + scan->window.pos;
}
// Note the line starting at file offset location among the lines of this
// pass: 1 when a line of the same text at an earlier offset has been noted
// before.  The text is what a search pattern holds of the line: the bytes
// fileReadLine copies with size, without the line end and a carriage
// return before it.  It is compared by a 64-bit hash only; a false match,
// as rare as a collision, says "repeated" of a line that is not.  Once
// LINE_SET_MAX lines are noted, further ones are compared but not
// recorded: a line left out can only let a later line of its text pass
// for new.
int fileNoteLine(ScanInfo *scan, long location, int size);
// The size the analysis notes its lines with: what a tag line's pattern
// holds of a line.
enum { NOTED_LINE_SIZE = 1024 };

// Put the stream into its state before the first character of a file;
// retryMode chooses the tolerant rules of a second scan.
void cppReset(ScanInfo *scan, int retryMode);
// What cppGetc delivers for a whole string or character literal: its
// opening quote alone.  Every quote in the text opens a literal, which is
// consumed whole, so a quote never comes out otherwise, and no word can
// take it in.  A prefix (L, u, U, u8) comes out as the word before it; a
// raw string (R"x(...)x", also LR, uR, UR, u8R) is consumed to its end.
enum { CPP_STRING = '"', CPP_CHAR = '\'' };

// Next character with comments, literals, directives and skipped branches
// folded away; -1 at end of file.  A literal comes out as CPP_STRING or
// CPP_CHAR.
int cppGetc(ScanInfo *scan);
// Push c back to be returned by the next cppGetc; 0 pushes nothing.
inline void cppUngetc(ScanInfo *scan, int c)
{
    scan->cpp.ungetch = c;
}
// Say whether a statement is unfinished: then an #else or #elif branch
// is skipped, so that the statement is read in one version only.
inline void cppSetStatementPending(ScanInfo *scan, int pending)
{
    scan->cpp.resolveRequired = pending;
}
// The line of the character delivered last: its start offset and number.
inline void cppTakePosition(const ScanInfo *scan, TagToken *token)
{
    token->location = scan->file.linePosition;
    token->lineNumber = scan->file.lineNumber;
}

// Consume the bytes ahead that cls lets pass, exactly as if cppGetc had
// delivered them and the caller had dropped them; for skipping bodies and
// groups without a call per character.  Returns 1 when it consumed any.
int cppSkipPlain(ScanInfo *scan, const ByteClass &cls);
// Like cppSkipPlain, but the bytes are copied to buf, at most room of
// them; returns how many.  cls must not let a line feed pass.
int cppTakeRun(ScanInfo *scan, const ByteClass &cls, char *buf, int room);

#endif
