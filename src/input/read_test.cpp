// src/input/read_test.cpp: the source reader's line accounting, its header
// test, fileOpen's refusals, and line rereads inside and outside the buffer.
#include "input/input.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/options.h"
#include "support.h"

// Open path, failing the test when it does not open.
static void openOrFail(ScanInfo *scan, const std::string &path)
{
    ASSERT_EQ(1, fileOpen(scan, path.c_str())) << path;
}

// One delivered character with the line it is counted on and that line's
// start offset, as "c@line:pos"; '\n' shows as "NL", '\\' as "BS" and the
// end of input as "EOF".
static std::string step(const ScanInfo *scan, int c)
{
    std::string s;
    if (c == -1)
        s = "EOF";
    else if (c == '\n')
        s = "NL";
    else if (c == '\\')
        s = "BS";
    else
        s = std::string(1, (char)c);
    return s + "@" + std::to_string(scan->file.lineNumber) + ":" +
           std::to_string(scan->file.linePosition);
}

// Everything fileGetc delivers for the bytes of data, up to and including
// the end of input.
static std::string traceOf(const std::string &data)
{
    std::string path = makeTempDir() + "/t.c";
    writeFile(path, data);
    ScanPtr scan = newScan();
    if (fileOpen(scan.get(), path.c_str()) != 1)
        return "not opened";
    std::string trace;
    for (int guard = 0; guard < 1000; guard++) {
        int c = fileGetc(scan.get());
        if (!trace.empty())
            trace += ' ';
        trace += step(scan.get(), c);
        if (c == -1)
            break;
    }
    return trace;
}

