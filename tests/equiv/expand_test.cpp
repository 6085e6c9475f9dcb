// The expansion for -i and -z: the normalised lookup keys, the rewriting of an expression
// through the case and fuzzy tables (escapes and classes kept whole, errors, the room it may
// use) and expand_and_compile's use of the arena (the parked text, its entry given back).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "equiv/equiv.h"
#include "regex/compile.h"
#include "regex/compile_layout.h"
#include "regex/engine.h"
#include "regex/match.h"
#include "sjis_text.h"

namespace sjgrep {
namespace {

using test::sjis;

const auto* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.c_str());
}

struct rewrite_result {
    bool ok = false;
    std::string text;  // without its NUL
    int error = 0;
};

// Rewrites `source` into a buffer of `room` bytes followed by guard bytes that must survive.
rewrite_result rewrite(const std::string& source, const char* table, std::size_t room = 512) {
    regex_engine engine;
    constexpr std::uint8_t guard = 0xEE;
    std::vector<std::uint8_t> buffer(room + 16, guard);
    std::uint8_t* after = rewrite_expression(engine, buffer.data(), buffer.data() + room,
                                             bytes(source), bytes(source) + source.size(), table);
    for (std::size_t i = room; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], guard) << "past end";
    rewrite_result result;
    result.error = engine.re_error;
    if (after == nullptr) return result;
    EXPECT_EQ(after[-1], 0);
    result.ok = true;
    result.text.assign(reinterpret_cast<const char*>(buffer.data()),
                       static_cast<std::size_t>(after - buffer.data()) - 1);
    return result;
}

// Where the record finds a match in `line`: the start and length, or -1 and 0 for none.
std::pair<int, int> match_in(regex_engine& engine, compiled_expr record, const std::string& line) {
    const std::string text = "\n" + line;  // the byte before the line is no word character
    const std::uint8_t* start = bytes(text) + 1;
    const std::uint8_t* found = nullptr;
    std::size_t length = 0;
    if (re_match(engine, record, start, start, start + line.size(), &found, &length) != 1)
        return {-1, 0};
    return {static_cast<int>(found - start), static_cast<int>(length)};
}

struct rewrite_case {
    std::string source;
    std::string expected;
};

void expect_rewrites(const char* table, const std::vector<rewrite_case>& cases) {
    for (const rewrite_case& c : cases) {
        rewrite_result r = rewrite(c.source, table);
        EXPECT_TRUE(r.ok) << "source " << c.source << " error " << r.error;
        EXPECT_EQ(r.text, c.expected) << "source " << c.source;
    }
}

TEST(NormaliseKey, MapsHiraganaDigitsAndLettersAndLeavesTheRest) {
    struct key_case {
        std::u32string character;
        std::string expected;  // the key's bytes up to its NUL
    };
    const key_case cases[] = {
        {U"ぁ", sjis(U"ァ:")}, {U"み", sjis(U"ミ:")}, {U"む", sjis(U"ム:")}, {U"ん", sjis(U"ン:")},
        {U"０", "0:"},         {U"９", "9:"},         {U"Ａ", "A:"},         {U"Ｚ", "Z:"},
        {U"ａ", "A:"},         {U"ｚ", "Z:"},         {U"ア", sjis(U"ア:")}, {U"漢", sjis(U"漢:")},
        {U"＠", sjis(U"＠:")}, {U"　", " :"},
    };
    for (const key_case& c : cases) {
        std::string character = sjis(c.character);
        std::uint8_t key[4] = {static_cast<std::uint8_t>(character[0]),
                               static_cast<std::uint8_t>(character[1]), ':', 0};
        normalise_key(key);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key)), c.expected);
    }
    // Codes just outside the ranges stay as they are.
    for (unsigned code : {0x824Eu, 0x8259u, 0x825Fu, 0x827Au, 0x8280u, 0x829Bu, 0x82F2u}) {
        std::uint8_t key[4] = {static_cast<std::uint8_t>(code >> 8),
                               static_cast<std::uint8_t>(code & 0xFF), ':', 0};
        normalise_key(key);
        EXPECT_EQ(key[0] << 8 | key[1], static_cast<int>(code));
        EXPECT_EQ(key[2], ':');
    }
}

