// src/names/walk_test.cpp: -R end to end: which files of a tree are
// tagged and in which order, the directories and links left out and what
// is said of them, --exclude, and how the names are shown.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "names/names_int.h"
#include "support.h"

// Each source declares one variable named after the file, so that the
// unsorted output shows the order of the walk.
static void source(const std::string &dir, const std::string &name, const std::string &var)
{
    writeFile(dir + "/" + name, "int " + var + ";\n");
}

static std::string tagLine(const std::string &var, const std::string &file)
{
    return var + "\t" + file + "\t/^int " + var + ";$/\n";
}

// A tree with every kind of entry the walk must decide on.
static std::string makeWalkTree()
{
    std::string top = makeTempDir();
    source(top, "a.c", "a");
    source(top, "b.hh", "b");
    source(top, "c.txt", "c");          // no C or C++ extension
    source(top, "d.C", "d");
    source(top, "e.h++", "e");
    source(top, "x.y", "y");            // a header extension of -h
    source(top, ".dot.c", "dot");       // a hidden file is a file
    source(top, "cr\rname.c", "cr");    // tagged; the name only needs care in messages
    source(top, "tab\tname.c", "tab");  // would break the tag line
    for (const char *hidden : { ".git", ".hg", ".svn", ".cache" }) {
        mkdir((top + "/" + hidden).c_str(), 0700);
        source(top + "/" + hidden, "h.c", "hidden");
    }
    mkdir((top + "/build").c_str(), 0700);
    source(top + "/build", "gen.c", "gen");
    mkdir((top + "/sub").c_str(), 0700);
    mkdir((top + "/sub/deep").c_str(), 0700);
    source(top + "/sub", "z.cpp", "z");
    source(top + "/sub", "skip.c", "skip");
    source(top + "/sub", "old.c", "old");
    source(top + "/sub/deep", "w.hxx", "w");
    mkdir((top + "/empty").c_str(), 0700);
    // Links below the top are not followed: a loop cannot form.
    symlink(".", (top + "/loop").c_str());
    symlink("..", (top + "/sub/up").c_str());
    symlink("a.c", (top + "/link.c").c_str());
    symlink("c.txt", (top + "/readme").c_str());  // would not be tagged: no word
    return top;
}

