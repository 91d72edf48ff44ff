// src/parse/scope_test.cpp: what an extended tag line says of a tag: its
// kind, its scope, its access and its signature; the members of structs,
// unions and classes; namespaces; and the qualified second line.
#include <gtest/gtest.h>

#include <string>

#include "options/options.h"
#include "output/output.h"
#include "support.h"

struct Case {
    const char *text, *tags;
};

// The tags of text in file name with -X and -i+mnp (and more), one per
// line as "name kind field...": the file, the address and "line:" left
// out.
static std::string fieldsOf(const std::string &name, const std::string &text,
                            const char *types = "+mnp")
{
    resetOptions();
    Option.extended = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    applyTagInclusionList(types);
    std::string lines = tagsOf(name, text);
    std::string out;
    for (size_t pos = 0; pos < lines.size();) {
        size_t end = lines.find('\n', pos);
        std::string line = lines.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        std::string tag = line.substr(0, tab);
        size_t fields = line.find(";\"\t");
        for (size_t at = fields + 3; at != std::string::npos + 1;) {
            size_t next = line.find('\t', at);
            std::string field = line.substr(at, next == std::string::npos ? next : next - at);
            if (field.compare(0, 5, "line:") != 0)
                tag += " " + field;
            at = next + 1;
        }
        out += (out.empty() ? "" : "\n") + tag;
    }
    return out;
}

static void expectFields(const char *file, const Case *cases, size_t count,
                         const char *types = "+mnp")
{
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(cases[i].tags, fieldsOf(file, cases[i].text, types)) << cases[i].text;
}