TEST(FileGetc, LineEndsSplicesAndOffsets)
{
    static const struct {
        const char *name;
        std::string in;
        std::string out;
    } cases[] = {
        // The end of input is counted on a line of its own only after a
        // newline: the number moves on when the next character is asked for.
        { "empty file", "", "EOF@1:0" },
        { "three lines", "a\nb\nc\n",
          "a@1:0 NL@1:0 b@2:2 NL@2:2 c@3:4 NL@3:4 EOF@4:6" },
        { "no final newline", "ab", "a@1:0 b@1:0 EOF@1:0" },
        { "CR LF", "ab\r\ncd", "a@1:0 b@1:0 NL@1:0 c@2:4 d@2:4 EOF@2:4" },
        // A lone CR, a form feed and a vertical tab end a line for the
        // stream, as the compiler reads them; but lines are numbered by
        // their line feeds, as the editors number them, and such a byte is
        // a character of its line.
        { "lone CR", "ab\rcd", "a@1:0 b@1:0 NL@1:0 c@1:0 d@1:0 EOF@1:0" },
        { "CR at the end", "\r", "NL@1:0 EOF@1:0" },
        { "CR then CR LF", "\r\r\n", "NL@1:0 NL@1:0 EOF@2:3" },
        { "CR CR LF ends", "a\r\r\nb\r\r\nc", "a@1:0 NL@1:0 NL@1:0 b@2:4 NL@2:4 NL@2:4 c@3:8 EOF@3:8" },
        { "lone CR, then a line", "a\rb\nc", "a@1:0 NL@1:0 b@1:0 NL@1:0 c@2:4 EOF@2:4" },
        { "FF LF", "a\f\nb", "a@1:0 NL@1:0 NL@1:0 b@2:3 EOF@2:3" },
        { "VT", "a\vb", "a@1:0 NL@1:0 b@1:0 EOF@1:0" },
        // A spliced line is still the next physical line.
        { "splice", "ab\\\ncd", "a@1:0 b@1:0 c@2:4 d@2:4 EOF@2:4" },
        { "splice of CR LF", "a\\\r\nb", "a@1:0 b@2:4 EOF@2:4" },
        { "splice of lone CR", "a\\\rb", "a@1:0 b@1:0 EOF@1:0" },
        { "splice of FF", "a\\\fb", "a@1:0 b@1:0 EOF@1:0" },
        { "splice before the end", "a\\\n", "a@1:0 EOF@2:3" },
        { "splices in a row", "\\\n\\\nx", "x@3:4 EOF@3:4" },
        // The second of two backslashes takes the newline with it.
        { "two backslashes", "a\\\\\nb", "a@1:0 BS@1:0 b@2:4 EOF@2:4" },
        { "three backslashes", "a\\\\\\\nb", "a@1:0 BS@1:0 BS@1:0 b@2:5 EOF@2:5" },
        { "backslash and a letter", "a\\x", "a@1:0 BS@1:0 x@1:0 EOF@1:0" },
        { "backslash at the end", "a\\", "a@1:0 BS@1:0 EOF@1:0" },
        { "backslash, blank, newline", "\\ \n", "BS@1:0  @1:0 NL@1:0 EOF@2:3" },
        { "high byte", "\xff\n", "\xff@1:0 NL@1:0 EOF@2:2" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, traceOf(c.in)) << c.name;
}

TEST(FileGetc, PushbackIsReadAgainWithoutLineAccounting)
{
    std::string path = makeTempDir() + "/p.c";
    writeFile(path, "a\nb");
    ScanPtr scan = newScan();
    ScanInfo *s = scan.get();
    openOrFail(s, path);
    EXPECT_EQ('a', fileGetc(s));
    EXPECT_EQ('\n', fileGetc(s));
    s->file.ungetch = '\n';
    EXPECT_EQ("NL@1:0", step(s, fileGetc(s)));  // no second line counted
    EXPECT_EQ("b@2:2", step(s, fileGetc(s)));
    s->file.ungetch = -1;  // the end of input can be pushed back too
    EXPECT_EQ(-1, fileGetc(s));
    EXPECT_EQ(0, s->file.ungetch);
    EXPECT_EQ("EOF@2:2", step(s, fileGetc(s)));
    EXPECT_EQ(-1, fileGetc(s));  // and it stays at the end
}

TEST(FileOpen, ReopenStartsAgainAtLineOne)
{
    std::string path = makeTempDir() + "/r.c";
    writeFile(path, "x\ny\n");
    ScanPtr scan = newScan();
    ScanInfo *s = scan.get();
    openOrFail(s, path);
    while (fileGetc(s) != -1)
        ;
    EXPECT_EQ(3, s->file.lineNumber);
    // A character left pushed back belongs to the old file.
    s->file.ungetch = 'q';
    // A second open while the first file is still open replaces it.
    openOrFail(s, path);
    EXPECT_EQ(0, s->file.lineNumber);
    EXPECT_EQ(0, s->file.linePosition);
    EXPECT_EQ("x@1:0", step(s, fileGetc(s)));
    EXPECT_EQ("NL@1:0", step(s, fileGetc(s)));
    EXPECT_EQ("y@2:2", step(s, fileGetc(s)));
    fileClose(s);
    EXPECT_EQ(-1, s->file.fd);
    fileClose(s);  // a second close is harmless
    EXPECT_EQ(-1, s->file.fd);
}

TEST(FileOpen, HeaderTestLooksAtTheTextAfterTheLastDot)
{
    std::string dir = makeTempDir();
    ASSERT_EQ(0, mkdir((dir + "/inc.h").c_str(), 0700));
    ScanPtr scan = newScan();
    static const struct {
        const char *name;
        int isHeader;
    } cases[] = {
        { "x.h", 1 },   { "x.H", 1 },   { "x.hpp", 1 },   { "x.hxx", 1 },
        { "x.h++", 1 }, { "x.tar.h", 1 },
        { "x.c", 0 },   { "x.HPP", 0 }, { "x", 0 },      { "x.", 0 },
        { "x.hh", 0 },  { "inc.h/x", 0 },  // the dot of the directory is no extension
    };
    for (const auto &c : cases) {
        std::string path = dir + "/" + c.name;
        writeFile(path, "int a;\n");
        openOrFail(scan.get(), path);
        EXPECT_EQ(c.isHeader, scan->file.isHeader) << c.name;
        EXPECT_EQ(path.c_str(), scan->file.name) << "the name is kept, not copied";
        fileClose(scan.get());
    }
}

TEST(FileOpen, SkipsWhatIsNoReadableRegularFile)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/real.c", "q");
    ASSERT_EQ(0, symlink("real.c", (dir + "/link.c").c_str()));
    ASSERT_EQ(0, symlink("nowhere.c", (dir + "/dangling.c").c_str()));
    ASSERT_EQ(0, mkfifo((dir + "/fifo.c").c_str(), 0600));
    // A NUL in the first 4 KiB makes a binary file; one past them is text.
    writeFile(dir + "/nul0.c", std::string("\0int a;\n", 8));
    writeFile(dir + "/nul4095.c", std::string(BINARY_PROBE - 1, 'x') + '\0');
    writeFile(dir + "/nul4096.c", std::string(BINARY_PROBE, 'q') + '\0');
    static const struct {
        const char *name;
        int opened;
        const char *message;  // on standard error, after the path
    } cases[] = {
        { "", 0, ": Is a directory (use -R to tag the files in it)\n" },  // dir itself
        { "/missing.c", 0, ": No such file or directory\n" },
        { "/dangling.c", 0, ": No such file or directory\n" },
        // Refused without opening, so it cannot block.
        { "/fifo.c", 0, ": Not a regular file\n" },
        { "/link.c", 1, "" },  // a link is followed to its target
        { "/nul0.c", 0, ": binary file, not scanned\n" },
        { "/nul4095.c", 0, ": binary file, not scanned\n" },
        { "/nul4096.c", 1, "" },
    };
    ScanPtr scan = newScan();
    for (const auto &c : cases) {
        std::string path = dir + c.name;
        testing::internal::CaptureStderr();
        int opened = fileOpen(scan.get(), path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.opened, opened) << c.name;
        EXPECT_EQ(*c.message ? path + c.message : "", err) << c.name;
        if (opened) {
            EXPECT_EQ('q', fileGetc(scan.get()));
        } else {
            EXPECT_EQ(-1, scan->file.fd) << c.name;
        }
        fileClose(scan.get());
    }
}