TEST(RewriteExpression, CaseTable) {
    expect_rewrites(case_table, {
                                    {"abc", "[Aa][Bb][Cc]"},
                                    {"ABC", "[Aa][Bb][Cc]"},
                                    {"[a-z]x", "[A-Za-z][Xx]"},
                                    {"a\\.b", "[Aa]\\.[Bb]"},
                                    {"\\101", "\\101"},
                                    {"1+2", "1+2"},
                                    {"\\w\\<x", "\\w\\<[Xx]"},
                                    {"", ""},
                                    {sjis(U"あア漢１"), sjis(U"あア漢１")},
                                    // half-width kana and the ideographic space stay
                                    {sjis(U"ｶﾞｱ　ｰ"), sjis(U"ｶﾞｱ　ｰ")},
                                    // full-width letters match their two full-width forms
                                    {sjis(U"Ａ"), sjis(U"[Ａａ]")},
                                    {sjis(U"ｚ"), sjis(U"[Ｚｚ]")},
                                });
}

// Under the case table a class gains the other case of each letter it holds, put in after the
// '[' or "[^", ASCII and full-width letters each in their own width; members are read as the
// compile reads them.
TEST(RewriteExpression, CaseTableFoldsTheLettersOfClasses) {
    expect_rewrites(case_table,
                    {
                        {"[l]inux", "[Ll][Ii][Nn][Uu][Xx]"},
                        {"[a-c]x", "[A-Ca-c][Xx]"},
                        {"[Q]", "[qQ]"},
                        // runs of three or more become ranges
                        {"[ab]", "[ABab]"},
                        {"[abd-fz]", "[ABD-FZabd-fz]"},
                        {"[^a-z]", "[^A-Za-z]"},
                        {"[^x]", "[^Xx]"},
                        // letters held in both cases add nothing
                        {"[aA]", "[aA]"},
                        {"[a-zA-Z_]", "[a-zA-Z_]"},
                        {"[0-9_\\w]", "[0-9_\\w]"},
                        // ranges that span letters and other characters
                        {"[0-z]", "[0-z]"},
                        {"[0-Z]", "[a-z0-Z]"},
                        {"[Z-a]", "[AzZ-a]"},
                        {"[ -~]", "[ -~]"},
                        // full-width letters
                        {sjis(U"[ａ-ｃ]"), sjis(U"[Ａ-Ｃａ-ｃ]")},
                        {sjis(U"[Ｚ]"), sjis(U"[ｚＺ]")},
                        {sjis(U"[^Ａａ-ｚ]"), sjis(U"[^Ｂ-ＺＡａ-ｚ]")},
                        {sjis(U"[Ａ-ｚ]"), sjis(U"[Ａ-ｚ]")},
                        {sjis(U"[０-Ｚ]"), sjis(U"[ａ-ｚ０-Ｚ]")},
                        {sjis(U"[aＡ]"), sjis(U"[AａaＡ]")},
                        // characters whose trail byte is a letter's byte are no letters
                        {sjis(U"[アヂ表ゾ]"), sjis(U"[アヂ表ゾ]")},
                        {sjis(U"[ア-ヂ]"), sjis(U"[ア-ヂ]")},
                        // escapes
                        {"[\\]a]", "[A\\]a]"},
                        {"[\\a]", "[A\\a]"},
                        {"[\\141]", "[A\\141]"},
                        {"[a\\-c]", "[ACa\\-c]"},
                        {"[a\\055c]", "[A-Ca\\055c]"},
                        {"[\\202\\140]", sjis(U"[ａ") + "\\202\\140]"},
                        {"[\\t\\n]", "[\\t\\n]"},
                        {"[\\135a]b", "[\\135[Aa]][Bb]"},  // the octal ] ends the class
                        {"[a\\135b", "[Aa\\135[Bb]"},
                        // left as written, for the compile to report or to read as it stands
                        {"[a-]", "[a-]"},
                        {"[-a]", "[-a]"},
                        {"[a-c-e]", "[a-c-e]"},
                        {sjis(U"[a-Ａ]"), sjis(U"[a-Ａ]")},
                        {"[\x01"
                         "a]",
                         "[\x01"
                         "a]"},
                        {"[]a]", "[][Aa]]"},
                        {"[^]a", "[^][Aa]"},
                    });
}

