// The built-in equivalence tables: case_table for -i and fuzzy_table for -z and -Z, the
// full-width twins of the half-width spellings and the kana of the ヴ spellings, under which -z
// looks those up.
//
// Each table is one NUL-terminated Shift-JIS text of lines "key:replacement\n". A key is one
// character in normalised form (ASCII capitals and digits, katakana rather than hiragana),
// because the rewriting normalises every character before it looks it up; a replacement is an
// expression fragment that matches every form counted as the same character.
//
// Both texts are generated at compile time from the rules below, so the source shows the rules
// rather than 2000 bytes of escapes; their sizes and line counts are checked when the program
// is built. Nothing is computed at run time and the texts are read-only. The twins come from
// the same kana data, so a half-width spelling stands for the kana the rows spell with it; so do
// the ヴ spellings, which a key of one character cannot hold (ヴァ is two), so that they are
// looked up as the kana whose line lists them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "equiv/equiv.h"

namespace sjgrep {
namespace {

// A character as its Shift-JIS code: a single byte below 0x100, otherwise lead byte (high
// half) and trail byte (low half).
using sjis_char = std::uint16_t;

constexpr std::size_t table_capacity = 2048;

// A table text being generated. Writing past the capacity is not a constant expression, so a
// table that outgrows it stops the build instead of being cut short.
struct table_text {
    std::array<char, table_capacity> bytes{};
    std::size_t size = 0;
    int line_count = 0;

