// Automaton emission and the first-state rewrite, shown as record dumps of whole compiles.
#include "regex/emit.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sjis.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/compile_layout.h"
#include "support/record_dump.h"

namespace sjgrep {
namespace {

class Emit : public testing::Test {
  protected:
    Emit() { build_word_table(engine.word_table); }

    // Compiles `text` for searching into a fresh arena, as the driver does; null when the
    // compile fails (re_error then holds the code).
    compiled_expr compile(const std::string& text, compile_options options = {}) {
        arena_release(engine, nullptr);
        return compile_for_search(engine, text, options);
    }
    std::string dump(const std::string& text) {
        compiled_expr record = compile(text);
        return record ? test::dump_record(record) : std::to_string(engine.re_error);
    }
    // The 256 entries of the state table of the state at code offset `state`.
    const std::uint8_t* table(compiled_expr record, std::size_t state) {
        return record.state_table(state).entries();
    }
    std::string bits(compiled_expr record, std::size_t state, std::size_t position) {
        bool member[256];
        for (int v = 0; v < 256; ++v)
            member[v] = (table(record, state)[v] >> position) & 1;
        return test::byte_set_text(member);
    }

    regex_engine engine;
};

TEST_F(Emit, PlainLiteralIsOneRunAndTheRecordEndsBeforeAnyTable) {
    compiled_expr r = compile("abc");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.kind(), KIND_LITERAL_RUN);
    EXPECT_EQ(test::dump_record(r), "@0 run \"abc\" -> accept\nliterals 1: \"abc\"\n");
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(r.target(k), 0) << k;
    EXPECT_EQ(engine.arena.arena_free, r.base() + record_layout::tables);
}

TEST_F(Emit, StatesStandInTheOrderTheyAreFirstNamed) {
    EXPECT_EQ(dump("a[bc]d"),
              "@0 run \"a\" -> @3\n"
              "@3 table\n"
              "  p0 class {'b' 'c'} db[] -> @6\n"
              "@6 run \"d\" -> accept\n"
              "literals 1: \"d\"\n");
    // One state per list however many entries name it.
    EXPECT_EQ(dump("(x(a|b)c)*d"),
              "@0 table\n"
              "  p0 lit {0x00 'd'} -> accept\n"
              "  p1 lit {'x'} -> @3\n"
              "@3 table\n"
              "  p0 lit {'a'} -> @6\n"
              "  p1 lit {'b'} -> @9\n"
              "@6 run \"c\" -> @12\n"
              "@9 run \"c\" -> @12\n"
              "@12 table\n"
              "  p0 lit {'d'} -> accept\n"
              "  p1 lit {'x'} -> @3\n"
              "literals 1: \"d\"\n");
}

TEST_F(Emit, OnePlainClassFirstBecomesASkipTable) {
    compiled_expr r = compile("[0-9]+");
    ASSERT_TRUE(r);
    EXPECT_EQ(test::dump_record(r),
              "@0 class-scan stop{0x00 '0'-'9'}\n"
              "  p0 class db[] -> @3\n"
              "@3 table\n"
              "  p0 class {'0'-'9'} db[] -> @3\n"
              "  p1 accept {0x00-0xff} -> accept\n"
              "literals 0:\n");
    const std::uint8_t* skip = table(r, 0);
    for (int v = 1; v < 256; ++v) {
        int expected = (v >= '0' && v <= '9')                       ? 0
                       : is_lead_byte(static_cast<std::uint8_t>(v)) ? 2
                                                                    : 1;
        EXPECT_EQ(skip[v], expected) << v;
    }
    optimise_first_state(test::writer_of(engine, r));  // a second rewrite changes nothing
    EXPECT_EQ(skip[0], 0);
    EXPECT_EQ(r.kind(), KIND_CLASS_SCAN);
}

TEST_F(Emit, FirstStatesThatKeepTheirTable) {
    // A `^` first has no table bits; the rewrite adds only the end sentinel at byte 0.
    EXPECT_EQ(dump("^ab"),
              "@0 table\n  p0 ^ {0x00} -> @3\n@3 run \"ab\" -> accept\nliterals 1: \"ab\"\n");
    // No byte takes a position of that first state: the record says so for the scan.
    EXPECT_TRUE(compile("^ab").first_state_takes_no_byte());
    // A class beside a `^`, a negated class, a class with a double-byte range.
    for (const char* text : {"[ab]|^c", "[^ab]", "[\x82\xa0-\x82\xf1]"}) {
        compiled_expr r = compile(text);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(r.kind(), KIND_TABLE_STATE) << text;
        EXPECT_EQ(table(r, 0)[0], 1) << text;
        EXPECT_FALSE(r.first_state_takes_no_byte()) << text;
    }
    // Double-byte characters alone are compared one by one by the scan.
    compiled_expr r = compile("[\x82\xa0\x81\x40]");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.kind(), KIND_CLASS_SCAN);
}