TEST(RewriteExpression, FuzzyTable) {
    expect_rewrites(fuzzy_table, {
                                     {sjis(U"あ"), sjis(U"[アあｱ]")},
                                     {sjis(U"が"), sjis(U"([ガが]|ｶﾞ)")},
                                     {sjis(U"ぶ"), sjis(U"([ブぶ]|ﾌﾞ|ヴ|う゛|ｳﾞ)")},
                                     {sjis(U"む"), sjis(U"[ムむﾑ]")},
                                     {sjis(U"ａ"), sjis(U"[AaＡａ]")},
                                     {sjis(U"Ａ"), sjis(U"[AaＡａ]")},
                                     {"a", sjis(U"[AaＡａ]")},
                                     {sjis(U"１"), sjis(U"[1１]")},
                                     {sjis(U"ｱ漢"), sjis(U"[アあｱ]漢")},
                                     {"-", sjis(U"[\\-ー－～ｰ]")},
                                     {"[a-c]", "[a-c]"},
                                     {"$", sjis(U"[$＄]")},
                                     {"\\$", "\\$"},
                                     {"x y\t", sjis(U"[XxＸｘ][ 　\t][YyＹｙ]\t")},
                                     {sjis(U"(（"), sjis(U"([(（]")},
                                 });
}

// A half-width spelling is rewritten as its full-width twin is; a ﾞ or ﾟ joins the half-width
// kana before it when the two spell one kana, and otherwise stays a character of its own.
TEST(RewriteExpression, HalfWidthSpellingsUnderTheFuzzyTable) {
    expect_rewrites(fuzzy_table,
                    {
                        {sjis(U"ｺｰﾋｰ"), sjis(U"[コこｺ][\\-ー－～ｰ][ヒひﾋ][\\-ー－～ｰ]")},
                        {sjis(U"ｶﾞ"), sjis(U"([ガが]|ｶﾞ)")},
                        {sjis(U"ﾊﾟﾝ"), sjis(U"([パぱ]|ﾊﾟ)[ンんﾝ]")},
                        {sjis(U"ﾌﾞ"), sjis(U"([ブぶ]|ﾌﾞ|ヴ|う゛|ｳﾞ)")},
                        {sjis(U"ｨﾜ"), sjis(U"[イいｲィぃｨ]([ワわﾜ]|ウァ|うぁ|ｳｧ)")},
                        {sjis(U"｡｢､･"), sjis(U"[。．｡.][「『｢][、，､,][・･]")},
                        // marks that join nothing
                        {sjis(U"ﾞｶ"), sjis(U"ﾞ[カかｶ]")},
                        {sjis(U"ﾟ"), sjis(U"ﾟ")},
                        {sjis(U"ｱﾞ"), sjis(U"[アあｱ]ﾞ")},
                        {sjis(U"ｶﾟ"), sjis(U"[カかｶ]ﾟ")},
                        {sjis(U"ｶﾞﾞ"), sjis(U"([ガが]|ｶﾞ)ﾞ")},
                        {sjis(U"カﾞ"), sjis(U"[カかｶ]ﾞ")},
                        {sjis(U"ｶ\\ﾞ"), sjis(U"[カかｶ]\\ﾞ")},
                        // a joined kana is one atom for the operator after it
                        {sjis(U"ｶﾞ*"), sjis(U"([ガが]|ｶﾞ)*")},
                        // classes are copied as written
                        {sjis(U"[ｶﾞ]ｶ"), sjis(U"[ｶﾞ][カかｶ]")},
                        // the ideographic space is looked up as a blank
                        {sjis(U"ａ　b"), sjis(U"[AaＡａ][ 　\t][BbＢｂ]")},
                    });
}

