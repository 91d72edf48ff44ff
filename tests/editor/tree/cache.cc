// cache.cc: a class of a source file, in an unnamed namespace, with its
// constructor and a method defined out of the class; ":tag LRUCache" from
// any file lands on the class, and so does ":tag PosixFile", whose
// constructor is in this file and sorts first.
namespace {
class LRUCache {
 public:
  LRUCache();
  void Insert(int key);
 private:
  int usage_;
};
}

LRUCache::LRUCache() : usage_(0) {}

void LRUCache::Insert(int key) { usage_ += key; }

class PosixFile {
 public:
  PosixFile() {}
  int Append(int n) { return n; }
};
