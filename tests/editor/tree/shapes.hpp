// shapes.hpp: a class with methods.
class Shape : public Base {
public:
    void push(int v);
    int size() { return n; }
    bool operator==(const Shape &o) const { return n == o.n; }
private:
    int n;
};