TEST_F(Emit, AStateHoldsAtMostEightPositions) {
    compiled_expr r = compile("(a|b|c|d|e|f|g)|h");
    ASSERT_TRUE(r);
    // The group's letters come after h, which the outer group lists first.
    EXPECT_EQ(bits(r, 0, 0), "{0x00 'h'}");
    EXPECT_EQ(bits(r, 0, 7), "{'g'}");
    EXPECT_FALSE(compile("(a|b|c|d|e|f|g)|h|i"));
    EXPECT_EQ(engine.re_error, RE_LIMIT);
}

TEST_F(Emit, MalformedRangesFail) {
    for (const char* text : {"[-a]", "[a-]", "[a-\x82\xa0]", "[\x82\xa0-a]", "[a-b-c]", "[^-a]"}) {
        EXPECT_FALSE(compile(text)) << text;
        EXPECT_EQ(engine.re_error, RE_BAD_RANGE) << text;
    }
    // A range whose start lies above its end is empty, not an error.
    compiled_expr r = compile("x[z-a]");
    ASSERT_TRUE(r);
    EXPECT_EQ(bits(r, 3, 0), "{}");
}

TEST_F(Emit, ClassAndPositionBits) {
    struct bits_case {
        const char* text;
        std::size_t state;  // the position lies at index 0 of the state at this offset
        const char* bits;
    } cases[] = {
        {"x[!-#\\w]", 3, "{'!'-'#' '0'-'9' 'A'-'Z' '_' 'a'-'z'}"},
        // A negated class keeps LF and never has CR.
        {"x[^a-y\\r]", 3, "{0x00-0x0c 0x0e-'`' 'z'-0xff}"},
        {"x[^\\n]", 3, "{0x00-0x09 0x0b 0x0c 0x0e-0xff}"},
        {"x.", 3, "{0x00-0x09 0x0b 0x0c 0x0e-0xff}"},
        // No bits at the non-lead bytes between the two lead-byte blocks.
        {"x[\x88\x9f-\xe9\x9f]", 3, "{0x88-0x9f 0xe0-0xe9}"},
        {"x$", 3, "{0x00-0xff}"},
        {"$", 0, "{0x00 0x0d}"},
        {"x^", 3, "{0x00-0xff}"},
        {"x\\>", 3, "{0x00-'/' ':'-'@' '['-'^' '`' '{'-0xff}"},
        {"x\\<", 3, "{'0'-'9' 'A'-'Z' '_' 'a'-'z'}"},
    };
    for (const bits_case& c : cases) {
        compiled_expr r = compile(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(bits(r, c.state, 0), c.bits) << c.text;
    }
}

TEST_F(Emit, DotFollowsTheSwitches) {
    engine.dot_excludes_crlf = false;
    compiled_expr r = compile("x.");
    ASSERT_TRUE(r);
    EXPECT_EQ(bits(r, 3, 0), "{0x00-0xff}");
    engine.dot_excludes_crlf = true;
    r = compile("x.", {true});
    ASSERT_TRUE(r);
    EXPECT_EQ(test::dump_record(r),
              "@0 table\n"
              "  p0 \\< {0x00 '0'-'9' 'A'-'Z' '_' 'a'-'z'} -> @3\n"
              "@3 run \"x\" -> @6\n"
              "@6 table\n"
              "  p0 . {'0'-'9' 'A'-'Z' '_' 'a'-'z'} -> @9\n"
              "@9 table\n"
              "  p0 \\> {0x00-'/' ':'-'@' '['-'^' '`' '{'-0xff} -> accept\n"
              "literals 1: \"x\"\n");
}

TEST_F(Emit, DoubleByteItemsGoIntoTheClassList) {
    EXPECT_EQ(
        dump("x[^a\x82\xa0\x88\x9f-\xe9\x9f]"),
        "@0 run \"x\" -> @3\n"
        "@3 table\n"
        "  p0 class {0x00-0x0c 0x0e-'`' 'b'-0xff} db[~\\x82\\xa0 \\x88\\x9f-\\xe9\\x9f] -> accept\n"
        "literals 1: \"x\"\n");
    EXPECT_EQ(dump("\x82\xa0"
                   "b"),
              "@0 run \"\\x82\\xa0b\" -> accept\nliterals 1: \"\\x82\\xa0b\"\n");
}

// A 0 byte of an expression is a class of that byte alone; a first state keeps the positions
// that take it apart from its table, whose entry there is the scans' end sentinel.
TEST_F(Emit, TheZeroByteIsAClassAndTheFirstStateKeepsItsSet) {
    EXPECT_EQ(dump("a\\0b"),
              "@0 run \"a\" -> @3\n"
              "@3 table\n"
              "  p0 class {0x00} db[] -> @6\n"
              "@6 run \"b\" -> accept\n"
              "literals 1: \"b\"\n");
    const struct {
        std::string text;
        std::uint8_t kind;
        std::uint8_t nul_positions;
    } rows[] = {
        {"[^ab]", KIND_TABLE_STATE, 1}, {std::string("[\0a]", 4), KIND_CLASS_SCAN, 1},
        {"[0-9]+", KIND_CLASS_SCAN, 0}, {"a|[^a]", KIND_TABLE_STATE, 2},
        {"a\\0", KIND_LITERAL_RUN, 0},
    };
    for (const auto& row : rows) {
        compiled_expr r = compile(row.text);
        ASSERT_TRUE(r) << row.text;
        EXPECT_EQ(r.kind(), row.kind) << row.text;
        EXPECT_EQ(r.first_state_nul(), row.nul_positions) << row.text;
        if (r.kind() == KIND_LITERAL_RUN) continue;
        // The sentinel: position 0 alone in a table, a stop in a skip table.
        EXPECT_EQ(table(r, 0)[0], r.kind() == KIND_TABLE_STATE ? 1 : 0) << row.text;
    }
}

TEST_F(Emit, ControlLiteralsAreTablePositions) {
    EXPECT_EQ(dump("a\\tb"),
              "@0 run \"a\" -> @3\n"
              "@3 table\n"
              "  p0 lit {0x09} -> @6\n"
              "@6 run \"b\" -> accept\n"
              "literals 1: \"a\\x09b\"\n");
}

TEST_F(Emit, TablesMustEndBelowTheWorkArea) {
    // Each one-character class is a table state of 280 bytes and a 1-byte db_items list; in an
    // arena of 20000 bytes 53 of them end below the work area and 54 do not.
    engine.arena.arena_size = 20000;
    std::string classes;
    for (int i = 0; i < 53; ++i)
        classes += "[a]";
    compiled_expr r = compile(classes);
    ASSERT_TRUE(r);
    EXPECT_EQ(engine.arena.arena_free, r.base() + record_layout::tables + 53 * 281);
    EXPECT_FALSE(compile(classes + "[a]"));
    EXPECT_EQ(engine.re_error, RE_NO_ROOM);
}

}  // namespace
}  // namespace sjgrep
