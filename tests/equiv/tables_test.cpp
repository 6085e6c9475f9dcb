// The equivalence tables themselves: every line of the case table and of the fuzzy table, by
// the rule that makes it or in full where no rule does, and the full-width twins of the
// half-width spellings.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "equiv/equiv.h"
#include "sjis_text.h"

namespace sjgrep {
namespace {

using test::sjis;

struct table_line {
    std::string key;
    std::string replacement;
};

// Splits a table into its lines; a key is one byte, or two when it starts with a lead byte.
std::vector<table_line> split_lines(const char* table) {
    std::vector<table_line> lines;
    std::string text(table);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line has no LF";
            break;
        }
        std::size_t key_length = is_lead_byte(static_cast<std::uint8_t>(text[start])) ? 2 : 1;
        EXPECT_EQ(text[start + key_length], ':') << "line at byte " << start;
        lines.push_back({text.substr(start, key_length),
                         text.substr(start + key_length + 1, end - start - key_length - 1)});
        start = end + 1;
    }
    return lines;
}

std::string replacement_of(const std::vector<table_line>& lines, const std::string& key) {
    for (const table_line& line : lines)
        if (line.key == key) return line.replacement;
    ADD_FAILURE() << "no line for key " << key;
    return {};
}

TEST(CaseTable, HoldsEveryCapitalWithItsSmallLetterInOrder) {
    std::string expected;
    for (char c = 'A'; c <= 'Z'; ++c)
        expected += std::string{c, ':', '[', c, char(c + 32), ']', '\n'};
    EXPECT_EQ(std::string(case_table), expected);
    EXPECT_EQ(std::strlen(case_table), 182u);
}

TEST(FuzzyTable, HasItsSizeAndItsKeysInOrder) {
    EXPECT_EQ(std::strlen(fuzzy_table), 1891u);
    const std::u32string keys =
        U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ !！\"”#＃$＄%％&＆'’（）@＠ー-－,、，。．・「」"
        U"ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトド"
        U"ナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲン";
    ASSERT_EQ(keys.size(), 149u);
    ASSERT_EQ(std::set<char32_t>(keys.begin(), keys.end()).size(), 149u);

    std::vector<table_line> lines = split_lines(fuzzy_table);
    ASSERT_EQ(lines.size(), 149u);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(lines[i].key, sjis(keys.substr(i, 1))) << "line " << i;
}

TEST(FuzzyTable, DigitLetterBlankAndPunctuationLines) {
    std::vector<std::u32string> expected;
    auto nth = [](char32_t first, unsigned n) { return static_cast<char32_t>(first + n); };
    for (unsigned d = 0; d < 10; ++d)
        expected.push_back({nth(U'0', d), U':', U'[', nth(U'0', d), nth(U'０', d), U']'});
    for (unsigned n = 0; n < 26; ++n)
        expected.push_back({nth(U'A', n), U':', U'[', nth(U'A', n), nth(U'a', n), nth(U'Ａ', n),
                            nth(U'ａ', n), U']'});
    for (const char32_t* line : {
             U" :[ 　\t]",      U"!:[!！]",         U"！:[!！]",    U"\":[\"”]",
             U"”:[\"”]",        U"#:[#＃]",         U"＃:[#＃]",    U"$:[$＄]",
             U"＄:[$＄]",       U"%:[%％]",         U"％:[%％]",    U"&:[&＆]",
             U"＆:[&＆]",       U"':['’]",          U"’:['’]",      U"（:[(（]",
             U"）:[)）]",       U"@:[@＠]",         U"＠:[@＠]",    U"ー:[\\-ー－～ｰ]",
             U"-:[\\-ー－～ｰ]", U"－:[\\-ー－～ｰ]", U",:[、，､,]",  U"、:[、，､,]",
             U"，:[、，､,]",    U"。:[。．｡.]",     U"．:[。．｡.]", U"・:[・･]",
             U"「:[「『｢]",     U"」:[」』｣]",
         })
        expected.push_back(line);

    std::vector<table_line> lines = split_lines(fuzzy_table);
    ASSERT_GE(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].key + ":" + lines[i].replacement, sjis(expected[i])) << "line " << i;
}

// The half-width characters U+FF66 to U+FF9D stand for these full-width ones in this order.
const std::u32string stands_for =
    U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    U"ハヒフヘホマミムメモヤユヨラリルレロワン";
const std::u32string voiced = U"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
const std::u32string semi_voiced = U"パピプペポ";

