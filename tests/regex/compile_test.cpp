// The compile driver: length limits, records placed one after another in the arena, the room
// check, the literal area, and random expressions compiled under the sanitizers.
#include "regex/compile.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "equiv/word_table.h"
#include "regex/compile_layout.h"
#include "regex/emit.h"
#include "support/record_dump.h"

namespace sjgrep {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class Compile : public testing::Test {
  protected:
    Compile() { build_word_table(engine.word_table); }

    int error_of(const std::string& text, compile_options options = {}) {
        arena_release(engine, nullptr);
        compiled_expr r = compile_expr(engine, text.c_str(), options);
        return r ? 0 : engine.re_error;
    }
    std::uint8_t* work_start() { return engine.arena.arena_end - work_layout::size; }

    regex_engine engine;
};

TEST_F(Compile, LengthLimits) {
    struct length_case {
        std::string text;
        bool word_mode;
        int error;
    } cases[] = {
        {repeat("a", 247), false, 0},
        {repeat("a", 248), false, RE_TOO_LONG},                    // wrapped length 250
        {repeat(".*", 1) + repeat("a", 245), false, RE_TOO_LONG},  // the inserted ^ costs one byte
        // 246 bytes pass the length check; ^, two `.` states and a 243-byte run do not fit
        // in the 250 bytes of state code.
        {repeat(".*", 1) + repeat("a", 244), false, RE_NO_ROOM},
        {repeat("a", 242), true, 0},
        // Passes the length check, but the word states around its run need 251 code bytes.
        {repeat("a", 243), true, RE_NO_ROOM},
        {repeat("a", 244), true, RE_TOO_LONG},
        // The text itself is limited before its escapes shorten it.
        {repeat("\\n", 125) + repeat("x", 1), false, RE_TOO_LONG},
        {repeat("\\n", 125), false, RE_NO_ROOM},
    };
    for (const length_case& c : cases) {
        EXPECT_EQ(error_of(c.text, {c.word_mode}), c.error)
            << c.text.size() << " bytes, word_mode " << c.word_mode;
    }
}

TEST_F(Compile, FrontEndErrorsEndTheCompile) {
    EXPECT_EQ(error_of("(a"), RE_SYNTAX);
    EXPECT_EQ(error_of("a\\"), RE_TRAILING_ESC);
    EXPECT_EQ(error_of("()*"), RE_SYNTAX);
    EXPECT_EQ(error_of("a|b|c|d|e|f|g|h"), RE_LIMIT);
    EXPECT_EQ(error_of("((((((a|b))))))"), 0);
    EXPECT_EQ(error_of("(((((((a|b)))))))"), RE_LIMIT);
}

TEST_F(Compile, RecordsLieOneAfterAnother) {
    compiled_expr first = compile_expr(engine, "a[bc]d");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.base(), engine.arena.block);
    std::string first_dump = test::dump_record(first);
    std::uint8_t* end_of_first = engine.arena.arena_free;

    compiled_expr second = compile_expr(engine, "x*y");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.base(), end_of_first);
    EXPECT_EQ(engine.arena.arena_users, 2);
    EXPECT_EQ(test::dump_record(first), first_dump);
    // The targets of a later record are offsets within it.
    EXPECT_EQ(test::dump_record(second),
              "@0 table\n"
              "  p0 lit {'x'} -> @3\n"
              "  p1 lit {'y'} -> accept\n"
              "@3 table\n"
              "  p0 lit {'x'} -> @3\n"
              "  p1 lit {'y'} -> accept\n"
              "literals 1: \"y\"\n");
}

TEST_F(Compile, NeedsRoomForTheGraphAreaAndTheWorkArea) {
    ASSERT_TRUE(compile_expr(engine, "abc"));
    std::uint8_t* end = engine.arena.arena_end;

    engine.arena.arena_free = end - compile_room + 1;
    EXPECT_FALSE(compile_expr(engine, "abc"));
    EXPECT_EQ(engine.re_error, RE_NO_ROOM);
    EXPECT_EQ(engine.arena.arena_free, end - compile_room + 1);
    EXPECT_EQ(engine.arena.arena_users, 2);  // a failed compile keeps its entry

    engine.arena.arena_free = end - compile_room;
    EXPECT_TRUE(compile_expr(engine, "abc"));
    EXPECT_EQ(engine.re_error, 0);
}

TEST_F(Compile, LiteralAreaHoldsTheRequiredLiterals) {
    compiled_expr r = compile_expr(engine, (repeat("hello", 1) + repeat("[a]x", 20)).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r.literals_found(), 1);
    EXPECT_STREQ(r.literal_area(), "hello");
    EXPECT_GT(engine.arena.arena_free, r.base() + record_layout::tables + 20 * 280);

    r = compile_expr(engine, "abc|de.f");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.literals_found(), 2);
    EXPECT_EQ(std::string(r.literal_area(), 7), std::string("abc\0de\0", 7));

    r = compile_expr(engine, "abc|.");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.literals_found(), 0);
}