TEST(FileOpen, FailedOpenClosesThePreviousFile)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/a.c", "a");
    ScanPtr scan = newScan();
    openOrFail(scan.get(), dir + "/a.c");
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, fileOpen(scan.get(), (dir + "/missing.c").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, scan->file.fd);
}

// The line starting at offset loc as fgets would read it into a buffer of
// size bytes.
static std::string expectedLine(const std::string &data, size_t loc, size_t size)
{
    std::string line = data.substr(loc, size - 1);
    size_t nl = line.find('\n');
    if (nl != std::string::npos)
        line.resize(nl + 1);
    return line;
}

// The line at location as fileReadLine copies it.  The reading position,
// the line accounting and the window must come out as they were.
static std::string reread(const ScanInfo *scan, long location, int size = 1024)
{
    const FileInfo file = scan->file;
    const ReadWindow &w = scan->window;
    const long offset = w.offset, length = w.length, pos = w.pos;
    std::vector<char> buf(size + 16, 'X');
    int n = fileReadLine(scan, location, buf.data(), size);
    EXPECT_EQ('\0', buf[n]) << "terminated after the bytes read";
    EXPECT_EQ(file.lineNumber, scan->file.lineNumber) << location;
    EXPECT_EQ(file.linePosition, scan->file.linePosition) << location;
    EXPECT_EQ(file.newLine, scan->file.newLine) << location;
    EXPECT_EQ(file.ungetch, scan->file.ungetch) << location;
    EXPECT_EQ(offset, w.offset) << location;
    EXPECT_EQ(length, w.length) << location;
    EXPECT_EQ(pos, w.pos) << location;
    return std::string(buf.data(), n);
}

