// src/parse/cxx_test.cpp: C++ declarations and annotated C: what the
// analysis makes of namespaces, templates, qualifiers after a parameter
// list, member initializers, operators and annotation macros.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "options/options.h"
#include "output/output.h"
#include "tagfile/tagfile.h"
#include "support.h"

struct Case {
    const char *text, *tags;
};

static void expectTags(const char *file, const Case *cases, size_t count)
{
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(cases[i].tags, summary(file, cases[i].text)) << cases[i].text;
}

TEST(Cxx, NamespaceBodiesAreReadLikeTheFileLevel)
{
    static const Case cases[] = {
        { "namespace leveldb {\nint counter = 0;\nclass Table { };\n}\nint after;",
          "g:Table v:counter v:after" },
        { "namespace {\nint anon;\n}", "v:anon" },
        { "namespace a::b {\nint nested;\n}", "v:nested" },
        { "inline namespace v1 {\nint inv;\n}", "v:inv" },
        { "namespace std _GLIBCXX_VISIBILITY(default)\n{\nint v;\n}", "v:v" },
        // Aliases, directives and using-declarations declare nothing.
        { "namespace x = y;\nusing namespace std;\nusing leveldb::Status;\nint after;",
          "v:after" },
        // Members of a class inside a namespace are still no variables.
        { "namespace n {\nstruct s { int m; };\n}", "g:s" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, WordsAfterAParameterListEndTheDeclarator)
{
    static const Case cases[] = {
        { "class T {\n int size() const { return n; }\n virtual void Put(int k) = 0;\n};",
          "f:size g:T p:Put" },
        { "int Table::Size() const {\n return 1;\n}", "f:Size" },
        { "void f() noexcept(true) { }\nvoid g() throw() { }\nvoid h() && { }\n"
          "auto i(int x) -> decltype(x) { return x; }\nvoid j() override final { }\n"
          "void k() const volatile & noexcept { }",
          "f:f f:g f:h f:i f:j f:k" },
        { "struct St {\n St() = default;\n St(const St &) = delete;\n};", "g:St p:St p:St" },
        { "int g(void) const;\nint h(void) { }", "f:h p:g" },
        { "struct Guard {\n NO_COPY(Guard)\n explicit Guard(Mutex& m) : m_(m) {\n }\n};",
          "f:Guard g:Guard" },
        // A function type is a type.
        { "typedef void model_eh(void *ctx);", "t:model_eh" },
        // Unnamed parameters after a name are a parameter list too, and so
        // are packs and default arguments.
        { "template <class _FIter, class _Tp>\n_FIter\nlower_bound(_FIter, _FIter, const _Tp&);",
          "p:lower_bound" },
        { "struct M {\n explicit M(Ts... params) { }\n};\n"
          "vector(It, It, Al = Al())\n -> vector<T, Al>;",
          "f:M g:M p:vector" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, OldStyleDefinitionsStillWork)
{
    static const Case cases[] = {
        { "char *copy(dst, src) char *dst, *src; { return dst; }", "f:copy" },
        { "int f(a, b) int a; char *b; { }", "f:f" },
        { "int\nmain(argc, argv)\nint argc;\nchar **argv;\n{\n}\nint after;", "f:main v:after" },
        { "int fcl(fp) FILE *fp; { }", "f:fcl" },
        { "int fpp(g) int (*g)(); register n; { }", "f:fpp" },
        { "decode(ir,class,subop) unsigned ir, class, subop; { }", "f:decode" },
    };
    expectTags("x.c", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, AnnotationsAreNoTagsAndSwallowNothing)
{
    static const Case cases[] = {
        { "static char buf[64] __attribute__((aligned(8)));\nint after(void) { return 0; }",
          "f:after v:buf*" },
        { "DEPRECATED(\"use g\") int dep(int);\nint dep2(void) { }", "f:dep2 p:dep" },
        { "EXPORT_API int api(void);", "p:api" },
        { "struct rq *lock(struct rq *p) __acquires(p->lock) {\n return p;\n}", "f:lock" },
        { "static void w(struct pool *pool)\n__releases(&pool->lock)\n"
          "__acquires(&pool->lock)\n{\n}",
          "f:w*" },
        { "struct pk { int a; } __packed;\nstruct pk2 { int a; } __aligned(8);\n"
          "enum e { A } __packed;",
          "e:A g:pk g:pk2 g:e" },
        { "extern int gl (int __x) __THROW __nonnull ((1));\n"
          "extern void *gm (size_t n) __THROW __wur __attribute_malloc__;\n"
          "extern int aliased(int) __asm__(\"real\") __THROW;",
          "p:gl p:gm p:aliased" },
        { "static u8 sbuf[8] __aligned(8);\nstatic struct foo *bar __read_mostly;\n"
          "int x __initconst __maybe_unused = 1;\nint y __section(\".data\") = 0;",
          "v:sbuf* v:bar* v:x v:y" },
        { "static int __printf(2, 3) pf(const char *fmt, ...) { }", "f:pf*" },
        { "typedef struct { int a; } __siginfo_t;\ntypedef __u32 __bitwise __le32;",
          "t:__siginfo_t t:__le32" },
        // After a type of the implementation's namespace such a word is
        // the name.
        { "static const _Lock_policy __default_lock_policy = _S_atomic;\n"
          "constexpr bool __is_contiguous = false;",
          "v:__default_lock_policy* v:__is_contiguous" },
        { "[[nodiscard]] int nd();\nalignas(16) char al[16];", "p:nd v:al" },
        // A calling convention in a parenthesised declarator.
        { "typedef void (APIENTRYP PFNGLDRAWPROC) (int mode);\n"
          "typedef int (WINAPI *PFNOTHER)(void);\nvoid (GLAPIENTRY * glfp)(int);",
          "t:PFNGLDRAWPROC t:PFNOTHER v:glfp" },
        { "SEC(\"xdp\") int prog(struct xdp_md *ctx) { return 0; }", "f:prog" },
        { "struct ap { int a; } _GLIBCXX11_DEPRECATED;", "g:ap" },
        // An operator as a macro's argument is no function pointer.
        { "_DEFINE_ARRAY_FUNCTION(*, __multiplies)\nint after;", "v:after" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, AnnotatedDeclaratorsAreTaggedByTheirOwnNames)
{
    static const Case cases[] = {
        { "int file_count GUARDED_BY(mu) = 0;", "v:file_count" },
        { "int a GUARDED_BY(mu), b;\nMutex m ACQUIRED_AFTER(a, b);", "v:a v:b v:m" },
        { "static int *p PT_GUARDED_BY(mu) ACQUIRED_AFTER(x);", "v:p*" },
        { "std::vector<int> v ABSL_GUARDED_BY(mu_.lock);\nint w GUARDED_BY(&mu){3};\n"
          "int x GUARDED_BY(mu), y GUARDED_BY(mu);",
          "v:v v:x v:y" },  // a braced initializer at file level is no tag, as without
        // Out of its class a static member is defined by its qualified
        // name after a type; the one capital of "D" is no macro's name.
        { "int Table::count GUARDED_BY(mu) = 0;\nint D::s GUARDED_BY(mu);\n"
          "std::string A::B::name GUARDED_BY(mu) = \"\";\nMutex Pool::m ACQUIRED_AFTER(a);",
          "v:count v:s v:name v:m" },
        // Functions keep their trailing annotations; macros that make the
        // name or the declaration stay macros.
        { "void Work() EXCLUSIVE_LOCKS_REQUIRED(mu) { }\nvoid Wait() REQUIRES(mu);",
          "f:Work p:Wait" },
        { "typedef R CAT(P, n);\nstatic __initdata LIST_HEAD(dirs);\n"
          "EXTERN u8 INIT_GLOBAL(gbl_mode, FALSE);\nconst data::size_t MAX_SIZE(true);\n"
          "U_CDECL_END U_NAMESPACE_BEGIN U_DEFINE_PTR(Local, UText, close);",
          "p:INIT_GLOBAL p:MAX_SIZE p:U_DEFINE_PTR t:CAT" },
        // Assembler in a header is one long statement.
        { "\tpushq %rax\n\tpushq %rbx\n\tpushq %rcx\n\tpushq %rdx\n\tpushq %rsi\n"
          "\tpushq %rdi\n\tmovq PER_CPU_VAR(x), %rdx\n;\n\tldil L%(OFFSET), %r1\n",
          "p:PER_CPU_VAR p:L v:rdx" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, PointersToMembersAreTaggedByTheirDeclarators)
{
    static const Case cases[] = {
        { "void (DBImpl::*method_)(int);\nint Foo::*pm;\nint (ns::Foo::*get)() const;",
          "v:method_ v:pm v:get" },
        { "typedef void (exception_ptr::*__safe_bool)();", "t:__safe_bool" },
        // A qualified type in a parameter list is no pointer to a member.
        { "int f(std::string s);\nint (g)(std::string s);", "p:f p:g" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, AMacroCallWithoutSemicolonEndsItsStatement)
{
    static const Case cases[] = {
        { "DEFINE_LOCK(a, 4)\nint f(int x) { return x; }", "f:f" },
        { "DEFINE_ONE(a)\nint f1(int x) { return x; }", "f:f1" },
        { "DEFINE_TWO(a)\nstatic int f3(int x) { return x; }", "f:f3*" },
        { "DEFINE_PER_CPU(int, x)\nfoo_t bar(int y) { }", "f:bar" },
        { "struct s { COMPAT_BEGIN(2) int m; int get(void) { return 1; } };", "f:get g:s*" },
        // A macro call of names or values that stands for a function head
        // writes no name of the function here: no tag, but the body goes.
        { "SYSCALL_DEFINE1(exit, int, code)\n{\n}\nint after;", "v:after" },
        { "TEST(Suite, Name) {\n}\nTEST_F(Fixture, Name) {\n}\nint after;", "v:after" },
        // A macro call that makes the return type.
        { "RESULT_TYPE(Handler, void (int))\nasync_send(const Buffers& b)\n{\n}", "f:async_send" },
    };
    expectTags("x.c", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, ConstructorsTemplatesAndClassHeads)
{
    static const Case cases[] = {
        { "Table::Table(int n) : n_(n), m_{2} {\n}\nint after;", "f:Table v:after" },
        { "struct B { B(int x) : Base<T>{x}, y(1) { } };", "f:B g:B" },
        { "template <class T> class Box {\n T v;\n};", "g:Box" },
        { "template <typename T> T maxOf(T a, T b) {\n return a;\n}", "f:maxOf" },
        { "template <class T> struct IsPtr<T*> { };\ntemplate <> struct IsPtr<char*> { };",
          "g:IsPtr g:IsPtr" },
        { "template <class T, int N = (3 > 2), class U = Map<K, Vec<V>>> class Big { };",
          "g:Big" },
        { "template <class T> T Box<T>::get() const {\n}", "f:get" },
        { "enum class E : uint8_t { A, B };\nenum struct F { C };\nenum G : int { H };",
          "e:A e:B e:C e:H g:E g:F g:G" },
        { "enum E : int;", "" },
        { "struct A : B { int x; };", "g:A" },
        { "class A final : public B<T> { };", "g:A" },
        { "class Outer::Inner : public Base { };", "g:Inner" },
        { "class EXPORT_MACRO(x) Widget { };", "g:Widget" },
        { "using Name = std::vector<int>;\ntemplate <class T> using Vec = std::map<K, T>;",
          "t:Name t:Vec" },
        { "template <class C, class T>\nT\nbasic_string <C, T>::\nfind(C c) const\n{\n}",
          "f:find" },
        { "struct St { typedef IMPDEF(algorithms<traits>) node_algorithms; };",
          "g:St t:node_algorithms" },
        { "struct St { using value_type = int; };", "g:St t:value_type" },
        // Commas in template arguments end no declarator; shifts are no
        // template arguments.
        { "constexpr bool is_v = trait<T, U>::value;\nint a = 1 << 2, b;", "v:is_v v:a v:b" },
        { "enum fl { OTHER = 1<<FLAG_OTHER, NEXT };", "e:OTHER e:NEXT g:fl" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, OperatorsAndDestructors)
{
    static const Case cases[] = {
        // Operators are tagged with their symbol; those named by a word
        // (conversions, new, delete) are not: the name would hold a blank.
        { "bool Table::operator==(const Table &o) const { return true; }", "f:operator==" },
        { "struct St {\n St &operator=(const St &);\n int operator()(int) const { return 0; }\n"
          " int &operator[](int i);\n explicit operator bool() const { return true; }\n"
          " void *operator new(size_t);\n};",
          "f:operator() g:St p:operator= p:operator[]" },
        { "struct St { using Base::operator=; };", "g:St" },
        // A destructor is found under its class's name.
        { "Table::~Table() { }", "f:Table" },
    };
    expectTags("x.h", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, CWordsThatAreCxxKeywordsStayNames)
{
    static const Case cases[] = {
        { "static const char *template = \"tap\";", "v:template*" },
        { "int final;", "v:final" },
        { "static struct class *class_get(struct class *cls) { return cls; }", "f:class_get*" },
    };
    expectTags("x.c", cases, sizeof cases / sizeof cases[0]);
}

TEST(Cxx, GuardTakesAnOperatorTagForATagLine)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/tags", "operator==\tx.cpp\t/^bool operator==(A, A);$/\n");
    EXPECT_EQ(0, isSourceFile((dir + "/tags").c_str()));
    writeFile(dir + "/tags", "x.cpp:operator()\tx.cpp\t12\n");
    EXPECT_EQ(0, isSourceFile((dir + "/tags").c_str()));
    // An operator named by a word, as the analysis names it where it knows
    // the scopes, is one too; "operator" before anything else is not.
    writeFile(dir + "/tags", "operator new\tx.cpp\t12\n");
    EXPECT_EQ(0, isSourceFile((dir + "/tags").c_str()));
    writeFile(dir + "/tags", "operator#\tx.cpp\t12\n");
    EXPECT_EQ(1, isSourceFile((dir + "/tags").c_str()));
}
