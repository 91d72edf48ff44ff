// src/options/options_test.cpp: what a file name's extension says of the
// file, from the one table: walked by -R, C++ whatever it holds, a header
// by default.
#include "options/options.h"

#include <string>

#include <gtest/gtest.h>

TEST(Extensions, WalkedCxxAndHeaders)
{
    static const struct {
        const char *name;
        bool walked, cxx, header;
    } cases[] = {
        { "a.c", true, false, false },
        { "a.h", true, false, true },      // C until it shows C++
        { "a.H", true, true, true },
        { "a.hpp", true, true, true },
        { "a.cc", true, true, false },
        { "a.C", true, true, false },
        { "a.hh", true, true, false },     // no header unless -h says so
        { "a.inl", false, true, false },   // C++ when named, not walked
        { "a.tcc", false, true, false },
        { "a.CPP", false, true, false },
        { "a.txt", false, false, false },
        { "a", false, false, false },
        { "dir.cc/a", false, false, false },  // the dot of a directory is no extension
        { "a.c.orig", false, false, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.walked, isWalkedExtension(c.name) != 0) << c.name;
        EXPECT_EQ(c.cxx, isCxxExtension(c.name) != 0) << c.name;
        std::string ext = c.name;
        ext = ext.find('.') == std::string::npos ? "" : ext.substr(ext.rfind('.') + 1);
        bool header = false;
        for (int i = 0; Option.headerExt[i] != NULL; i++)
            header = header || ext == Option.headerExt[i];
        EXPECT_EQ(c.header, header) << c.name;
    }
}