    constexpr void put_byte(unsigned b) {
        if (size + 1 >= table_capacity) throw "table text over capacity";
        bytes[size++] = static_cast<char>(b);
    }
    constexpr void put(sjis_char c) {
        if (c > 0xFF) put_byte(c >> 8);
        put_byte(c & 0xFF);
    }
    constexpr void put(std::initializer_list<sjis_char> chars) {
        for (sjis_char c : chars)
            put(c);
    }
    // "[" members "]"
    constexpr void put_class(std::initializer_list<sjis_char> members) {
        put_byte('[');
        put(members);
        put_byte(']');
    }
    constexpr void begin_line(sjis_char key) {
        put(key);
        put_byte(':');
    }
    constexpr void end_line() {
        put_byte('\n');
        ++line_count;
    }
    constexpr void class_line(sjis_char key, std::initializer_list<sjis_char> members) {
        begin_line(key);
        put_class(members);
        end_line();
    }
};

// ---- case_table ----------------------------------------------------------------------------

// One line per ASCII capital: "A:[Aa]" to "Z:[Zz]".
constexpr table_text build_case_table() {
    table_text t;
    for (int n = 0; n < 26; ++n) {
        auto capital = static_cast<sjis_char>('A' + n);
        t.class_line(capital, {capital, static_cast<sjis_char>('a' + n)});
    }
    return t;
}

// ---- kana data of fuzzy_table --------------------------------------------------------------

// Decodes the UTF-8 character at text[i], advances i past it and returns its Shift-JIS code.
// Only the characters the kana data below is written in are known (full-width and half-width
// katakana); any other stops the build.
constexpr sjis_char next_kana(std::u8string_view text, std::size_t& i) {
    if (i + 3 > text.size() || (text[i] & 0xF0) != 0xE0) throw "not a three-byte character";
    unsigned cp = ((text[i] & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
    i += 3;
    if (cp >= 0x30A1 && cp <= 0x30F4) {  // ァ to ヴ: 0x8340 on, with 0x837F left out
        unsigned code = 0x8340 + (cp - 0x30A1);
        return static_cast<sjis_char>(code >= 0x837F ? code + 1 : code);
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) return static_cast<sjis_char>(0xA1 + (cp - 0xFF61));
    throw "not a katakana";
}

// Reads the blank-separated word at text[i] (one to three characters) into out, advances i
// past it and its blank, and returns how many characters it held.
constexpr int next_word(std::u8string_view text, std::size_t& i, sjis_char (&out)[3]) {
    int n = 0;
    while (i < text.size() && text[i] != u8' ') {
        if (n == 3) throw "word too long";
        out[n++] = next_kana(text, i);
    }
    if (i < text.size()) ++i;
    return n;
}

// Every katakana from ァ (0x8340) to ン (0x8393) in code order (0x837F is no character), each
// followed by its half-width spelling: a small kana has the small half-width form, a voiced
// kana is its unvoiced form and ﾞ, a semi-voiced one its unvoiced form and ﾟ; ヮ, ヰ and ヱ,
// which have no half-width form of their own, take ﾜ, ｲ and ｴ.
constexpr std::u8string_view kana_rows[] = {
    u8"ァｧ アｱ ィｨ イｲ ゥｩ ウｳ ェｪ エｴ ォｫ オｵ",
    u8"カｶ ガｶﾞ キｷ ギｷﾞ クｸ グｸﾞ ケｹ ゲｹﾞ コｺ ゴｺﾞ",
    u8"サｻ ザｻﾞ シｼ ジｼﾞ スｽ ズｽﾞ セｾ ゼｾﾞ ソｿ ゾｿﾞ",
    u8"タﾀ ダﾀﾞ チﾁ ヂﾁﾞ ッｯ ツﾂ ヅﾂﾞ テﾃ デﾃﾞ トﾄ ドﾄﾞ",
    u8"ナﾅ ニﾆ ヌﾇ ネﾈ ノﾉ",
    u8"ハﾊ バﾊﾞ パﾊﾟ ヒﾋ ビﾋﾞ ピﾋﾟ フﾌ ブﾌﾞ プﾌﾟ ヘﾍ ベﾍﾞ ペﾍﾟ ホﾎ ボﾎﾞ ポﾎﾟ",
    u8"マﾏ ミﾐ ムﾑ メﾒ モﾓ",
    u8"ャｬ ヤﾔ ュｭ ユﾕ ョｮ ヨﾖ",
    u8"ラﾗ リﾘ ルﾙ レﾚ ロﾛ",
    u8"ヮﾜ ワﾜ ヰｲ ヱｴ ヲｦ ンﾝ",
};

// Large kana whose small form counts as the same character: both share one six-member class.
// (ァ and ア are no such pair.)
constexpr std::u8string_view large_small_pairs = u8"イィ ウゥ エェ オォ ツッ ヤャ ユュ ヨョ";

// The voiced ha-row also matches the ヴ spellings: each kana with the small vowel written after
// ヴ (ブ takes none).
constexpr std::u8string_view vu_spellings = u8"バァ ビィ ブ ベェ ボォ";

// The W-row also matches ウ followed by a small vowel.
constexpr std::u8string_view w_row_spellings = u8"ワァ ヰィ ヱェ ヲォ";

constexpr sjis_char katakana_u = 0x8345;           // ウ
constexpr sjis_char katakana_vu = 0x8394;          // ヴ
constexpr sjis_char hiragana_u = 0x82A4;           // う
constexpr sjis_char full_voiced_mark = 0x814A;     // ゛
constexpr sjis_char half_u = 0xB3;                 // ｳ
constexpr sjis_char half_voiced_mark = 0xDE;       // ﾞ
constexpr sjis_char half_semi_voiced_mark = 0xDF;  // ﾟ
constexpr sjis_char none = 0;

constexpr int kana_count = 83;

struct kana_form {
    sjis_char kana = 0;
    sjis_char half = 0;  // half-width form (of the unvoiced kana for a voiced one)
    sjis_char mark = 0;  // ﾞ or ﾟ after it, or none
};

// Reads kana_rows into one entry per katakana, and stops the build unless they name every code
// from ァ to ン once, in order.
constexpr std::array<kana_form, kana_count> read_kana_rows() {
    std::array<kana_form, kana_count> forms{};
    int n = 0;
    sjis_char expected = 0x8340;
    for (std::u8string_view row : kana_rows) {
        for (std::size_t i = 0; i < row.size();) {
            sjis_char word[3] = {};
            int len = next_word(row, i, word);
            if (len < 2 || n == kana_count || word[0] != expected) throw "kana out of order";
            forms[n++] = {word[0], word[1], len == 3 ? word[2] : none};
            expected = static_cast<sjis_char>(expected == 0x837E ? 0x8380 : expected + 1);
        }
    }
    if (n != kana_count) throw "kana missing";
    return forms;
}

constexpr std::array<kana_form, kana_count> kana_forms = read_kana_rows();

constexpr sjis_char half_width_of(sjis_char kana) {
    for (const kana_form& f : kana_forms)
        if (f.kana == kana) return f.half;
    throw "no half-width form";
}

// The hiragana at the same place in the syllabary (ム, 0x8380, lies one code further on than
// む, because the katakana skip 0x837F).
constexpr sjis_char hiragana_of(sjis_char kana) {
    return static_cast<sjis_char>(kana - (kana < 0x8380 ? 0xA1 : 0xA2));
}

// For the first word of `list` that names `kana` (as its first or second character, as
// `either` allows), the word's other character, or none for a word of one character.
// Returns false when no word names it.
constexpr bool find_in_list(std::u8string_view list, sjis_char kana, bool either,
                            sjis_char& other) {
    for (std::size_t i = 0; i < list.size();) {
        sjis_char word[3] = {};
        int len = next_word(list, i, word);
        if (word[0] == kana) {
            other = len > 1 ? word[1] : none;
            return true;
        }
        if (either && len > 1 && word[1] == kana) {
            other = word[0];
            return true;
        }
    }
    return false;
}

constexpr void put_alternative(table_text& t, std::initializer_list<sjis_char> chars,
                               sjis_char small_vowel) {
    t.put_byte('|');
    t.put(chars);
    if (small_vowel != none) t.put(small_vowel);
}

// The line of one katakana, by the first rule that fits it.
constexpr void put_kana_line(table_text& t, const kana_form& f) {
    const sjis_char k = f.kana;
    const sjis_char h = hiragana_of(k);
    sjis_char other = none;
    t.begin_line(k);
    if (find_in_list(large_small_pairs, k, true, other)) {
        // Large and small pair: "[" L l HL S s HS "]" for both keys.
        bool is_large = find_in_list(large_small_pairs, k, false, other);
        sjis_char large = is_large ? k : other;
        sjis_char small = is_large ? other : k;
        t.put_class({large, hiragana_of(large), half_width_of(large), small, hiragana_of(small),
                     half_width_of(small)});
    } else if (find_in_list(vu_spellings, k, false, other)) {
        // Voiced ha-row: "([Kh]|Bﾞ|ヴv|う゛v'|ｳﾞv'')".
        const sjis_char v = other;
        t.put_byte('(');
        t.put_class({k, h});
        put_alternative(t, {f.half, f.mark}, none);
        put_alternative(t, {katakana_vu}, v);
        put_alternative(t, {hiragana_u, full_voiced_mark}, v == none ? none : hiragana_of(v));
        put_alternative(t, {half_u, half_voiced_mark}, v == none ? none : half_width_of(v));
        t.put_byte(')');
    } else if (f.mark != none) {
        // Other voiced and semi-voiced kana: "([Kh]|BM)".
        t.put_byte('(');
        t.put_class({k, h});
        put_alternative(t, {f.half, f.mark}, none);
        t.put_byte(')');
    } else if (find_in_list(w_row_spellings, k, false, other)) {
        // W-row: "([KhH]|ウv|うv'|ｳv'')".
        const sjis_char v = other;
        t.put_byte('(');
        t.put_class({k, h, f.half});
        put_alternative(t, {katakana_u}, v);
        put_alternative(t, {hiragana_u}, hiragana_of(v));
        put_alternative(t, {half_u}, half_width_of(v));
        t.put_byte(')');
    } else {
        // Every other kana: "[KhH]".
        t.put_class({k, h, f.half});
    }
    t.end_line();
}

// ---- fuzzy_table ---------------------------------------------------------------------------

// ASCII punctuation with a full-width twin: the key of either form gets "[aF]". The ASCII
// parentheses get no line, so that they keep their role as group brackets.
struct punctuation_pair {
    char ascii;
    sjis_char full_width;
    bool ascii_key;
};
constexpr punctuation_pair punctuation_pairs[] = {
    {'!', 0x8149, true},   // ！
    {'"', 0x8168, true},   // ”
    {'#', 0x8194, true},   // ＃
    {'$', 0x8190, true},   // ＄
    {'%', 0x8193, true},   // ％
    {'&', 0x8195, true},   // ＆
    {'\'', 0x8166, true},  // ’
    {'(', 0x8169, false},  // （
    {')', 0x816A, false},  // ）
    {'@', 0x8197, true},   // ＠
};

constexpr table_text build_fuzzy_table() {
    table_text t;

    // Digits: "0:[0０]" to "9:[9９]".
    for (int d = 0; d < 10; ++d) {
        auto digit = static_cast<sjis_char>('0' + d);
        t.class_line(digit, {digit, static_cast<sjis_char>(0x824F + d)});
    }

    // Letters: "A:[AaＡａ]" to "Z:[ZzＺｚ]".
    for (int n = 0; n < 26; ++n) {
        auto capital = static_cast<sjis_char>('A' + n);
        t.class_line(capital,
                     {capital, static_cast<sjis_char>('a' + n), static_cast<sjis_char>(0x8260 + n),
                      static_cast<sjis_char>(0x8281 + n)});
    }

    // Blank: a blank, the ideographic space and a TAB.
    t.class_line(' ', {' ', 0x8140, '\t'});

    // Punctuation pairs, ASCII key first.
    for (const punctuation_pair& p : punctuation_pairs) {
        auto ascii = static_cast<sjis_char>(p.ascii);
        if (p.ascii_key) t.class_line(ascii, {ascii, p.full_width});
        t.class_line(p.full_width, {ascii, p.full_width});
    }

    // Dashes and long vowel marks ー - －: "[\-ー－～ｰ]".
    for (sjis_char key : {sjis_char{0x815B}, sjis_char{'-'}, sjis_char{0x817C}})
        t.class_line(key, {'\\', '-', 0x815B, 0x817C, 0x8160, 0xB0});

    // Commas , 、 ，: "[、，､,]".
    for (sjis_char key : {sjis_char{','}, sjis_char{0x8141}, sjis_char{0x8143}})
        t.class_line(key, {0x8141, 0x8143, 0xA4, ','});

    // Full stops 。 ．: "[。．｡.]".
    for (sjis_char key : {sjis_char{0x8142}, sjis_char{0x8144}})
        t.class_line(key, {0x8142, 0x8144, 0xA1, '.'});

    // Middle dot and corner brackets, with their half-width forms: "[・･]", "[「『｢]", "[」』｣]".
    t.class_line(0x8145, {0x8145, 0xA5});
    t.class_line(0x8175, {0x8175, 0x8177, 0xA2});
    t.class_line(0x8176, {0x8176, 0x8178, 0xA3});

    // Kana: every katakana from ァ to ン in code order.
    for (const kana_form& f : kana_forms)
        put_kana_line(t, f);

    return t;
}

// ---- full-width twins of half-width spellings ----------------------------------------------

// The kana that borrow the half-width form of another (ヮ ﾜ, ヰ ｲ, ヱ ｴ): a half-width form
// stands for the kana that owns it.
constexpr std::u8string_view borrowed_half_width = u8"ヮ ヰ ヱ";

constexpr sjis_char first_half_width = 0xA1;  // ｡
constexpr sjis_char last_half_width = 0xDF;   // ﾟ
constexpr std::size_t half_width_count = last_half_width - first_half_width + 1;

// For each half-width character, the full-width character it stands for alone, with ﾞ after
// it and with ﾟ after it (0 for none).
struct half_width_twins {
    std::array<sjis_char, half_width_count> alone{};
    std::array<sjis_char, half_width_count> voiced{};
    std::array<sjis_char, half_width_count> semi_voiced{};
};

constexpr void set_twin(std::array<sjis_char, half_width_count>& twins, sjis_char half,
                        sjis_char full) {
    sjis_char& slot = twins[half - first_half_width];
    if (slot != none) throw "two twins for one half-width spelling";
    slot = full;
}

// Built from the kana data, with the punctuation and ヴ (ｳﾞ), which the kana rows leave out.
// Stops the build unless every half-width character but ﾞ and ﾟ stands for one character.
constexpr half_width_twins build_half_width_twins() {
    half_width_twins t;
    for (const kana_form& f : kana_forms) {
        sjis_char ignored = none;
        if (f.mark == half_voiced_mark) {
            set_twin(t.voiced, f.half, f.kana);
        } else if (f.mark == half_semi_voiced_mark) {
            set_twin(t.semi_voiced, f.half, f.kana);
        } else if (!find_in_list(borrowed_half_width, f.kana, false, ignored)) {
            set_twin(t.alone, f.half, f.kana);
        }
    }
    set_twin(t.voiced, half_u, katakana_vu);
    constexpr sjis_char punctuation[][2] = {
        {0xA1, 0x8142},  // ｡ 。
        {0xA2, 0x8175},  // ｢ 「
        {0xA3, 0x8176},  // ｣ 」
        {0xA4, 0x8141},  // ､ 、
        {0xA5, 0x8145},  // ･ ・
        {0xB0, 0x815B},  // ｰ ー
    };
    for (const auto& p : punctuation)
        set_twin(t.alone, p[0], p[1]);
    for (sjis_char half = first_half_width; half < half_voiced_mark; ++half)
        if (t.alone[half - first_half_width] == none) throw "half-width character without twin";
    return t;
}

constexpr half_width_twins half_twins = build_half_width_twins();

// ---- ヴ spellings --------------------------------------------------------------------------

// The kana of the voiced ha-row that ヴ spells, each with the small vowel after ヴ that spells it
// (none for ブ, which ヴ alone spells), from vu_spellings.
struct vu_row {
    sjis_char kana = 0;
    sjis_char vowel = 0;
};

constexpr int vu_row_count = 5;

constexpr std::array<vu_row, vu_row_count> read_vu_rows() {
    std::array<vu_row, vu_row_count> rows{};
    int n = 0;
    for (std::size_t i = 0; i < vu_spellings.size();) {
        sjis_char word[3] = {};
        const int len = next_word(vu_spellings, i, word);
        if (n == vu_row_count) throw "too many ヴ spellings";
        rows[n++] = {word[0], len > 1 ? word[1] : none};
    }
    if (n != vu_row_count) throw "ヴ spellings missing";
    return rows;
}

constexpr std::array<vu_row, vu_row_count> vu_rows = read_vu_rows();

// The kana that ヴ alone spells.
constexpr sjis_char vu_alone_kana() {
    for (const vu_row& row : vu_rows)
        if (row.vowel == none) return row.kana;
    throw "no kana for ヴ alone";
}

// Whether `text` starts with the character `c`; its length in `length`.
bool starts_with(const std::uint8_t* text, sjis_char c, std::size_t& length) {
    if (c > 0xFF) {
        length = 2;
        return text[0] == (c >> 8) && text[1] == (c & 0xFF);
    }
    length = 1;
    return text[0] == c;
}

// The length of the ヴ at `text`: ヴ, う゛ or ｳﾞ; 0 for none.
std::size_t vu_length(const std::uint8_t* text) {
    std::size_t first = 0;
    std::size_t second = 0;
    if (starts_with(text, katakana_vu, first)) return first;
    for (sjis_char u : {hiragana_u, half_u}) {
        const sjis_char mark = u == hiragana_u ? full_voiced_mark : half_voiced_mark;
        if (starts_with(text, u, first) && starts_with(text + first, mark, second))
            return first + second;
    }
    return 0;
}

constexpr table_text case_text = build_case_table();
constexpr table_text fuzzy_text = build_fuzzy_table();

static_assert(case_text.size == 182 && case_text.line_count == 26);
static_assert(fuzzy_text.size == 1891 && fuzzy_text.line_count == 149);

}  // namespace

const char* const case_table = case_text.bytes.data();
const char* const fuzzy_table = fuzzy_text.bytes.data();

unsigned full_width_twin(const std::uint8_t* text, std::size_t& length) {
    length = 0;
    const sjis_char b = text[0];
    if (b < first_half_width || b > last_half_width) return 0;
    const std::size_t place = b - first_half_width;
    const sjis_char after = text[1];
    const sjis_char joined = after == half_voiced_mark        ? half_twins.voiced[place]
                             : after == half_semi_voiced_mark ? half_twins.semi_voiced[place]
                                                              : none;
    if (joined != none) {
        length = 2;
        return joined;
    }
    if (half_twins.alone[place] == none) return 0;
    length = 1;
    return half_twins.alone[place];
}

vu_spelling read_vu_spelling(const std::uint8_t* text) {
    vu_spelling spelling;
    spelling.vu_length = vu_length(text);
    if (spelling.vu_length == 0) return spelling;
    spelling.alone = vu_alone_kana();
    const std::uint8_t* vowel = text + spelling.vu_length;
    for (const vu_row& row : vu_rows) {
        if (row.vowel == none) continue;
        for (sjis_char form : {row.vowel, hiragana_of(row.vowel), half_width_of(row.vowel)}) {
            std::size_t length = 0;
            if (!starts_with(vowel, form, length)) continue;
            spelling.vowel_length = length;
            spelling.with_vowel = row.kana;
            return spelling;
        }
    }
    return spelling;
}

}  // namespace sjgrep