// The half-width form of a katakana, worked out from code points: a voiced kana is the kana
// one code point below it with ﾞ, a semi-voiced one the kana two below with ﾟ.
std::u32string half_width_of(char32_t kana) {
    if (kana == U'ヮ') return U"ﾜ";
    if (kana == U'ヰ') return U"ｲ";
    if (kana == U'ヱ') return U"ｴ";
    std::size_t at = stands_for.find(kana);
    if (at != std::u32string::npos) return std::u32string(1, char32_t(0xFF66 + at));
    if (voiced.find(kana) != std::u32string::npos) return half_width_of(kana - 1) + U"ﾞ";
    if (semi_voiced.find(kana) != std::u32string::npos) return half_width_of(kana - 2) + U"ﾟ";
    ADD_FAILURE() << "no half-width form for U+" << std::hex << unsigned(kana);
    return {};
}

char32_t hiragana_of(char32_t kana) {
    return kana - 0x60;
}

// The line a katakana must have, by the first rule that fits it.
std::u32string expected_kana_line(char32_t k) {
    const std::u32string pairs = U"イィウゥエェオォツッヤャユュヨョ";  // large, small
    const std::u32string ha_voiced = U"バビブベボ";
    const char32_t ha_vowels[] = {U'ァ', U'ィ', 0, U'ェ', U'ォ'};  // ブ takes none
    const std::u32string w_row = U"ワヰヱヲ", w_vowels = U"ァィェォ";
    const std::u32string voiced = U"ガギグゲゴザジズゼゾダヂヅデドパピプペポ";
    std::u32string line{k, U':'};
    auto with_forms = [](char32_t c) {
        return std::u32string{c, hiragana_of(c)} + half_width_of(c);
    };

    if (std::size_t at = pairs.find(k); at != std::u32string::npos) {
        std::size_t large = at - at % 2;
        return line + U"[" + with_forms(pairs[large]) + with_forms(pairs[large + 1]) + U"]";
    }
    if (std::size_t at = ha_voiced.find(k); at != std::u32string::npos) {
        const char32_t v = ha_vowels[at];
        const std::u32string v1 = v ? std::u32string{v} : U"";
        const std::u32string v2 = v ? std::u32string{hiragana_of(v)} : U"";
        const std::u32string v3 = v ? half_width_of(v) : U"";
        return line + U"([" + k + hiragana_of(k) + U"]|" + half_width_of(k) + U"|ヴ" + v1 +
               U"|う゛" + v2 + U"|ｳﾞ" + v3 + U")";
    }
    if (voiced.find(k) != std::u32string::npos)
        return line + U"([" + k + hiragana_of(k) + U"]|" + half_width_of(k) + U")";
    if (std::size_t at = w_row.find(k); at != std::u32string::npos) {
        const char32_t v = w_vowels[at];
        return line + U"([" + with_forms(k) + U"]|ウ" + v + U"|う" + hiragana_of(v) + U"|ｳ" +
               half_width_of(v) + U")";
    }
    return line + U"[" + with_forms(k) + U"]";
}

TEST(FuzzyTable, EveryKanaLineFollowsItsRule) {
    std::vector<table_line> lines = split_lines(fuzzy_table);
    ASSERT_EQ(lines.size(), 149u);
    std::size_t index = 66;  // the kana follow the 66 lines of digits, letters and punctuation
    for (char32_t k = U'ァ'; k <= U'ン'; ++k, ++index) {
        ASSERT_LT(index, lines.size());
        EXPECT_EQ(lines[index].key + ":" + lines[index].replacement, sjis(expected_kana_line(k)))
            << "katakana U+" << std::hex << unsigned(k);
    }
    EXPECT_EQ(index, 149u);
}

// Lines the rules write out in full: they check the rule derivation above as much as the table.
TEST(FuzzyTable, KanaLinesGivenInFull) {
    std::vector<table_line> lines = split_lines(fuzzy_table);
    for (const char32_t* line : {
             U"バ:([バば]|ﾊﾞ|ヴァ|う゛ぁ|ｳﾞｧ)",
             U"ビ:([ビび]|ﾋﾞ|ヴィ|う゛ぃ|ｳﾞｨ)",
             U"ブ:([ブぶ]|ﾌﾞ|ヴ|う゛|ｳﾞ)",
             U"ベ:([ベべ]|ﾍﾞ|ヴェ|う゛ぇ|ｳﾞｪ)",
             U"ボ:([ボぼ]|ﾎﾞ|ヴォ|う゛ぉ|ｳﾞｫ)",
             U"ワ:([ワわﾜ]|ウァ|うぁ|ｳｧ)",
             U"ヰ:([ヰゐｲ]|ウィ|うぃ|ｳｨ)",
             U"ヱ:([ヱゑｴ]|ウェ|うぇ|ｳｪ)",
             U"ヲ:([ヲをｦ]|ウォ|うぉ|ｳｫ)",
             U"ガ:([ガが]|ｶﾞ)",
             U"ヅ:([ヅづ]|ﾂﾞ)",
             U"パ:([パぱ]|ﾊﾟ)",
             U"ィ:[イいｲィぃｨ]",
             U"イ:[イいｲィぃｨ]",
             U"ァ:[ァぁｧ]",
             U"ア:[アあｱ]",
             U"カ:[カかｶ]",
             U"ヮ:[ヮゎﾜ]",
             U"ン:[ンんﾝ]",
         }) {
        std::string bytes = sjis(line);
        std::size_t colon = bytes.find(':');
        EXPECT_EQ(replacement_of(lines, bytes.substr(0, colon)), bytes.substr(colon + 1));
    }
}

