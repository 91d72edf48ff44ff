// A class with methods and a base list.
class Stack : public Base {
public:
    void push(int v);
    int size() { return n; }
private:
    int n;
    virtual int peek() const;
};
extern "C" {
int api(void);
int counter;
}
namespace ns { int inner; }
template <class T> T max(T a, T b) { return a > b ? a : b; }