TEST(Extended, KindLetters)
{
    static const Case cases[] = {
        { "#define MAX 1\nenum color { RED };\nint f(void) { return 0; }\nint g(int);\n"
          "int v;\ntypedef int t;\nstruct s { int m; };\nunion u { int a; };\n",
          "MAX d\ncolor g\nRED e enum:color\nf f signature:(void)\ng p signature:(int)\n"
          "v v\nt t\nm m struct:s\ns s\na m union:u\nu u" },
        { "namespace n {\nclass C { };\n}", "C c namespace:n\nn n" },
    };
    expectFields("k.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Extended, Scopes)
{
    static const Case cases[] = {
        // Qualified by the named scopes around; a function defined out of
        // its class has the scope it names, inside the namespaces around.
        { "namespace store {\nclass Table {\n void put(int k);\n};\n"
          "void Table::put(int k) { }\n}",
          "put p class:store::Table access:private signature:(int k)\n"
          "Table c namespace:store\nput f class:store::Table signature:(int k)\nstore n" },
        { "namespace a::b {\nint z;\n}", "z v namespace:a::b\na n\nb n namespace:a" },
        // What the file opened tells what a qualifier names.
        { "namespace ns { void f(); }\nvoid ns::f() { }\nstruct S { void g(); };\n"
          "void S::g() { }",
          "f p namespace:ns signature:()\nns n\nf f namespace:ns signature:()\n"
          "g p struct:S access:public signature:()\nS s\ng f struct:S signature:()" },
        // A qualifier that names a scope around the definition names it.
        { "namespace std {\ntemplate<typename T> class dist { };\n"
          "template<typename T> void std::dist<T>::g() { }\n"
          "namespace tr1 { void tr1::k() { } }\n}",
          "dist c namespace:std\ng f class:std::dist signature:()\n"
          "k f namespace:std::tr1 signature:()\ntr1 n namespace:std\nstd n" },
        // Unnamed namespaces and extern "C" blocks are no scope; what an
        // unnamed namespace holds is file-local.
        { "namespace a {\nnamespace {\nint x;\n}\n}\nextern \"C\" {\nint api(void);\n}",
          "x v namespace:a file:\na n\napi p signature:(void)" },
        { "struct A::B { int x; };", "x m struct:A::B access:public\nB s class:A" },
        // Enumerated values have their enum's scope.
        { "class C {\n enum Mode { R, W };\n enum { kMax = 3 };\n};",
          "Mode g class:C access:private\nR e enum:C::Mode\nW e enum:C::Mode\n"
          "kMax e class:C\nC c" },
    };
    expectFields("s.hpp", cases, sizeof cases / sizeof cases[0]);
}

TEST(Extended, ScopesOfUnnamedBodies)
{
    static const Case cases[] = {
        // A typedef names the unnamed body before it, the first one only.
        { "typedef struct { int a; } foo_t, *foo_p;",
          "a m struct:foo_t\nfoo_t t\nfoo_p t" },
        { "typedef enum { M1, M2 } mode_t;", "M1 e enum:mode_t\nM2 e enum:mode_t\nmode_t t" },
        { "typedef union { struct { int deep; } in; int i; } num_t;",
          "deep m union:num_t\nin m union:num_t\ni m union:num_t\nnum_t t" },
        // An unnamed body inside another gives its names to the outer one.
        { "struct S {\n union { int u; };\n struct { int d; } inner;\n enum { K } k;\n};",
          "u m struct:S\nd m struct:S\ninner m struct:S\nK e struct:S\nk m struct:S\nS s" },
        // Elsewhere an unnamed struct is no scope; an unnamed enum's values
        // have the scope around it.
        { "struct { int z; } v;\nenum { LONE };", "v v\nz m\nLONE e" },
        // In C a nested struct is a scope of its own name only.
        { "struct A { struct B { int x; } b; };",
          "x m struct:B\nB s struct:A\nb m struct:A\nA s" },
    };
    expectFields("u.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Extended, Members)
{
    static const Case cases[] = {
        // Every declarator of a member's declaration.
        { "struct m {\n int x, y;\n char buf[8];\n unsigned a : 3, : 2, b : 1;\n"
          " int (*cb)(int);\n struct m *next, **prev;\n int w __aligned(8);\n};",
          "x m struct:m\ny m struct:m\nbuf m struct:m\na m struct:m\nb m struct:m\n"
          "cb m struct:m\nnext m struct:m\nprev m struct:m\nw m struct:m\nm s" },
        // C++: static data members, default member initializers.
        { "class K {\n static constexpr int kMax = 10;\n int n_{0};\n std::string s = \"x\";\n"
          " std::map<int, int> m;\n mutable std::mutex mu_;\n};",
          "kMax m class:K access:private\nn_ m class:K access:private\n"
          "s m class:K access:private\nm m class:K access:private\n"
          "mu_ m class:K access:private\nK c" },
        // A reserved word after the type alone is the member's name, after
        // a declarator an annotation.
        { "struct R {\n __atomic_base<bool> _M_base;\n __u32 __reserved;\n"
          " spinlock_t lock ____cacheline_aligned_in_smp;\n std::string _M_s;\n"
          " _H1 _M_h1;\n const _M& _M_k;\n};",
          "_M_base m struct:R access:public\n__reserved m struct:R access:public\n"
          "lock m struct:R access:public\n_M_s m struct:R access:public\n"
          "_M_h1 m struct:R access:public\n_M_k m struct:R access:public\nR s" },
        // Annotated members, and pointers to members.
        { "class A {\n int count_ GUARDED_BY(mu_);\n int a GUARDED_BY(mu), b;\n"
          " std::string s_ ABSL_GUARDED_BY(mu) = \"x\";\n int d GUARDED_BY(mu){3};\n"
          " void (A::*method_)(int);\n int B::*pm;\n"
          " void Work() EXCLUSIVE_LOCKS_REQUIRED(mu);\n};",
          "count_ m class:A access:private\na m class:A access:private\n"
          "b m class:A access:private\ns_ m class:A access:private\n"
          "d m class:A access:private\nmethod_ m class:A access:private\n"
          "pm m class:A access:private\n"
          "Work p class:A access:private signature:()\nA c" },
        // No members: a macro standing alone, a friend named with its
        // namespace.
        { "class F {\n Q_OBJECT;\n friend class internal::Helper;\n int x;\n};",
          "x m class:F access:private\nF c" },
        // No members: mentions of types, friends, using, nested types, and
        // what a function body holds.
        { "struct n {\n struct node;\n friend class X;\n using Base::f;\n"
          " typedef int size_type;\n void g() { int local; }\n};",
          "size_type t struct:n access:public\ng f struct:n access:public signature:()\nn s" },
    };
    expectFields("m.h", cases, 1);
    expectFields("m.hpp", cases + 1, sizeof cases / sizeof cases[0] - 1);
    // Template arguments laid out over lines end no declarator.
    EXPECT_EQ("value m struct:M access:public\nafter m struct:M access:public\nM s",
              fieldsOf("t.hpp", "struct M {\n static const bool value\n  = dispatch\n   <\n"
                                "    A, B\n   >::value;\n int after;\n};"));
    // In C "class" may name a member.
    EXPECT_EQ("class m struct:XGCValues\nx m struct:XGCValues\nXGCValues s",
              fieldsOf("x.h", "struct XGCValues { int class; int x; };"));
    // Without m no member is tagged, and a member's line is no variable.
    EXPECT_EQ("s s", fieldsOf("m.h", "struct s { int a; };", "-m"));
}

TEST(Extended, Access)
{
    static const Case cases[] = {
        { "class A {\n int a;\npublic:\n int b;\nprotected:\n int c;\nprivate:\n int d;\n};\n"
          "struct B { int e; };\nunion U { int f; };",
          "a m class:A access:private\nb m class:A access:public\n"
          "c m class:A access:protected\nd m class:A access:private\nA c\n"
          "e m struct:B access:public\nB s\nf m union:U access:public\nU u" },
        // An anonymous union's members have the access it has in the class.
        { "class C {\nprivate:\n union { int u1; long u2; };\n};",
          "u1 m class:C access:private\nu2 m class:C access:private\nC c" },
    };
    expectFields("a.hpp", cases, sizeof cases / sizeof cases[0]);
    // In a class body "static" makes a static member, not a file-local
    // tag; conversion operators are named by their words; a static
    // assertion declares nothing.
    EXPECT_EQ("f p struct:S access:public signature:()\n"
              "g f struct:S access:public signature:()\n"
              "operator bool f struct:S access:public signature:()\n"
              "operator int p struct:S access:public signature:()\n"
              "operator new[] p struct:S access:public signature:(size_t)\n"
              "h p struct:S access:private signature:()\nS s",
              fieldsOf("o.hpp", "struct S {\n static int f();\n static int g() { return 1; }\n"
                                " static_assert(sizeof(int) == 4, \"x\");\n"
                                " operator bool() const { return true; }\n"
                                " explicit operator int() const;\n"
                                " void *operator new [] (size_t);\nprivate:\n void h();\n};"));
    // Found by fuzzing: what follows "operator" up to the parameters is a
    // name only when a type could be made of it; else it is no tag, which
    // a tag line could not hold ("operator d=5" in a blank-split listing,
    // bytes past ASCII).
    EXPECT_EQ("operator std::string p struct:S access:public signature:()\n"
              "operator const char* p struct:S access:public signature:()\nS s",
              fieldsOf("o.hpp", "struct S {\n operator std::string() const;\n"
                                " operator const char *() const;\n};"));
    EXPECT_EQ("operator e v", fieldsOf("o.hpp", "operator d = 5;\noperator e;\n"));
    // Found by fuzzing: a body after an operator's name has no name to be
    // the scope of what it holds.
    EXPECT_EQ("e t file:\noperator u s file:",
              fieldsOf("x.c", "struct+operator u{typedef int e;"));
    // Nor does a typedef's name that is an operator's name the body before it.
    EXPECT_EQ("c m access:public file:\noperator~ t file:",
              fieldsOf("e.cc", "typedef struct { int c; } operator~;"));
    // A C header has no access, until it shows C++.
    EXPECT_EQ("a m struct:s\ns s", fieldsOf("c.h", "struct s { int a; };"));
    EXPECT_EQ("a m struct:t access:public\nt s",
              fieldsOf("c.h", "template <class T>\nstruct t { int a; };"));
}

TEST(Extended, Signatures)
{
    static const Case cases[] = {
        { "int f(int a, /* b */ char *b,\n      const char *s);",
          "f p signature:(int a, char *b, const char *s)" },
        { "void g(int a, // the first\n       int b)\n{\n}", "g f signature:(int a, int b)" },
        // Literals stand as written; what ends a field is escaped.
        { "void h(const char *s = \"a//b\\t/*\");",
          "h p signature:(const char *s = \"a//b\\\\t/*\")" },
        { "void i(\tint\t\ta );", "i p signature:( int a )" },
        { "int old(a, b)\nint a;\nchar *b;\n{\n}", "old f signature:(a, b)" },
        { "void j(int a,\n#ifdef X\n int b\n#else\n long b\n#endif\n);",
          "j p signature:(int a, int b long b )" },
    };
    expectFields("g.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Extended, QualifiedLines)
{
    resetOptions();
    Option.locate = LOCATE_LINE_NUMBERS;
    applyTagInclusionList("+mq");
    // Without -X too: the line is the first one with the name qualified.
    EXPECT_EQ("x\tq.h\t1\npoint::x\tq.h\t1\npoint\tq.h\t1\n",
              tagsOf("q.h", "struct point { int x; };"));
    Option.extended = 1;
    EXPECT_EQ("f\tq.cc\t2;\"\tf\tline:2\tclass:A\tsignature:()\n"
              "A::f\tq.cc\t2;\"\tf\tline:2\tclass:A\tsignature:()\n",
              tagsOf("q.cc", "\nvoid A::f() { }"));
    // Found by fuzzing: an operator's name before "::" qualifies nothing,
    // so no line is named "operator,::d".
    Option.extended = 0;
    applyTagInclusionList("+pq");
    EXPECT_EQ("d\tq.cc\t1\n", tagsOf("q.cc", "operator,()\xdf::d,"));
    // Found by fuzzing: a qualifier stays with its own declarator, not the
    // next one after a comma, and no line is named "::u".
    EXPECT_EQ("u\tq.cc\t1\nu::u\tq.cc\t1\nu\tq.cc\t1\n",
              tagsOf("q.cc", "union u{u::u,namespace, u{"));
    EXPECT_EQ("x\tq.cc\t1\nA::x\tq.cc\t1\ny\tq.cc\t1\n", tagsOf("q.cc", "int A::x, y;"));
    // Found by fuzzing: each name of a namespace's qualifier is on its own
    // line.
    applyTagInclusionList("+n");
    EXPECT_EQ("n\tq.cc\t1\nv\tq.cc\t2\nn::v\tq.cc\t2\n", tagsOf("q.cc", "namespace n\n::v{"));
    EXPECT_EQ("E\tq.cc\t1\no\tq.cc\t2\nE::o\tq.cc\t2\nd\tq.cc\t3\no::d\tq.cc\t3\n"
              "E::o::d\tq.cc\t3\n",
              tagsOf("q.cc", "namespace E::\no::\nd{"));
    // A chain of more than 16 names qualifies nothing; one of 16 has a
    // line for each tail.
    EXPECT_EQ("x\tq.cc\t1\n",
              tagsOf("q.cc", "int a::b::c::d::e::f::g::h::i::j::k::l::m::n::o::p::x;"));
    std::string tails = "x\tq.cc\t1\n", tail = "x";
    for (char c = 'p'; c >= 'b'; c--) {
        tail = std::string(1, c) + "::" + tail;
        tails += tail + "\tq.cc\t1\n";
    }
    EXPECT_EQ(tails, tagsOf("q.cc", "int b::c::d::e::f::g::h::i::j::k::l::m::n::o::p::x;"));
    // A namespace's qualifier is defined in the namespace around it, even
    // one of the same name: no line named "::ns", and b is in ns::ns.
    applyTagInclusionList("+nq");
    EXPECT_EQ("ns\tq.cc\t1\nns::ns\tq.cc\t1\nb\tq.cc\t1\nns::b\tq.cc\t1\nns::ns::b\tq.cc\t1\n"
              "ns\tq.cc\t1\n",
              tagsOf("q.cc", "namespace ns { namespace ns::b { } }"));
}

// The names of the lines of text's tags, with -X and -i+mq, blank-separated.
static std::string lineNamesOf(const char *file, const char *text, int extended = 1)
{
    resetOptions();
    Option.extended = extended;
    Option.locate = LOCATE_LINE_NUMBERS;
    applyTagInclusionList("+mpq");
    std::string lines = tagsOf(file, text), names;
    for (size_t pos = 0; pos < lines.size(); pos = lines.find('\n', pos) + 1)
        names += (names.empty() ? "" : " ") + lines.substr(pos, lines.find('\t', pos) - pos);
    return names;
}

TEST(Extended, TailsOfQualifiedNames)
{
    static const Case cases[] = {
        // Every tail of the scope, innermost first.
        { "namespace a { namespace b { struct C { int m; }; } }",
          "m C::m b::C::m a::b::C::m C b::C a::b::C" },
        { "namespace a { class C { void f(); }; }\nvoid a::C::f() { }",
          "f C::f a::C::f C a::C f C::f a::C::f" },
        // An unscoped enum's values are named through the scope around the
        // enum too; those of a scoped enum only through the enum.
        { "namespace t { struct R { enum Type { kOk }; enum class S { kA }; }; }",
          "Type R::Type t::R::Type kOk Type::kOk R::Type::kOk t::R::Type::kOk R::kOk "
          "t::R::kOk S R::S t::R::S kA S::kA R::S::kA t::R::S::kA R t::R" },
        { "namespace t { typedef enum { kX } E; }", "kX E::kX t::E::kX t::kX E t::E" },
        { "enum G { kG };", "G kG G::kG" },
        // C keeps the innermost scope alone.
        { "struct p { struct q { int x; } in; enum e { E1 } k; };",
          "x q::x q p::q in p::in e p::e E1 e::E1 k p::k p" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tags, lineNamesOf(strstr(c.text, "namespace") ? "q.hpp" : "q.h", c.text))
            << c.text;
}

TEST(Extended, ConstructorsAreNamedByTheirClass)
{
    static const Case cases[] = {
        // With -X a constructor has its qualified names only, and a
        // destructor is named with its '~': ":tag Table" finds the class
        // from the file of its constructors.
        { "namespace s {\nclass Table {\n Table(int n);\n ~Table();\n void put();\n};\n}\n"
          "s::Table::Table(int n) { }\ns::Table::~Table() { }\n",
          "Table::Table s::Table::Table ~Table Table::~Table s::Table::~Table put Table::put "
          "s::Table::put Table s::Table Table::Table s::Table::Table ~Table Table::~Table "
          "s::Table::~Table" },
        { "struct P { P() { } virtual ~P() = default; };", "P::P ~P P::~P P" },
        // A function named like a namespace is none.
        { "namespace n { void n(); }", "n n::n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tags, lineNamesOf("c.hpp", c.text)) << c.text;
    // Without -X the names stay as they were.
    EXPECT_EQ("P P::P P P::P P", lineNamesOf("c.hpp", "struct P { P() { } ~P(); };", 0));
    // Without q the innermost qualified name is kept.
    resetOptions();
    Option.extended = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    EXPECT_EQ("P::P\tc.hpp\t1;\"\tf\tline:1\tstruct:P\taccess:public\tsignature:()\n"
              "P\tc.hpp\t1;\"\ts\tline:1\n",
              tagsOf("c.hpp", "struct P { P() { } };"));
}

TEST(Extended, FileLocalFollowsTheScope)
{
    // The types of a source file are file-local, and so is all they hold
    // and the definitions of their methods in that file; a method of a
    // class from elsewhere is not.
    static const Case source[] = {
        { "class L {\n public:\n L();\n ~L();\n int get() { return n; }\n void put();\n"
          " static void make();\n struct In { int i; };\n enum E { kA };\n private:\n int n;\n};\n"
          "L::L() { }\nL::~L() { }\nvoid L::put() { }\nvoid H::f() { }\nint v;\n",
          "L::L p class:L access:public file: signature:()\n"
          "~L p class:L access:public file: signature:()\n"
          "L::~L p class:L access:public file: signature:()\n"
          "get f class:L access:public file: signature:()\n"
          "put p class:L access:public file: signature:()\n"
          "make p class:L access:public file: signature:()\n"
          "i m struct:L::In access:public file:\nIn s class:L access:public file:\n"
          "E g class:L access:public file:\nkA e enum:L::E file:\n"
          "n m class:L access:private file:\nL c file:\n"
          "L::L f class:L file: signature:()\n~L f class:L file: signature:()\n"
          "L::~L f class:L file: signature:()\nput f class:L file: signature:()\nf f class:H signature:()\nv v" },
        // An unnamed namespace makes all it holds file-local.
        { "namespace a {\nnamespace {\nint hits;\nvoid count() { }\n}\nint shared;\n}",
          "hits v namespace:a file:\ncount f namespace:a file: signature:()\n"
          "shared v namespace:a\na n file:" },
    };
    expectFields("l.cc", source, sizeof source / sizeof source[0]);
    static const Case header[] = {
        { "namespace {\nclass K { int k; void g() { } };\nint x;\n}\nclass G { void h() { } };",
          "k m class:K access:private file:\ng f class:K access:private file: signature:()\n"
          "K c file:\nx v file:\nh f class:G access:private signature:()\nG c" },
    };
    expectFields("l.h", header, sizeof header / sizeof header[0]);
    // The prefix and the filter of file-local tags go by the same rule.
    resetOptions();
    Option.extended = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    Option.include.prefix = 1;
    applyTagInclusionList("+q");
    const char *text = "class L { int get() { return 0; } };\nint L2::put() { return 1; }";
    EXPECT_EQ("l.cc:get\tl.cc\t1;\"\tf\tline:1\tclass:L\taccess:private\tfile:\tsignature:()\n"
              "l.cc:L::get\tl.cc\t1;\"\tf\tline:1\tclass:L\taccess:private\tfile:\tsignature:()\n"
              "l.cc:L\tl.cc\t1;\"\tc\tline:1\tfile:\n"
              "put\tl.cc\t2;\"\tf\tline:2\tclass:L2\tsignature:()\n"
              "L2::put\tl.cc\t2;\"\tf\tline:2\tclass:L2\tsignature:()\n",
              tagsOf("l.cc", text));
    applyTagInclusionList("-S");
    EXPECT_EQ("put\tl.cc\t2;\"\tf\tline:2\tclass:L2\tsignature:()\n"
              "L2::put\tl.cc\t2;\"\tf\tline:2\tclass:L2\tsignature:()\n",
              tagsOf("l.cc", text));
}

TEST(Extended, EnumBodiesWithoutEnd)
{
    // One statement that opens more enum bodies than bodies may nest.
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "enum e" + std::to_string(i) + " { v" + std::to_string(i) + " } ";
    text += ";\nint after;";
    std::string tags = fieldsOf("h.h", text);
    EXPECT_NE(std::string::npos, tags.find("v2999 e enum:e2999")) << tags.substr(0, 200);
    EXPECT_NE(std::string::npos, tags.find("after v")) << tags.substr(tags.size() - 200);
}
