// shapes.hpp: a class with methods.
class Shape : public Base {
public:
    void push(int v);
    int size() { return n; }
private:
    int n;
};
