// src/tagfile/guard_test.cpp: which existing files the tag file guard
// refuses to overwrite, judged by their first line.
#include "tagfile/tagfile.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support.h"

TEST(IsSourceFile, JudgesTheFirstLine)
{
    const std::string longBody(1100, 'x');
    std::string longPath;
    for (int i = 0; i < 5; i++)
        longPath += std::string(250, (char)('a' + i)) + "/";
    longPath += "x.c";
    const struct {
        const char *note;
        std::string content;
        int refused;
    } cases[] = {
        { "empty file", "", 0 },
        { "pattern", "main\tmain.c\t/^int main(void)$/\n", 0 },
        { "line number", "main\tmain.c\t12\n", 0 },
        { "backward pattern", "main\tmain.c\t?^int main(void)$?\n", 0 },
        { "no line feed", "main\tmain.c\t12", 0 },
        { "prefix matches the file", "util.c:counter\tutil.c\t12\n", 0 },
        { "prefix is a file name with a colon", "x:y.c:v\tx:y.c\t12\n", 0 },
        { "colon name, other file", "x:y.c:v\tx:z.c\t12\n", 1 },
        { "underscore and digits", "_x9\tf\t1\n", 0 },
        { "lone slash", "main\tmain.c\t/\n", 0 },  // begins and ends with '/'
        { "only the first line counts", "main\tmain.c\t12\n#include <stdio.h>\n", 0 },
        { "prefix differs", "other.c:counter\tutil.c\t12\n", 1 },
        { "two tabs after the name", "main\t\tmain.c\t12\n", 1 },
        { "two tabs after the file", "main\tmain.c\t\t12\n", 1 },
        { "source line", "#include <stdio.h>\n", 1 },
        { "empty first line", "\nmain\tmain.c\t12\n", 1 },
        { "two fields", "main\tmain.c\n", 1 },
        { "no locator", "main\tmain.c\t\n", 1 },
        { "empty name field", "\tmain.c\t12\n", 1 },
        { "locator 12a", "main\tmain.c\t12a\n", 1 },
        { "pattern before CR", "main\tmain.c\t/^x$/\r\n", 1 },
        { "line number before CR", "main\tmain.c\t12\r\n", 1 },
        { "delimiters differ", "main\tmain.c\t/^x$?\n", 1 },
        { "pattern not closed", "main\tmain.c\t/^x\n", 1 },
        { "name starts with a digit", "1main\tmain.c\t12\n", 1 },
        { "name starts with '!'", "!x\tmain.c\t12\n", 1 },
        // Pseudo-tag lines, as other programs put them first, make a tag
        // file; the prefix must be whole and stand at the very start.
        { "pseudo-tag line", "!_TAG_FILE_FORMAT\t2\t/extended format/\nmain\tmain.c\t12\n", 0 },
        { "pseudo-tag, any rest", "!_TAG_PROGRAM_NAME\tother tool\r\n#include <x.h>\n", 0 },
        { "pseudo-tag prefix only", "!_TAG_\n", 0 },
        { "pseudo-tag cut short", "!_TAG\tf\t1\n", 1 },
        { "pseudo-tag in lower case", "!_tag_FILE_FORMAT\t2\t/x/\n", 1 },
        { "pseudo-tag after a blank", " !_TAG_FILE_FORMAT\t2\t/x/\n", 1 },
        { "pseudo-tag on the second line", "int x;\n!_TAG_FILE_FORMAT\t2\t/x/\n", 1 },
        { "bad character after the prefix", "util.c:a-b\tutil.c\t12\n", 1 },
        { "empty name after the prefix", "util.c:\tutil.c\t12\n", 1 },
        { "a second colon", "a:b:c\ta\t12\n", 1 },
        { "prefix only part of the file", "util:x\tutil.c\t12\n", 1 },
        { "NUL first", std::string("\0main\tmain.c\t12\n", 16), 1 },
        // A first line longer than the 1023 characters read: a long search
        // pattern is judged by the end of the whole line.
        { "long pattern", "x\tf.c\t/^" + longBody + "$/\n", 0 },
        { "long pattern, no line feed", "x\tf.c\t/^" + longBody + "$/", 0 },
        { "long pattern before CR", "x\tf.c\t/^" + longBody + "$/\r\n", 1 },
        { "long pattern not closed", "x\tf.c\t/^" + longBody + "\n", 1 },
        { "long line number", "x\tf.c\t" + std::string(1100, '1') + "\n", 0 },
        { "long source line", "int " + longBody + ";\n", 1 },
        // Qualified names (-i+q) and extended lines (-X) are ours too.
        { "qualified name", "store::Table::put\tt.cc\t/^void put();$/\n", 0 },
        { "qualified operator", "A::operator==\ta.h\t12\n", 0 },
        // An unsorted extended file may start with a destructor.
        { "destructor", "~Slice\ts.h\t3;\"\tp\tline:3\n", 0 },
        { "qualified destructor", "Slice::~Slice\ts.cc\t7\n", 0 },
        { "a tilde alone", "~\ts.cc\t7\n", 1 },
        // Operators named by words, as the scopes of -X, m, n and q give them.
        { "conversion operator", "operator bool\ta.h\t12\n", 0 },
        // Found by fuzzing: the first tag of "operator d;" with -i+m.
        { "operator named by a word", "operator d\tg.h\t/^operator d;$/\n", 0 },
        { "qualified conversion", "A::operator std::string\ta.h\t12\n", 0 },
        { "operator new[]", "A::operator new[]\ta.h\t12\n", 0 },
        { "operator and a blank alone", "operator \ta.h\t12\n", 1 },
        { "blank in a plain name", "int x\ta.h\t12\n", 1 },
        { "prefix and qualified name", "t.cc:A::x\tt.cc\t12\n", 0 },
        { "empty qualifier", "::x\tt.cc\t12\n", 1 },
        { "one colon", "A:x\tt.cc\t12\n", 1 },
        { "extended pattern", "put\tt.cc\t/^void put();$/;\"\tp\tline:3\tclass:A\n", 0 },
        { "extended line number", "put\tt.cc\t3;\"\tp\tline:3\n", 0 },
        { "extended, no locator", "put\tt.cc\t;\"\tp\n", 1 },
        { "long extended pattern",
          "x\tf.c\t/^" + longBody + "$/;\"\tv\tline:1\n", 0 },
        { "long pattern, junk after", "x\tf.c\t/^" + longBody + "$/ x\n", 1 },
        // Found by fuzzing: the first 1023 characters end just after the
        // closing delimiter and the ';' of ';"' ("x\tf.c\t" is 7 of them).
        { "long extended pattern, cut inside ';\"'",
          "x\tf.c\t/^" + std::string(1023 - 7 - 2 - 2, 'x') + "/;\"\tv\tline:1\n", 0 },
        { "long extended pattern, cut after the delimiter",
          "x\tf.c\t/^" + std::string(1023 - 7 - 2 - 1, 'x') + "/;\"\tv\tline:1\n", 0 },
        // Found by fuzzing: a file name of five directories of 250
        // characters made the first line too long for a buffer of 1,023,
        // and rivor refused its own tag file.  Every field is read whole.
        { "long file name", "x\t" + longPath + "\t/^int x;$/\n", 0 },
        { "long file name, line number", "x\t" + longPath + "\t12\n", 0 },
        { "long file name, extended", "x\t" + longPath + "\t/^int x;$/;\"\tv\tline:1\n", 0 },
        { "long file name as the prefix", longPath + ":x\t" + longPath + "\t12\n", 0 },
        { "long prefix, other file", longPath + ":x\t" + longPath + "y\t12\n", 1 },
        { "long file name, two tabs after it", "x\t" + longPath + "\t\t12\n", 1 },
        { "long file name, no locator", "x\t" + longPath + "\n", 1 },
        { "long file name, pattern not closed", "x\t" + longPath + "\t/^int x;\n", 1 },
        { "long name field of a source line", longPath + "\tf.c\t12\n", 1 },
        { "NUL in a pattern", std::string("x\tf.c\t/^a\0b$/\n", 15), 1 },
        { "NUL in a long file name", "x\t" + longPath + std::string(1, '\0') + "\t12\n", 1 },
        // No name comes near a field of 2 MiB: read no further.
        { "a first line of 2 MiB", std::string(2 << 20, 'x') + "\tf.c\t12\n", 1 },
        { "only the opening delimiter before ;\"", "x\tf.c\t/;\"\tv\n", 1 },
    };
    std::string dir = makeTempDir();
    for (const auto &c : cases) {
        const std::string path = dir + "/tags";
        writeFile(path, c.content);
        EXPECT_EQ(c.refused, isSourceFile(path.c_str())) << c.note;
        EXPECT_EQ(c.content, readFile(path)) << c.note;
    }
    EXPECT_EQ(0, isSourceFile((dir + "/missing").c_str()));
    EXPECT_EQ(0, isSourceFile(dir.c_str()));  // a directory reads as nothing
}

TEST(IsSourceFile, DoesNotWaitOnAFifo)
{
    std::string dir = makeTempDir();
    std::string fifo = dir + "/tags";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Nothing writes to it: an open for reading would block for ever.
    EXPECT_EQ(0, isSourceFile(fifo.c_str()));
}