// ヴ in its three spellings is rewritten as the kana of the voiced ha-row it spells: with a small
// vowel after it (in any of the vowel's forms) as that row's kana, alone as ブ; so the form typed
// does not matter. An operator after the vowel leaves the vowel a character of its own.
TEST(RewriteExpression, VuSpellingsUnderTheFuzzyTable) {
    const std::string ba = sjis(U"([バば]|ﾊﾞ|ヴァ|う゛ぁ|ｳﾞｧ)");
    const std::string bu = sjis(U"([ブぶ]|ﾌﾞ|ヴ|う゛|ｳﾞ)");
    expect_rewrites(fuzzy_table, {
                                     {sjis(U"ヴァ"), ba},
                                     {sjis(U"う゛ぁ"), ba},
                                     {sjis(U"ｳﾞｧ"), ba},
                                     {sjis(U"ヴぁ"), ba},
                                     {sjis(U"ｳﾞァ"), ba},
                                     {sjis(U"ヴィ"), sjis(U"([ビび]|ﾋﾞ|ヴィ|う゛ぃ|ｳﾞｨ)")},
                                     {sjis(U"う゛ぇ"), sjis(U"([ベべ]|ﾍﾞ|ヴェ|う゛ぇ|ｳﾞｪ)")},
                                     {sjis(U"ｳﾞｫ"), sjis(U"([ボぼ]|ﾎﾞ|ヴォ|う゛ぉ|ｳﾞｫ)")},
                                     {sjis(U"ヴ"), bu},
                                     {sjis(U"う゛"), bu},
                                     {sjis(U"ｳﾞ"), bu},
                                     {sjis(U"ヴア"), bu + sjis(U"[アあｱ]")},
                                     {sjis(U"ヴゥ"), bu + sjis(U"[ウうｳゥぅｩ]")},
                                     {sjis(U"ヴァ*"), bu + sjis(U"[ァぁｧ]*")},
                                     {sjis(U"ヴ+ァ"), bu + "+" + sjis(U"[ァぁｧ]")},
                                     {sjis(U"ヴ\\ァ"), bu + sjis(U"\\ァ")},
                                     // う and ゛ apart, and ゛ alone, are no ヴ
                                     {sjis(U"う"), sjis(U"[ウうｳゥぅｩ]")},
                                     {sjis(U"゛ぁ"), sjis(U"゛[ァぁｧ]")},
                                     {sjis(U"ウ゛"), sjis(U"[ウうｳゥぅｩ]゛")},
                                 });
    EXPECT_EQ(rewrite(sjis(U"ヴァ"), case_table).text, sjis(U"ヴァ"));  // -i leaves it alone
}

// Every half-width spelling: rewritten exactly as its twin, and the rewritten text matches the
// spelling itself and the twin.
TEST(RewriteExpression, EveryHalfWidthSpellingAsItsTwin) {
    std::vector<std::string> spellings;
    for (unsigned b = 0xA1; b <= 0xDD; ++b) {
        spellings.push_back(std::string(1, static_cast<char>(b)));
        for (char mark : {'\xDE', '\xDF'})
            spellings.push_back(std::string{static_cast<char>(b), mark});
    }
    int checked = 0;
    for (const std::string& spelling : spellings) {
        std::size_t length = 0;
        const unsigned twin = full_width_twin(bytes(spelling), length);
        ASSERT_NE(twin, 0u) << spelling;
        if (length != spelling.size()) continue;  // the mark does not join
        ++checked;
        const std::string twin_text{static_cast<char>(twin >> 8), static_cast<char>(twin & 0xFF)};
        const rewrite_result as_typed = rewrite(spelling, fuzzy_table);
        const rewrite_result as_twin = rewrite(twin_text, fuzzy_table);
        ASSERT_TRUE(as_typed.ok) << spelling;
        EXPECT_EQ(as_typed.text, as_twin.text) << spelling;

        regex_engine engine;
        compiled_expr record = compile_expr(engine, as_typed.text.c_str());
        ASSERT_TRUE(record) << spelling << " " << engine.re_error;
        EXPECT_EQ(match_in(engine, record, spelling),
                  std::make_pair(0, static_cast<int>(spelling.size())))
            << spelling;
        EXPECT_EQ(match_in(engine, record, twin_text), std::make_pair(0, 2)) << spelling;
    }
    EXPECT_EQ(checked, 61 + 26);  // every character but ﾞ and ﾟ alone, and 26 joined pairs
}