// ---- full-width twins ---------------------------------------------------------------------

// What full_width_twin gives for a text: the twin as Shift-JIS bytes (empty for none) and the
// length of the spelling it took.
struct twin_result {
    std::string twin;
    std::size_t length = 0;

    bool operator==(const twin_result&) const = default;
};

twin_result twin_of(const std::string& text) {
    std::size_t length = 99;
    const unsigned code =
        full_width_twin(reinterpret_cast<const std::uint8_t*>(text.c_str()), length);
    twin_result r;
    r.length = length;
    if (code != 0) r.twin = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return r;
}

std::ostream& operator<<(std::ostream& os, const twin_result& r) {
    return os << "twin of " << r.twin.size() << " bytes, length " << r.length;
}

// The full-width character a half-width one stands for alone, worked out from code points.
std::u32string twin_alone(char32_t half) {
    const std::u32string punctuation = U"。「」、・";  // U+FF61 to U+FF65
    if (half >= U'｡' && half <= U'･') return punctuation.substr(half - U'｡', 1);
    if (half >= U'ｦ' && half <= U'ﾝ') return stands_for.substr(half - U'ｦ', 1);
    return U"";  // ﾞ and ﾟ
}

// The kana that a half-width character and the mark after it spell together, or nothing.
std::u32string twin_joined(char32_t half, char32_t mark) {
    if (half == U'ｳ' && mark == U'ﾞ') return U"ヴ";
    const std::u32string& joined = mark == U'ﾞ' ? voiced : semi_voiced;
    for (char32_t kana : joined)
        if (half_width_of(kana) == std::u32string{half, mark}) return std::u32string(1, kana);
    return U"";
}

// Every half-width character, followed by each mark, by another character and by the end of
// the text.
TEST(FullWidthTwin, EveryHalfWidthCharacterAloneAndWithEachMark) {
    int joined_count = 0;
    for (char32_t half = U'｡'; half <= U'ﾟ'; ++half) {
        for (char32_t next : {U'ﾞ', U'ﾟ', U'a', U'ｱ', U'\0'}) {
            std::u32string text{half};
            if (next != 0) text += next;
            twin_result expected;
            std::u32string twin = next == 0 ? U"" : twin_joined(half, next);
            if (!twin.empty()) {
                expected = {sjis(twin), 2};
                ++joined_count;
            } else if (twin = twin_alone(half); !twin.empty()) {
                expected = {sjis(twin), 1};
            }
            EXPECT_EQ(twin_of(sjis(text)), expected)
                << "U+" << std::hex << unsigned(half) << " then U+" << unsigned(next);
        }
    }
    EXPECT_EQ(joined_count, 26);  // 20 voiced, ヴ and 5 semi-voiced
}

TEST(FullWidthTwin, SpellingsGivenInFull) {
    const struct {
        std::u32string text;
        twin_result expected;
    } cases[] = {
        {U"ｶﾞ", {sjis(U"ガ"), 2}},
        {U"ﾊﾟ", {sjis(U"パ"), 2}},
        {U"ｳﾞ", {sjis(U"ヴ"), 2}},
        {U"ﾜ", {sjis(U"ワ"), 1}},
        {U"ｲ", {sjis(U"イ"), 1}},
        {U"ｴ", {sjis(U"エ"), 1}},
        {U"ｧ", {sjis(U"ァ"), 1}},
        {U"ｰ", {sjis(U"ー"), 1}},
        {U"｡", {sjis(U"。"), 1}},
        {U"ｱﾞ", {sjis(U"ア"), 1}},
        {U"ｶﾟ", {sjis(U"カ"), 1}},
        {U"ﾜﾞ", {sjis(U"ワ"), 1}},
        {U"ﾞｶ", {"", 0}},
        {U"ﾟ", {"", 0}},
        {U"a", {"", 0}},
        {U"ア", {"", 0}},
        {U"", {"", 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twin_of(sjis(c.text)), c.expected) << sjis(c.text);
    // The bytes just outside the half-width range: no character, and a lead byte.
    EXPECT_EQ(twin_of("\xA0\xDE"), (twin_result{"", 0}));
    EXPECT_EQ(twin_of("\xE0\x40"), (twin_result{"", 0}));
}

}  // namespace
}  // namespace sjgrep
