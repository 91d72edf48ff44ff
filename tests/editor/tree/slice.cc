// slice.cc: constructors out of their class, in a file that sorts before
// the class's header; ":tag Writer" still lands on the class.
#include "slice.hpp"

Slice::Slice(const char *d) : n_(d != 0) {}

Slice::~Slice() {}

Writer::Writer(int fd) {}