TEST(FileReadLine, RereadsInTheBufferLeaveTheReadingPosition)
{
    std::string data = "first line\n#define X 1\r\nlast, no newline";
    std::string path = makeTempDir() + "/s.c";
    writeFile(path, data);
    ScanPtr scan = newScan();
    ScanInfo *s = scan.get();
    openOrFail(s, path);
    for (int i = 0; i < 14; i++)  // into the second line
        fileGetc(s);
    EXPECT_EQ("first line\n", reread(s, 0));
    EXPECT_EQ("#define X 1\r\n", reread(s, 11));
    EXPECT_EQ("define X 1\r\n", reread(s, 12));  // any offset, not only line starts
    // A line that runs to the end of the file comes whole, without a '\n'.
    EXPECT_EQ("last, no newline", reread(s, 24));
    EXPECT_EQ("ine X", reread(s, 15, 6));  // size - 1 bytes at most
    EXPECT_EQ("", reread(s, (long)data.size()));
    std::string rest;
    for (int c; (c = fileGetc(s)) != -1;)
        rest += (char)c;
    EXPECT_EQ("fine X 1\nlast, no newline", rest);
    // At the end of input the buffer is spent; rereads still work.
    EXPECT_EQ("#define X 1\r\n", reread(s, 11));
    EXPECT_EQ("last, no newline", reread(s, 24));
    fileClose(s);
}

// Past the first 4 KiB, which make a file binary when they hold one, a
// NUL is a byte like any other.
TEST(FileReadLine, NulByteIsCopiedLikeAnyOther)
{
    const std::string first(BINARY_PROBE - 1, 'x');
    std::string data = first + "\n" + std::string("ab\0cd\nx\n", 8);
    std::string path = makeTempDir() + "/z.c";
    writeFile(path, data);
    ScanPtr scan = newScan();
    ScanInfo *s = scan.get();
    openOrFail(s, path);
    for (size_t i = 0; i <= first.size() + 3; i++)
        fileGetc(s);
    EXPECT_EQ(2L, s->file.lineNumber);
    EXPECT_EQ(std::string("ab\0cd\n", 6), reread(s, BINARY_PROBE));
    fileClose(s);
}