// Escapes and classes are copied whole, so that no byte of them is looked up or taken for a
// metacharacter; a trail byte is never read as a character of its own.
TEST(RewriteExpression, EscapesClassesAndDoubleByteCharactersStayWhole) {
    expect_rewrites(fuzzy_table,
                    {
                        {"\\1017", sjis(U"\\101[7７]")},            // three octal digits at most
                        {"\\19", sjis(U"\\1[9９]")},                // 9 is no octal digit
                        {"\\8", "\\8"},                             // a plain escape of one byte
                        {sjis(U"表a"), sjis(U"表[AaＡａ]")},        // trail byte 0x5C
                        {sjis(U"\\表a"), sjis(U"\\表[AaＡａ]")},    // escaped double-byte character
                        {sjis(U"[ゾa]b"), sjis(U"[ゾa][BbＢｂ]")},  // trail byte 0x5D in a class
                        {sjis(U"[\\ゾa]b"), sjis(U"[\\ゾa][BbＢｂ]")},
                        {"[\\]a]b", sjis(U"[\\]a][BbＢｂ]")},
                        {"[\\135a]b", sjis(U"[\\135a][BbＢｂ]")},
                        {"[]a]", sjis(U"[][AaＡａ]]")},  // a ] right after [ closes the class
                        {"[^]a", sjis(U"[^][AaＡａ]")},
                        {"a\x82", sjis(U"[AaＡａ]") + "\x82"},  // a lead byte at the end
                        {"\\\x82", "\\\x82"},
                    });
}

// A 0 byte is a character that no table line rewrites, escaped or not, in a class or not; the
// characters around it are rewritten as ever.
TEST(RewriteExpression, ZeroBytesAreCharactersOfTheirOwn) {
    const std::string nul(1, '\0');
    expect_rewrites(case_table, {
                                    {"a" + nul + "b", "[Aa]" + nul + "[Bb]"},
                                    {"[a" + nul + "]", "[Aa" + nul + "]"},
                                    {"\\" + nul + "a", "\\" + nul + "[Aa]"},
                                });
    expect_rewrites(fuzzy_table, {{nul + sjis(U"ｶ") + nul, nul + sjis(U"[カかｶ]") + nul}});
    regex_engine engine;
    compiled_expr record = expand_and_compile(engine, "a" + nul + "b", case_table);
    ASSERT_TRUE(record) << engine.re_error;
    EXPECT_EQ(match_in(engine, record, "xA" + nul + "B"), std::make_pair(1, 3));
    EXPECT_EQ(match_in(engine, record, "xA B"), std::make_pair(-1, 0));
}

TEST(RewriteExpression, Errors) {
    struct error_case {
        std::string source;
        int error;
    };
    const error_case cases[] = {
        {"abc\\", RE_TRAILING_ESC}, {"[a\\", RE_TRAILING_ESC}, {"[abc", RE_SYNTAX},
        {"[a\x82", RE_SYNTAX},      {"[\\\x82", RE_SYNTAX},
    };
    for (const char* table : {case_table, fuzzy_table}) {
        for (const error_case& c : cases) {
            rewrite_result r = rewrite(c.source, table);
            EXPECT_FALSE(r.ok) << c.source;
            EXPECT_EQ(r.error, c.error) << c.source;
        }
    }
}

