// src/parse/parse.cpp: PLACEHOLDER until the analysis lands.
#include "parse/parse.h"

#include "input/input.h"

int createTags(int)
{
    while (cppGetc() != -1)
        ;
    return 1;
}
