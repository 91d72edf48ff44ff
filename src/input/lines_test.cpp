// src/input/lines_test.cpp: fileNoteLine, which tells a line whose text
// stands on an earlier line too, among the lines noted in one pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "support.h"

namespace {

// How a line reaches fileNoteLine: from the reader's window, with room
// after it or near the end of the data; or reread from the file.
enum Access { WINDOW, WINDOW_END, FILE_READ };

// Open text as a file on scan; unless access is FILE_READ, read its first
// character, which brings the whole of a small file into the reader's
// window, where its lines are noted from.  For WINDOW a line of filler
// follows the text.
void openText(ScanInfo *scan, const std::string &text, Access access)
{
    std::string path = makeTempDir() + "/t.c";
    writeFile(path, access == WINDOW ? text + "\n" + std::string(1100, '.') + "\n" : text);
    ASSERT_EQ(1, fileOpen(scan, path.c_str()));
    if (access != FILE_READ)
        fileGetc(scan);
}

// The offset of the start of line n (first 1) of text.
long lineStart(const std::string &text, int n)
{
    long at = 0;
    while (--n > 0)
        at = (long)text.find('\n', (size_t)at) + 1;
    return at;
}

// What fileNoteLine says of the given lines of text, in order, as a
// string of 0 and 1.
std::string notes(const std::string &text, const std::vector<int> &lines, Access access)
{
    ScanPtr scan = newScan();
    openText(scan.get(), text, access);
    std::string out;
    for (int n : lines)
        out += (char)('0' + fileNoteLine(scan.get(), lineStart(text, n), 1024));
    return out;
}

TEST(FileNoteLine, TellsAnEarlierLineOfTheSameText)
{
    const std::string longA = std::string(1100, 'a');
    static const struct { const char *what; std::string text; std::vector<int> lines; const char *out; } cases[] = {
        { "a repeat, and a second tag on it", "int a;\nint b;\nint a;\nint a;\n", { 1, 2, 3, 3, 4 },
          "00111" },
        { "the earlier line noted after the later one", "int a;\nint b;\nint a;\nint a;\n",
          { 3, 1, 4, 3 }, "0011" },
        { "a line noted again after others", "int a;\nint b;\n", { 1, 2, 1 }, "000" },
        { "a prefix is no repeat", "int ab;\nint a;\nint ab;\n", { 1, 2, 3 }, "001" },
        // The pattern holds neither the line end nor a carriage return
        // before it.
        { "the last line, without its line end", "int a;\nint a;", { 1, 2 }, "01" },
        { "a carriage return before the line end", "int a;\r\nint a;\n", { 1, 2 }, "01" },
        { "only the one right before it", "int a;\r\r\nint a;\r\n", { 1, 2 }, "00" },
        { "one that ends a word of eight bytes", "int ab;\r\nint ab;\n", { 1, 2 }, "01" },
        { "lines of eight bytes and more", "int abcd;\nint abcdefghijkl;\nint abcd;\nint abcdefghijkl;\n",
          { 1, 2, 3, 4 }, "0011" },
        { "lines alike but in their last bytes", "int abcdefgh_x;\nint abcdefgh_y;\n", { 1, 2 }, "00" },
        // What a pattern can hold of a line is its first 1023 bytes.
        { "long lines alike in their first 1023 bytes", longA + "x\n" + longA + "y\n", { 1, 2 },
          "01" },
        { "a line feed that fits in the copy", std::string(1022, 'a') + "\n" + std::string(1022, 'a') + "b\n",
          { 1, 2 }, "00" },
        { "a line feed just past it", std::string(1023, 'a') + "\n" + std::string(1023, 'a') + "b\n",
          { 1, 2 }, "01" },
        { "long lines that differ before",
          std::string(1000, 'a') + "x" + std::string(100, 'a') + "\n" + longA + "\n", { 1, 2 },
          "00" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.out, notes(c.text, c.lines, WINDOW)) << c.what;
        EXPECT_EQ(c.out, notes(c.text, c.lines, WINDOW_END)) << c.what << ", at the end of the data";
        EXPECT_EQ(c.out, notes(c.text, c.lines, FILE_READ)) << c.what << ", reread from the file";
    }
}

TEST(FileNoteLine, EachFileStartsEmpty)
{
    ScanPtr scan = newScan();
    const std::string text = "int a;\nint a;\n";
    openText(scan.get(), text, WINDOW);
    EXPECT_EQ(0, fileNoteLine(scan.get(), 0, 1024));
    // The same text, opened anew as for the rescan of a file.
    openText(scan.get(), "\n" + text, WINDOW);
    EXPECT_EQ(0, fileNoteLine(scan.get(), 1, 1024));
    EXPECT_EQ(1, fileNoteLine(scan.get(), 8, 1024));
}

// Past LINE_SET_MAX lines nothing more is recorded, but the lines recorded
// are still found.
TEST(FileNoteLine, BoundedRecord)
{
    std::string text;
    for (int i = 0; i <= LINE_SET_MAX; i++)
        text += "int v" + std::to_string(i) + ";\n";
    text += "int v0;\n";
    text += "int v" + std::to_string(LINE_SET_MAX) + ";\n";
    std::vector<long> starts = { 0 };
    for (size_t at = 0; (at = text.find('\n', at) + 1) < text.size();)
        starts.push_back((long)at);
    ScanPtr scan = newScan();
    openText(scan.get(), text, WINDOW);
    for (int i = 0; i <= LINE_SET_MAX; i++)
        ASSERT_EQ(0, fileNoteLine(scan.get(), starts[(size_t)i], 1024)) << i;
    EXPECT_EQ(1, fileNoteLine(scan.get(), starts[LINE_SET_MAX + 1], 1024));
    EXPECT_EQ(0, fileNoteLine(scan.get(), starts[LINE_SET_MAX + 2], 1024));
}

}  // namespace
