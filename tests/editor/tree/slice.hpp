// slice.hpp: a class and its constructors, which share its name; ":tag
// Slice" lands on the class, though "  Slice(" sorts before "class".
class Slice {
 public:
  Slice() : n_(0) {}
  Slice(const char *d);
  ~Slice();
 private:
  int n_;
};

class Writer {
 public:
  explicit Writer(int fd);
};