TEST(RewriteExpression, StopsAtTheEndOfItsRoom) {
    // "[Aa][Bb][Cc]" and its NUL are 13 bytes.
    EXPECT_TRUE(rewrite("abc", case_table, 13).ok);
    for (std::size_t room : {0u, 5u, 12u}) {
        rewrite_result r = rewrite("abc", case_table, room);
        EXPECT_FALSE(r.ok) << room;
        EXPECT_EQ(r.error, RE_NO_ROOM) << room;
    }
    EXPECT_EQ(rewrite("\\101", case_table, 4).error, RE_NO_ROOM);
    // "[アあｱ]" and its NUL are 8 bytes.
    EXPECT_TRUE(rewrite(sjis(U"ｱ"), fuzzy_table, 8).ok);
    for (std::size_t room : {0u, 6u, 7u})
        EXPECT_EQ(rewrite(sjis(U"ｱ"), fuzzy_table, room).error, RE_NO_ROOM) << room;
    // "[A-Cabc]" and its NUL are 9 bytes; the letters added to a class are bounded too.
    EXPECT_TRUE(rewrite("[abc]", case_table, 9).ok);
    for (std::size_t room = 0; room < 9; ++room)
        EXPECT_EQ(rewrite("[abc]", case_table, room).error, RE_NO_ROOM) << room;
}

// ---- expand_and_compile -----------------------------------------------------------------

TEST(ExpandAndCompile, CompilesTheRewrittenText) {
    regex_engine engine;
    compiled_expr record = expand_and_compile(engine, "abc", case_table);
    ASSERT_TRUE(record) << engine.re_error;
    EXPECT_EQ(record.base(), engine.arena.block);
    // One arena user per record, and the arena's end where it was.
    EXPECT_EQ(engine.arena.arena_users, 1);
    EXPECT_EQ(engine.arena.arena_end, engine.arena.block + engine.arena.arena_size);

    // A second record follows the first.
    std::uint8_t* second_start = engine.arena.arena_free;
    compiled_expr second = expand_and_compile(engine, sjis(U"が").c_str(), fuzzy_table);
    ASSERT_TRUE(second) << engine.re_error;
    EXPECT_EQ(second.base(), second_start);
    EXPECT_EQ(engine.arena.arena_users, 2);

    EXPECT_EQ(match_in(engine, record, "xAbCy"), std::make_pair(1, 3));
    EXPECT_EQ(match_in(engine, record, "ab c"), std::make_pair(-1, 0));
    EXPECT_EQ(match_in(engine, second, sjis(U"ｶﾞ")), std::make_pair(0, 2));
    EXPECT_EQ(match_in(engine, second, sjis(U"ガ")), std::make_pair(0, 2));
    EXPECT_EQ(match_in(engine, second, sjis(U"カ")), std::make_pair(-1, 0));
}

TEST(ExpandAndCompile, WithoutATableCompilesTheTextItself) {
    regex_engine engine;
    compiled_expr record = expand_and_compile(engine, "[abc", nullptr);
    EXPECT_FALSE(record);
    EXPECT_EQ(engine.re_error, RE_SYNTAX);
    EXPECT_EQ(engine.arena.arena_users, 1);  // the compile's own entry stays
    ASSERT_TRUE(expand_and_compile(engine, "abc", nullptr));
}

TEST(ExpandAndCompile, AFailedRewriteGivesItsArenaEntryBack) {
    regex_engine engine;
    EXPECT_FALSE(expand_and_compile(engine, "abc\\", case_table));
    EXPECT_EQ(engine.re_error, RE_TRAILING_ESC);
    EXPECT_EQ(engine.arena.arena_users, 0);
    EXPECT_EQ(engine.arena.block, nullptr);  // no users, no block

    ASSERT_TRUE(expand_and_compile(engine, "x", case_table));
    std::uint8_t* free_before = engine.arena.arena_free;
    EXPECT_FALSE(expand_and_compile(engine, "[abc", fuzzy_table));
    EXPECT_EQ(engine.re_error, RE_SYNTAX);
    EXPECT_EQ(engine.arena.arena_users, 1);
    EXPECT_EQ(engine.arena.arena_free, free_before);
}

