// src/input/literals_test.cpp: what the stream hands over for raw string
// literals, whose text may hold quotes, parentheses and whole lines, and
// for the look back at their prefix across the reader's window.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "input/input.h"
#include "support.h"

namespace {

// Everything cppGetc delivers for text, read as a file, up to its -1.
std::string streamOf(const std::string &text)
{
    std::string dir = makeTempDir();
    std::string path = dir + "/t.cpp";
    writeFile(path, text);
    ScanPtr scan = newScan();
    EXPECT_EQ(1, fileOpen(scan.get(), path.c_str()));
    cppReset(scan.get(), 0);
    std::string out;
    for (int c; (c = cppGetc(scan.get())) != -1;)
        out += (char)c;
    return out;
}

TEST(CppLiterals, RawStringIsOneMarker)
{
    static const struct { const char *what, *text, *out; } cases[] = {
        { "quotes inside", "x = R\"(a \"b\" c)\"; y", "x = R\"; y" },
        { "a delimiter, and its close sequence inside the text",
          "R\"xy(a )\" )x\" b)xy\" z", "R\" z" },
        { "a ')' after a partial close is looked at afresh", "R\"x(a)x)x\" b", "R\" b" },
        { "the prefixes that make one raw", "u8R\"(\")\" LR\"(\")\" uR\"(\")\" UR\"(\")\" .",
          "u8R\" LR\" uR\" UR\" ." },
        { "lines inside are no code and no directive",
          "a R\"(x\n#endif\n*/ \"\n)\" b\n", "a R\" b\n" },
        { "in a directive line, the directive ends after it",
          "#define Q R\"(a\nb)\"\nx\n", "\nx\n" },
        // An ordinary literal ends at its second quote, and the text after
        // it shows that no raw string was read.
        { "R ending a longer word", "xR\"(a\"b)\"; c\n", "xR\"b)\"\n" },
        { "a word that is no prefix", "BR\"(a\"b)\"; c\n", "BR\"b)\"\n" },
        { "R after a blank", "R \"(a\"b)\"; c\n", "R \"b)\"\n" },
        { "no '(' before the next quote", "R\"abc\" d", "R\" d" },
        { "a delimiter of 16 characters", "R\"aaaaaaaaaaaaaaaa(\")aaaaaaaaaaaaaaaa\" d",
          "R\" d" },
        { "a delimiter of 17 is none", "R\"aaaaaaaaaaaaaaaaa(\")aaaaaaaaaaaaaaaaa\" d\n",
          "R\")aaaaaaaaaaaaaaaaa\"\n" },
        { "a blank cannot stand in a delimiter", "R\"a b(\")a b\" d\n", "R\")a b\"\n" },
        { "no delimiter before the line end", "R\"ab\ncd\n", "R\"\ncd\n" },
        { "open at end of file", "a R\"(b\nc", "a R\"" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, streamOf(c.text)) << c.what;
}

// The prefix is read back from the file when the quote is the first byte
// of a window, or near it.
TEST(CppLiterals, RawPrefixAcrossTheWindow)
{
    for (const char *prefix : { "R", "u8R" }) {
        for (int shift = -2; shift <= 3; shift++) {
            // A block comment pads the text; the quote lands at the window
            // size plus shift.
            std::string tail = std::string(prefix) + "\"(a\"b)\"; c";
            size_t quoteAt = (size_t)(READ_BUFFER_SIZE + shift);
            std::string pad(quoteAt - strlen(prefix) - 4, 'x');
            std::string text = "/*" + pad + "*/" + tail;
            ASSERT_EQ(quoteAt, text.find('"'));
            EXPECT_EQ(" " + std::string(prefix) + "\"; c", streamOf(text))
                << prefix << " with the quote at the window size + " << shift;
        }
    }
}

}  // namespace