TEST(Walk, TagsTheSourcesOfATreeInByteOrder)
{
    std::string top = makeWalkTree();
    const std::string front = tagLine("dot", ".dot.c") + tagLine("a", "a.c") + tagLine("b", "b.hh");
    const std::string middle = tagLine("cr", "cr\rname.c") + tagLine("d", "d.C") + tagLine("e", "e.h++");
    const std::string deep = tagLine("w", "sub/deep/w.hxx");
    const std::string skipAndOld = tagLine("old", "sub/old.c") + tagLine("skip", "sub/skip.c");
    const std::string z = tagLine("z", "sub/z.cpp");
    // Links below the top are passed over without a word.
    const std::string messages = "'tab\\tname.c': File name holds a tab or a line feed; not tagged\n";
    const std::string up = "";
    struct Case {
        const char *note;
        std::vector<std::string> args;
        std::string out, err;
    };
    const Case cases[] = {
        // The current directory when none is named; its names carry no "./".
        { "the current directory", { "-R", "-h", "h.y" },
          front + tagLine("gen", "build/gen.c") + middle + deep + skipAndOld + z + tagLine("y", "x.y"),
          messages },
        { "excluded by name and by path",
          { "--recurse", "-h", "h.y", "--exclude=build", "--exclude", "sub/skip.c", "--exclude=*ol*" },
          front + middle + deep + z + tagLine("y", "x.y"), messages },
        { "a directory named", { "-R", "sub" }, deep + skipAndOld + z, up },
        // The path from the top is "skip.c" here: "sub/skip.c" matches nothing.
        { "a directory named with a slash", { "-R", "sub/", "--exclude=sub/skip.c" },
          deep + skipAndOld + z, up },
        { "deep, by path from the top", { "-R", "sub", "--exclude", "deep/*", "--exclude=o*" },
          tagLine("skip", "sub/skip.c") + z, up },
        // A pattern ending in '/' names directories only.
        { "directories only", { "-R", "sub", "--exclude=deep/", "--exclude=z.cpp/" },
          skipAndOld + z, up },
        // A file named is tagged whatever its name; a link named is followed.
        { "files and directories named", { "-R", "c.txt", "sub/deep", "loop/sub/deep" },
          tagLine("c", "c.txt") + deep + tagLine("w", "loop/sub/deep/w.hxx"), "" },
        { "a hidden directory named is walked", { "-R", ".git" }, tagLine("hidden", ".git/h.c"), "" },
        // A directory in a list is walked like one on the command line.
        { "a list naming a directory", { "-R", "-L", "list", "e.h++" },
          tagLine("c", "c.txt") + deep + tagLine("e", "e.h++"), "" },
    };
    writeFile(top + "/list", "c.txt\nsub/deep\n");
    for (const auto &c : cases) {
        std::vector<std::string> args = { "-u", "-f", "-" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runRivor(args, top);
        EXPECT_EQ(0, r.status) << c.note << "\n" << r.err;
        EXPECT_EQ(c.out, r.out) << c.note;
        EXPECT_EQ(c.err, r.err) << c.note;
    }
    // Two runs give the same bytes.
    RunResult first = runRivor({ "-R", "-f", "-" }, top);
    RunResult second = runRivor({ "-R", "-f", "-" }, top);
    EXPECT_EQ(0, first.status);
    EXPECT_EQ(first.out, second.out);
    EXPECT_FALSE(first.out.empty());
    // "." named: its names say so.
    RunResult dot = runRivor({ "-u", "-f", "-", "-R", ".", "--exclude=sub", "--exclude=build" }, top);
    EXPECT_EQ(0u, dot.out.find(tagLine("dot", "./.dot.c") + tagLine("a", "./a.c"))) << dot.out;
}

// Without -R a directory is named in vain: it is said so, with the hint.
TEST(Walk, ADirectoryWithoutRecurseIsSaidSo)
{
    std::string top = makeWalkTree();
    RunResult r = runRivor({ "-u", "-f", "-", "sub", "a.c" }, top);
    EXPECT_EQ(1, r.status);  // a source not read
    EXPECT_EQ("sub: Is a directory (use -R to tag the files in it)\n", r.err);
    EXPECT_EQ(tagLine("a", "a.c"), r.out);
}

// A directory of the tree that cannot be read is said so in its place, and
// the walk goes on.  When the tests run as root, for whom modes are no
// obstacle, rivor runs as an unprivileged user.
TEST(Walk, AnUnreadableDirectoryIsSaidSo)
{
    std::string top = makeWalkTree();
    mkdir((top + "/sub/locked").c_str(), 0700);
    source(top + "/sub/locked", "l.c", "l");
    chmod((top + "/sub/locked").c_str(), 0);
    for (const char *dir : { "", "/sub", "/sub/deep" })
        chmod((top + dir).c_str(), 0755);
    ChildCommand child;
    child.argv = { RIVOR_BINARY, "-u", "-f", "-", "-R", "sub" };
    child.cwd = top;
    child.env = { "RIVOR" };
    child.asNobody = true;
    RunResult r = runChild(child);
    chmod((top + "/sub/locked").c_str(), 0700);
    if (r.status != 0 && r.out.empty())
        GTEST_SKIP() << "no unprivileged user can reach " << top << ": " << r.err;
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("sub/locked: Permission denied\n", r.err);
    EXPECT_EQ(tagLine("w", "sub/deep/w.hxx") + tagLine("old", "sub/old.c") +
                  tagLine("skip", "sub/skip.c") + tagLine("z", "sub/z.cpp"),
              r.out);
}

// gitignore(5) patterns, as git matches them against a path.
TEST(IgnoreMatch, PatternsAsGitReadsThem)
{
    static const struct {
        const char *pattern, *text;
        int match;
    } cases[] = {
        { "*.o", "a.o", 1 },
        { "*.o", "sub/a.o", 0 },          // '*' stops at '/'; the walk gives names alone
        { "a?c", "abc", 1 },
        { "a?c", "a/c", 0 },
        { "[a-c]x", "bx", 1 },
        { "[!a-c]x", "bx", 0 },
        { "[^a-c]x", "dx", 1 },
        { "[]]x", "]x", 1 },
        { "[ab", "[ab", 1 },              // an unclosed bracket is a character
        { "\\*x", "*x", 1 },
        { "\\*x", "ax", 0 },
        { "**/deep.c", "deep.c", 1 },     // no directory at all
        { "**/deep.c", "a/b/deep.c", 1 },
        { "a/**/z", "a/z", 1 },
        { "a/**/z", "a/b/c/z", 1 },
        { "a/**/z", "ab/z", 0 },
        { "a/**", "a/b/c", 1 },
        { "a**b", "axxb", 1 },            // not between slashes: two stars are one
        { "a**b", "ax/b", 0 },
        { "src/*.pb.cc", "src/x.pb.cc", 1 },
        { "src/*.pb.cc", "src/sub/x.pb.cc", 0 },
        { "*.c.[012]*.*", "x.c.0a.b", 1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.match, ignoreMatch(c.pattern, c.text)) << c.pattern << " " << c.text;
}

// A work tree as users keep one: git's ignore files at several levels,
// the work tree's exclude file, ripgrep's .ignore, a build directory, and
// a link loop.
static std::string makeIgnoredTree()
{
    std::string top = makeTempDir();
    for (const char *dir : { "/.git", "/.git/info", "/src", "/src/gen", "/build", "/a", "/a/b",
                             "/a/b/c", "/doc", "/vendor", "/vendor/.git", "/vendor/sub", "/t" })
        mkdir((top + dir).c_str(), 0700);
    for (const char *name : { "main.c", "top.c", "a/top.c", "src/x.c", "src/x.pb.cc", "src/y.c",
                              "src/gen/g.c", "build/b.c", "a/b/c/deep.c", "a/keep.c", "a/drop.h",
                              "a/other.h", "doc/d.c", "src/only.c", "vendor/v.h", "vendor/sub/w.c",
                              "t/sve_x.c", "t/sve_x.cc" }) {
        std::string var = name;
        for (char &ch : var)
            if (ch == '/' || ch == '.')
                ch = '_';
        source(top, name, var);
    }
    writeFile(top + "/.gitignore",
              "# comments and blank lines are no patterns\n\n"
              "build/\n"         // a directory anywhere
              "/top.c\n"         // anchored: the top's only
              "*.h\n"
              "!a/drop.h\n"      // taken back in
              "a/**/deep.c\n"
              "y.c/\n");         // directories only: y.c is a file
    writeFile(top + "/src/.gitignore", "gen\n!x.c\n*.pb.cc\n");
    writeFile(top + "/src/.ignore", "only.c\n");
    writeFile(top + "/.git/info/exclude", "doc/\n");
    // As in the kernel's selftests: the later pattern takes its sources back.
    writeFile(top + "/t/.gitignore", "sve_*\n!*.[ch]\n");
    // Another work tree inside: the outer one's patterns stop at its top.
    writeFile(top + "/vendor/.gitignore", "sub/\n");
    symlink(".", (top + "/loop").c_str());
    symlink("..", (top + "/src/up").c_str());
    return top;
}

TEST(Walk, LeavesOutWhatTheIgnoreFilesName)
{
    std::string top = makeIgnoredTree();
    auto line = [](const char *path) {
        std::string var = path;
        for (char &ch : var)
            if (ch == '/' || ch == '.')
                ch = '_';
        return tagLine(var, path);
    };
    const std::string kept = line("a/drop.h") + line("a/keep.c") + line("a/top.c") + line("main.c") +
                             line("src/x.c") + line("src/y.c") + line("t/sve_x.c") + line("vendor/v.h");
    std::string all;
    for (const char *p : { "a/b/c/deep.c", "a/drop.h", "a/keep.c", "a/other.h", "a/top.c",
                           "build/b.c", "doc/d.c", "main.c", "src/gen/g.c", "src/only.c", "src/x.c",
                           "src/x.pb.cc", "src/y.c", "t/sve_x.c", "t/sve_x.cc", "top.c", "vendor/sub/w.c",
                           "vendor/v.h" })
        all += line(p);
    struct Case {
        const char *note;
        std::vector<std::string> args;
        std::string cwd, out;
    };
    writeFile(top + "/list", "build/b.c\nsrc/gen/g.c\n");
    const Case cases[] = {
        { "the tree", { "-R" }, "", kept },
        { "--no-ignore", { "-R", "--no-ignore" }, "", all },
        // A directory below the top: the patterns above it still hold,
        // and the names are as given.
        { "a directory named", { "-R", "src" }, "", line("src/x.c") + line("src/y.c") },
        { "from inside", { "-R" }, "/src", tagLine("src_x_c", "x.c") + tagLine("src_y_c", "y.c") },
        { "inside, a directory beside", { "-R", "../a" }, "/src",
          tagLine("a_drop_h", "../a/drop.h") + tagLine("a_keep_c", "../a/keep.c") +
              tagLine("a_top_c", "../a/top.c") },
        // Named files, an ignored directory named, and a list are never
        // filtered.
        { "files named", { "-R", "top.c", "build", "-L", "list" }, "",
          line("build/b.c") + line("src/gen/g.c") + line("top.c") + line("build/b.c") },
        { "--exclude as users write it",
          { "-R", "--exclude=./src", "--exclude", "a/", "--exclude=vendor/*.h", "--exclude=t" },
          "", line("main.c") },
        { "--exclude by path", { "-R", "--exclude=src/*.c" }, "",
          line("a/drop.h") + line("a/keep.c") + line("a/top.c") + line("main.c") + line("t/sve_x.c") +
              line("vendor/v.h") },
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = { "-u", "-f", "-" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runRivor(args, top + c.cwd);
        EXPECT_EQ(0, r.status) << c.note << "\n" << r.err;
        EXPECT_EQ(c.out, r.out) << c.note;
        // Nothing said of the loop, the link up or anything left out.
        EXPECT_EQ("", r.err) << c.note;
    }
    // Outside a work tree .gitignore is some packager's: only .ignore counts.
    std::string plain = makeTempDir();
    source(plain, "a.c", "a");
    source(plain, "b.c", "b");
    writeFile(plain + "/.gitignore", "/*\n");
    writeFile(plain + "/.ignore", "b.c\n");
    RunResult r = runRivor({ "-u", "-f", "-", "-R" }, plain);
    EXPECT_EQ(tagLine("a", "a.c"), r.out) << r.err;
}

TEST(RelativePath, FromOneDirectoryToAnother)
{
    static const struct {
        const char *from, *to, *path;
    } cases[] = {
        { "/a/b", "/a/b", "" },
        { "/a/b", "/a/b/c/d", "c/d" },
        { "/a/b/c", "/a", "../.." },
        { "/a/b", "/a/x/y", "../x/y" },
        { "/a/bc", "/a/b", "../b" },      // a common prefix is no common directory
        { "/a", "/x/y", "/x/y" },         // nothing shared but the root: absolute
        { "/", "/x", "x" },
    };
    for (const auto &c : cases) {
        char *path = relativePath(c.from, c.to);
        EXPECT_STREQ(c.path, path) << c.from << " " << c.to;
        free(path);
    }
}

// With -R the names are written from the tag file's directory, so that an
// editor (which reads them from there) opens them wherever the tag file
// is; names given stay as given, and are said once not to be reachable.
TEST(Walk, NamesFromTheTagFilesDirectory)
{
    std::string top = makeTempDir();
    mkdir((top + "/tree").c_str(), 0700);
    mkdir((top + "/tree/src").c_str(), 0700);
    mkdir((top + "/out").c_str(), 0700);
    source(top + "/tree", "u.c", "u");
    source(top + "/tree/src", "m.c", "m");
    writeFile(top + "/tree/list", "u.c\n");
    const std::string unreachable =
        "File names given are relative to the current directory, not to the tag file's, where an "
        "editor looks for them (give absolute names, or -R)\n";
    struct Case {
        const char *note;
        std::vector<std::string> args;
        const char *tags;
        std::string lines, err;
    };
    const Case cases[] = {
        { "beside the tree", { "-R", "-f", "../out/tags" }, "out/tags",
          tagLine("m", "../tree/src/m.c") + tagLine("u", "../tree/u.c"), "" },
        { "below the top", { "-R", "-f", "src/tags" }, "tree/src/tags",
          tagLine("m", "../src/m.c") + tagLine("u", "../u.c"), "" },
        { "in the directory walked", { "-R", "src", "-f", "src/tags" }, "tree/src/tags",
          tagLine("m", "m.c"), "" },
        { "by an absolute name", { "-R", "-f", top + "/out/tags" }, "out/tags",
          tagLine("m", "../tree/src/m.c") + tagLine("u", "../tree/u.c"), "" },
        { "here: as ever", { "-R", "-f", "./tags" }, "tree/tags",
          tagLine("m", "src/m.c") + tagLine("u", "u.c"), "" },
        { "given names stay", { "-f", "../out/tags", "u.c", "src/m.c", "-L", "list" }, "out/tags",
          tagLine("m", "src/m.c") + tagLine("u", "u.c"), "../out/tags: " + unreachable },
        { "absolute names given", { "-f", "../out/tags", top + "/tree/u.c" }, "out/tags",
          tagLine("u", top + "/tree/u.c"), "" },
    };
    for (const auto &c : cases) {
        RunResult r = runRivor(c.args, top + "/tree");
        EXPECT_EQ(c.err, r.err) << c.note;
        EXPECT_EQ(c.lines, readFile(top + "/" + c.tags)) << c.note;
        unlink((top + "/" + c.tags).c_str());
    }
}