// A file several times the reader's buffer, with lines of every length up
// to well beyond 1023 bytes and lines placed across the buffer's
// boundaries.  Every line is reread when the reader reaches it, and older
// lines again later, some of them by then far behind the buffer; the
// characters delivered must be the file's bytes, unchanged by the rereads.
TEST(FileReadLine, RereadsAcrossAndBeforeTheBuffer)
{
    const size_t block = READ_BUFFER_SIZE;
    std::string data;
    auto addLine = [&](size_t len) {
        for (size_t i = 0; i < len; i++)
            data += (char)('a' + (data.size() + i) % 26);
        data += '\n';
    };
    unsigned seed = 7;
    for (int edge = 1; edge <= 4; edge++) {
        // Ordinary lines, now and then a long one, up to near the edge.
        while (data.size() < edge * block - 5000) {
            seed = seed * 1103515245 + 12345;
            addLine((seed >> 16) % 53 == 0 ? 1000 + (seed >> 8) % 3000 : (seed >> 16) % 120);
        }
        addLine(edge * block - 3000 - data.size() - 1);
        size_t toEdge = edge * block - data.size();  // 3000
        switch (edge) {
        case 1:  // a line that ends exactly at the edge; the next starts on it
            addLine(toEdge - 1);
            addLine(10);
            break;
        case 2:  // a short line across the edge
            addLine(toEdge - 1 - 40);
            addLine(80);
            break;
        case 3:  // a line longer than a reread across the edge
            addLine(toEdge - 1 - 600);
            addLine(2500);
            break;
        case 4:  // a line whose first byte is the last before the edge
            addLine(toEdge - 2);
            addLine(50);
            break;
        }
    }
    addLine(1500);                   // a long line just before the end,
    data += "tail without newline";  // and a last line without '\n'

    std::string path = makeTempDir() + "/big.c";
    writeFile(path, data);
    ScanPtr scan = newScan();
    ScanInfo *s = scan.get();
    openOrFail(s, path);
    std::vector<long> starts;
    std::string got;
    long lastLine = 0;
    for (;;) {
        int c = fileGetc(s);
        if (c == -1)
            break;
        got += (char)c;
        if (s->file.lineNumber != lastLine) {
            lastLine = s->file.lineNumber;
            starts.push_back(s->file.linePosition);
            long loc = s->file.linePosition;
            ASSERT_EQ(expectedLine(data, loc, 1024), reread(s, loc)) << "line " << lastLine;
            // Lines further back: the first line, one a buffer behind, and
            // the one before this one.
            long back[] = { 0, starts[starts.size() / 2],
                            starts.size() > 1 ? starts[starts.size() - 2] : 0 };
            if (lastLine % 7 == 0) {
                for (long b : back)
                    ASSERT_EQ(expectedLine(data, b, 1024), reread(s, b))
                        << "from line " << lastLine;
            }
        }
    }
    EXPECT_EQ(data, got);
    // Every line start was seen, and each can be reread after the end.
    size_t lines = 1 + std::count(data.begin(), data.end(), '\n');
    EXPECT_EQ(lines, starts.size());
    for (long loc : starts)
        ASSERT_EQ(expectedLine(data, loc, 1024), reread(s, loc)) << "offset " << loc;
    fileClose(s);
}

// A line end or a backslash as the last byte of the reader's buffer, its
// partner the first byte of the next fill.
TEST(FileGetc, PairsSplitByTheBufferEdge)
{
    const long edge = READ_BUFFER_SIZE;
    static const struct {
        const char *piece;  // starts at offset edge - 1
        const char *out;    // what follows the first edge - 1 bytes; E is edge
    } cases[] = {
        { "\r\nZ", "NL@2:E-1 Z@3:E+1 EOF@3:E+1" },
        { "\rZ", "NL@2:E-1 Z@2:E-1 EOF@2:E-1" },
        { "\\\nZ", "Z@3:E+1 EOF@3:E+1" },
        { "\\Z", "BS@2:E-1 Z@2:E-1 EOF@2:E-1" },
        { "\\\\\nZ", "BS@2:E-1 Z@3:E+2 EOF@3:E+2" },
        { "\\", "BS@2:E-1 EOF@2:E-1" },
    };
    // The offsets of the expected traces, relative to the edge.
    auto expand = [edge](std::string text) {
        static const struct { const char *token; long delta; } marks[] = {
            { ":E-1", -1 }, { ":E+1", 1 }, { ":E+2", 2 }, { ":E", 0 },
        };
        for (const auto &m : marks)
            for (size_t at; (at = text.find(m.token)) != std::string::npos;)
                text.replace(at, strlen(m.token), ":" + std::to_string(edge + m.delta));
        return text;
    };
    for (const auto &c : cases) {
        std::string path = makeTempDir() + "/e.c";
        writeFile(path, std::string(edge - 2, 'x') + "\n" + c.piece);
        ScanPtr scan = newScan();
        ScanInfo *s = scan.get();
        openOrFail(s, path);
        for (long i = 0; i < edge - 1; i++)
            fileGetc(s);
        std::string trace;
        for (;;) {
            int ch = fileGetc(s);
            trace += (trace.empty() ? "" : " ") + step(s, ch);
            if (ch == -1)
                break;
        }
        EXPECT_EQ(expand(c.out), trace) << c.piece;
        fileClose(s);
    }
}
