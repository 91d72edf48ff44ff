// src/options/options.cpp: the options record and its defaults.
#include "options/options.h"

#include <stddef.h>
#include <string.h>

// What a file's extension says of it.
enum {
    EXT_WALKED = 1,  // -R's walk takes the file
    EXT_CXX = 2,     // C++ whatever it holds
    EXT_HEADER = 4,  // a header, unless -h says which are
};

struct SourceExtension {
    const char *name;  // after the dot
    int flags;
};

// The extensions of C and C++ files, one row each.  The walk takes the
// common ones only (those the manual lists); a file of the others is C++
// when it is named.  .hh is no header by default, as the manual says.
static constexpr SourceExtension SourceExtensions[] = {
    { "c", EXT_WALKED },
    { "h", EXT_WALKED | EXT_HEADER },
    { "H", EXT_WALKED | EXT_CXX | EXT_HEADER },
    { "hpp", EXT_WALKED | EXT_CXX | EXT_HEADER },
    { "hxx", EXT_WALKED | EXT_CXX | EXT_HEADER },
    { "h++", EXT_WALKED | EXT_CXX | EXT_HEADER },
    { "cc", EXT_WALKED | EXT_CXX },
    { "cpp", EXT_WALKED | EXT_CXX },
    { "cxx", EXT_WALKED | EXT_CXX },
    { "c++", EXT_WALKED | EXT_CXX },
    { "C", EXT_WALKED | EXT_CXX },
    { "hh", EXT_WALKED | EXT_CXX },
    { "cp", EXT_CXX },
    { "CPP", EXT_CXX },
    { "tcc", EXT_CXX },
    { "ipp", EXT_CXX },
    { "inl", EXT_CXX },
    { "txx", EXT_CXX },
};
enum { NUM_EXTENSIONS = sizeof SourceExtensions / sizeof SourceExtensions[0] };

// The name of the n-th header row of the table, or null past the last.
static constexpr const char *defaultHeader(int n)
{
    for (int i = 0; i < NUM_EXTENSIONS; i++)
        if ((SourceExtensions[i].flags & EXT_HEADER) != 0 && n-- == 0)
            return SourceExtensions[i].name;
    return NULL;
}
static_assert(defaultHeader(5) == NULL, "the default headerExt below holds five");

// The flags of the extension that ends the last part of path.
static int extensionFlags(const char *path)
{
    const char *dot = strrchr(path, '.');
    if (dot == NULL || strchr(dot, '/') != NULL)
        return 0;
    for (const SourceExtension &e : SourceExtensions)
        if (strcmp(dot + 1, e.name) == 0)
            return e.flags;
    return 0;
}

int isWalkedExtension(const char *name)
{
    return (extensionFlags(name) & EXT_WALKED) != 0;
}

int isCxxExtension(const char *path)
{
    return (extensionFlags(path) & EXT_CXX) != 0;
}

OptionInfo Option = {
    // The default inclusion list is "=defgtvS": everything but prototypes,
    // file-local tags included and not prefixed.
    {
        1,  // macros
        1,  // enumValues
        1,  // functions
        1,  // typeTags
        0,  // prototypes
        1,  // typedefs
        1,  // variables
        0,  // prefix
        1,  // statics
        0,  // members
        0,  // namespaces
        0,  // qualified
    },
    { NULL, 0, 0 },        // ignore: empty
    0,                     // append
    0,                     // backward
    0,                     // extended
    LOCATE_DEFAULT,        // locate
    0,                     // unsorted
    0,                     // warnings
    0,                     // xref
    NULL,                  // fileList
    "tags",                // tagFileName
    // headerExt: the table's headers
    { defaultHeader(0), defaultHeader(1), defaultHeader(2), defaultHeader(3), defaultHeader(4),
      NULL },
    0,                     // recurse
    { NULL, 0 },           // exclude: empty
    0,                     // noIgnore
    0,                     // update
    0,                     // formGiven
    { { NULL }, 0 },       // includeEdits: none
    { NULL, 0 },           // refs: none, a tag run
    0,                     // locals
};