TEST(ExpandAndCompile, TheLengthLimitAppliesToTheRewrittenText) {
    const std::string letters(63, 'q');  // rewritten to 252 bytes
    regex_engine plain;
    EXPECT_TRUE(compile_expr(plain, letters.c_str()));

    regex_engine engine;
    EXPECT_FALSE(expand_and_compile(engine, letters.c_str(), case_table));
    EXPECT_EQ(engine.re_error, RE_TOO_LONG);
    EXPECT_EQ(engine.arena.arena_users, 1);  // as after any failed compile
    EXPECT_EQ(engine.arena.arena_end, engine.arena.block + engine.arena.arena_size);
}

// A class grows by the letters it gains: "[a-z]" takes eight bytes rewritten, and 31 of them
// (248 bytes) fail the limit that 30 meet.
TEST(ExpandAndCompile, FoldedClassesMeetTheLengthLimit) {
    std::string classes;
    for (int count = 1; count <= 31; ++count) {
        classes += "[a-z]";
        regex_engine plain;
        EXPECT_TRUE(compile_expr(plain, classes.c_str())) << count;
        regex_engine engine;
        const bool compiles =
            static_cast<bool>(expand_and_compile(engine, classes.c_str(), case_table));
        EXPECT_EQ(compiles, count <= 30) << count;
        if (!compiles) {
            EXPECT_EQ(engine.re_error, RE_TOO_LONG) << count;
        }
    }
}

// The rewritten text sits at the top of the arena during the compile, with the compile's
// regions kept below it: an arena that holds both compiles, one byte less does not.
TEST(ExpandAndCompile, TheCompileRoomIsMeasuredBelowTheParkedText) {
    const std::size_t parked = std::strlen("[Aa][Bb][Cc]") + 1;
    for (std::size_t extra : {1u, 0u}) {
        regex_engine engine;
        engine.arena.arena_size = static_cast<std::uint16_t>(compile_room + parked + extra);
        compiled_expr record = expand_and_compile(engine, "abc", case_table);
        EXPECT_EQ(static_cast<bool>(record), extra == 1) << extra;
        if (!record) {
            EXPECT_EQ(engine.re_error, RE_NO_ROOM);
        }
    }
}

// The rewritten text needs its own bytes and one more in the free space; the compile then
// finds no room below it. Nothing is written outside the arena on the way.
TEST(ExpandAndCompile, ARewriteLargerThanTheFreeSpaceFails) {
    struct room_case {
        std::uint16_t arena_size;
        std::int16_t users_after;  // the compile's entry stays once the rewrite fits
    };
    // "[Aa][Bb][Cc]" and its NUL are 13 bytes.
    for (room_case c : {room_case{1, 0}, room_case{13, 0}, room_case{14, 1}, room_case{200, 1}}) {
        regex_engine engine;
        engine.arena.arena_size = c.arena_size;
        EXPECT_FALSE(expand_and_compile(engine, "abc", case_table)) << c.arena_size;
        EXPECT_EQ(engine.re_error, RE_NO_ROOM) << c.arena_size;
        EXPECT_EQ(engine.arena.arena_users, c.users_after) << c.arena_size;
    }
    regex_engine engine;
    engine.arena.arena_size = 200;
    const std::string hiragana = sjis(std::u32string(20, U'ば'));  // 20 x 27 bytes rewritten
    EXPECT_FALSE(expand_and_compile(engine, hiragana.c_str(), fuzzy_table));
    EXPECT_EQ(engine.re_error, RE_NO_ROOM);
    EXPECT_EQ(engine.arena.arena_users, 0);
}

}  // namespace
}  // namespace sjgrep
