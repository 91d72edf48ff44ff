// src/options/options.cpp: the options record and its defaults.
#include "options/options.h"

#include <stddef.h>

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
    { "h", "H", "hpp", "hxx", "h++", NULL },  // headerExt
    0,                     // recurse
    { NULL, 0 },           // exclude: empty
    0,                     // noIgnore
    0,                     // update
    0,                     // formGiven
    { { NULL }, 0 },       // includeEdits: none
    { NULL, 0 },           // refs: none, a tag run
    0,                     // locals
};
