// src/sort/sort_test.cpp: the sort under a small memory budget: lines
// sorted in many small runs that go to scratch files, then merged by
// ranges on several threads, give the lines in the order of a tag file
// (names in byte order, the lines of a name by the rank of their type,
// then bytewise) with repeats dropped, and the duplicate warnings, in
// order.
#include "sort/sort.h"
#include "sort/sort_int.h"
#include "tagfile/tagfile.h"


#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "options/options.h"
#include "support.h"

// Lines of all kinds: names shared by several files, long names alike in
// their first bytes, repeats, bytes past 0x7f, a NUL, lines that differ
// only past a tab, long lines, empty ones.
static std::vector<std::string> awkwardLines(int n)
{
    std::vector<std::string> lines;
    unsigned seed = 4711;
    for (int i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = (seed >> 8) % 100000;
        std::string name = std::string(1, "abcGHxyz_\x80\xff"[r % 11]) + "n" + std::to_string(r % 5000);
        if (r % 3 == 0)
            name = "a_long_common_prefix" + name;  // names that tie past eight bytes
        std::string line = name + "\tf" + std::to_string(r % 3) + ".c\t/^" + std::to_string(r % 7) + "\tx$/";
        if (r % 997 == 0)
            line += std::string(5000, 'L');
        if (r % 1999 == 0)
            line = std::string("nul\0z", 5) + "\tz.c\t1";
        if (r % 4999 == 0)
            line = "";
        lines.push_back(line);
    }
    return lines;
}

// The rank of the lines of each tag type among those of one name.
static int expectedRank(int type)
{
    switch (type) {
    case TT_TAG: case TT_TYPE: return 0;
    case TT_FUNC: return 1;
    case TT_VAR: case TT_ENUM: case TT_MEMBER: return 2;
    case TT_NAMESPACE: return 3;
    case TT_DEF: return 4;
    case TT_PROTO: return 5;
    }
    return 6;
}

// The lines (each made by a tag of types[i]) sorted by name, rank and
// bytes, a line made twice kept once where it sorts first; and what the
// duplicate check of -W makes of them.
static void reference(const std::vector<std::string> &lines, const std::vector<int> &types,
                      std::string *sorted, std::string *warnings)
{
    std::map<std::string, int> rank;
    for (size_t i = 0; i < lines.size(); i++) {
        auto at = rank.emplace(lines[i], expectedRank(types[i])).first;
        at->second = std::min(at->second, expectedRank(types[i]));
    }
    std::vector<std::tuple<std::string, int, std::string>> order;
    for (const auto &r : rank)
        order.emplace_back(r.first.substr(0, r.first.find('\t')), r.second, r.first);
    std::sort(order.begin(), order.end());
    std::string prev, prevFile;
    for (const auto &o : order) {
        const std::string &line = std::get<2>(o);
        *sorted += line + "\n";
        std::string name = line.substr(0, line.find('\t'));
        size_t tab = line.find('\t');
        std::string file = tab == std::string::npos ? "" : line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        if (name == prev) {
            *warnings += "Duplicate entry in " + (file != prevFile ? prevFile + " and " : "") + file + ": " +
                         name + "\n";
        } else {
            prev = name;
            prevFile = file;
        }
    }
}

TEST(Sort, ManySmallRunsMergeIntoTheOrderOfSortU)
{
    std::vector<std::string> lines = awkwardLines(400000);
    std::vector<int> types;
    for (size_t i = 0; i < lines.size(); i++)
        types.push_back((int)(i % 7));
    std::string expected, expectedWarnings;
    reference(lines, types, &expected, &expectedWarnings);
    ASSERT_NE("", expectedWarnings);
    Option.warnings = 1;
    for (int threads : { 1, 4 }) {
        // Three producers, each with runs of about 16 KiB.
        RunSet sets[3];
        for (RunSet &set : sets)
            runSetInit(&set);
        std::string records[3];
        for (size_t i = 0; i < lines.size(); i++) {
            std::string &r = records[i % 3];
            r += std::string(1, (char)types[i]) + lines[i] + "\n";
            if (r.size() > 16 * 1024) {
                runSetAdd(&sets[i % 3], r.data(), r.size());
                r.clear();
            }
        }
        for (int k = 0; k < 3; k++)
            runSetAdd(&sets[k], records[k].data(), records[k].size());
        EXPECT_LT(100, sets[0].count);  // runs spilled, many of them

        FILE *out = tmpfile();
        ASSERT_NE(nullptr, out);
        TagFileInfo tagFile;
        tagFileInit(&tagFile);
        tagFile.fd = fileno(out);
        tagFile.mode = OUTPUT_STDOUT;
        startTagOutput(&tagFile);
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, mergeRuns(&tagFile.writer, sets, 3, NULL, 0, threads, 0));
        std::string warnings = testing::internal::GetCapturedStderr();
        std::string sorted(expected.size() + 1, '\0');
        sorted.resize(pread(fileno(out), &sorted[0], sorted.size(), 0) > 0 ? expected.size() : 0);
        EXPECT_EQ(0, outputError(&tagFile.writer));
        EXPECT_TRUE(sorted == expected) << threads;
        EXPECT_TRUE(warnings == expectedWarnings) << threads;
        fclose(out);
        for (RunSet &set : sets)
            runSetFree(&set);
    }
}

// A rescanned file's runs are dropped, and its lines with them.
TEST(Sort, DroppedRunsLeaveNoLine)
{
    RunSet set;
    runSetInit(&set);
    const std::string kept = std::string(1, 0) + "b\tb.c\t1\n" + std::string(1, 0) + "a\ta.c\t1\n";
    const std::string dropped = std::string(1, 0) + "c\tc.c\t1\n";
    runSetAdd(&set, kept.data(), kept.size());
    int first = set.count;
    runSetAdd(&set, dropped.data(), dropped.size());
    runSetAdd(&set, dropped.data(), dropped.size());
    runSetDrop(&set, first);
    runSetAdd(&set, kept.data(), kept.size());
    FILE *out = tmpfile();
    ASSERT_NE(nullptr, out);
    TagFileInfo tagFile;
    tagFileInit(&tagFile);
    tagFile.fd = fileno(out);
    startTagOutput(&tagFile);
    EXPECT_EQ(1, mergeRuns(&tagFile.writer, &set, 1, "a\ta.c\t0\nz\tz.c\t1\n", 16, 2, 0));
    char buf[256];
    ssize_t n = pread(fileno(out), buf, sizeof buf, 0);
    // The old line has no kind: it comes after the new one of its name.
    EXPECT_EQ("a\ta.c\t1\na\ta.c\t0\nb\tb.c\t1\nz\tz.c\t1\n", std::string(buf, n > 0 ? (size_t)n : 0));
    fclose(out);
    runSetFree(&set);
}