// ---- random expressions ---------------------------------------------------------------

class random_expression {
  public:
    explicit random_expression(unsigned seed) : rng_(seed) {}

    // Bytes drawn mostly from the syntax, sometimes any non-zero byte.
    std::string bytes() {
        static const std::string pool = "()|*+?.^$[]-\\<>wntb0127ab\x82\xa0\x81";
        std::string out(pick(262), ' ');
        for (char& c : out) {
            c = pick(4) == 0 ? static_cast<char>(1 + pick(255)) : pool[pick(pool.size())];
        }
        return out;
    }

    // A well-formed expression of nested groups, alternatives, classes and operators.
    std::string expression() {
        std::string out;
        append_expression(out, 0);
        return out;
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    void append_expression(std::string& out, int depth) {
        int alternatives = 1 + static_cast<int>(pick(depth == 0 ? 3 : 4));
        for (int a = 0; a < alternatives; ++a) {
            if (a > 0) out += '|';
            int atoms = static_cast<int>(pick(5));
            for (int i = 0; i < atoms; ++i)
                append_atom(out, depth);
        }
    }

    void append_atom(std::string& out, int depth) {
        static const char* const simple[] = {"a",        "b",        "x",   ".",   "^",
                                             "$",        "\\<",      "\\>", "\\w", "\\t",
                                             "\x82\xa0", "\x88\x9f", "\xb1"};
        static const char* const classes[] = {
            "[a-c]",        "[^a]", "[\\w_]", "[\x82\xa0-\x82\xf1]",
            "[^\x82\xa0x]", "[]",   "[z-a]",  "[a\x81\x40]"};
        static const char* const operators[] = {"", "", "*", "+", "?"};
        switch (pick(depth < 4 ? 4 : 3)) {
            case 0:
            case 1:
                out += simple[pick(std::size(simple))];
                break;
            case 2:
                out += classes[pick(std::size(classes))];
                break;
            default:
                out += '(';
                append_expression(out, depth + 1);
                out += ')';
                break;
        }
        out += operators[pick(std::size(operators))];
    }

    std::mt19937 rng_;
};

// Each text compiles into a record behind a sentinel record: a result is a well-formed record
// whose tables end below the work area, or a negative code with arena_free left alone; the
// sentinel never changes, and the sanitizer sees every byte written beyond the block.
void compile_behind_sentinel(regex_engine& engine, const std::string& text,
                             compile_options options) {
    arena_release(engine, nullptr);
    compiled_expr sentinel = compile_expr(engine, "a[bc]d|x*\x82\xa0");
    ASSERT_TRUE(sentinel);
    const std::string sentinel_dump = test::dump_record(sentinel);
    std::uint8_t* before = engine.arena.arena_free;

    compiled_expr r = compile_expr(engine, text.c_str(), options);
    if (r) {
        EXPECT_EQ(engine.re_error, 0);
        EXPECT_EQ(r.base(), before);
        EXPECT_TRUE(r.kind() == KIND_TABLE_STATE || r.kind() == KIND_LITERAL_RUN);
        EXPECT_GE(engine.arena.arena_free, r.base() + record_layout::tables);
        EXPECT_LE(engine.arena.arena_free, engine.arena.arena_end - work_layout::size);
        optimise_first_state(test::writer_of(engine, r));
        EXPECT_EQ(test::dump_record(r).find("!target"), std::string::npos);
    } else {
        EXPECT_LT(engine.re_error, 0);
        EXPECT_EQ(engine.arena.arena_free, before);
    }
    EXPECT_EQ(test::dump_record(sentinel), sentinel_dump) << testing::PrintToString(text);
}

TEST(CompileFuzz, RandomBytes) {
    regex_engine engine;
    build_word_table(engine.word_table);
    random_expression gen(1);
    for (int i = 0; i < 3000; ++i) {
        compile_behind_sentinel(engine, gen.bytes(), {i % 3 == 0});
        if (testing::Test::HasFailure()) return;
    }
}

TEST(CompileFuzz, RandomWellFormedExpressions) {
    regex_engine engine;
    build_word_table(engine.word_table);
    random_expression gen(2);
    std::set<int> codes;
    for (int i = 0; i < 4000; ++i) {
        std::string text = gen.expression();
        // Every other text is a row of groups near the length limit, where the state lists,
        // the state code and the tables run out of room.
        while (i % 2 == 1 && text.size() < 200)
            text.append("(").append(gen.expression()).append(")");
        compile_behind_sentinel(engine, text, {i % 3 == 0});
        if (testing::Test::HasFailure()) return;
        codes.insert(engine.re_error);
    }
    // The texts must reach the emitter and its limits, not only the syntax checks.
    EXPECT_TRUE(codes.count(0) && codes.count(RE_NO_ROOM));
}

}  // namespace
}  // namespace sjgrep
