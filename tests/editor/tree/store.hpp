// store.hpp: a namespace, a class with members under each access label,
// a method defined out of its class, a conversion operator, a prototype
// whose parameters fill several lines, anonymous and bit-field members, and
// a line that holds ';"' and a tab.
namespace store {
class Table {
public:
    void put(int key, const char *value);
    int get(int key) const { return key; }
    static const int kMax = 10;
    explicit operator bool() const { return rows != 0; }
    void put(int key, const char *first_value_of_a_long_list_of_parameters,
             const char *second_value_of_a_long_list_of_parameters,
             const char *third_value_of_a_long_list_of_parameters,
             const char *fourth_value_of_a_long_list_of_parameters,
             const char *fifth_value_of_a_long_list_of_parameters,
             const char *sixth_value_of_a_long_list_of_parameters,
             const char *seventh_value_of_a_long_list_of_parameters,
             const char *eighth_value_of_a_long_list_of_parameters,
             const char *ninth_value_of_a_long_list_of_parameters,
             const char *tenth_value_of_a_long_list_of_parameters);
protected:
    int rows, cols;
private:
    union { long raw; double real; };
    unsigned dirty : 1;
};

void Table::put(int key, const char *value) { (void)key; (void)value; }
}

typedef struct { int x; } point_t;
const char *sep = ";"	;
