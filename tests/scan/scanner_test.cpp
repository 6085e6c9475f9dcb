// The two scanners in process, through the program's printer: input edges and read
// boundaries, headers, lists and counts, every line-mode output form, failures and what follows
// them, and random runs in which block mode, line mode and every prefilter must agree with
// matching every line. Former bugs are at the end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/io.h"
#include "equiv/equiv.h"
#include "scan/block_reader.h"
#include "scanner_harness.h"

namespace sjgrep::test {
namespace {

// The printer's own bytes: the CR that standard error's text mode puts before a LF is not here.
const std::string re_error_text = "Re error\r\n";
const std::string null_string_text = "Null string matched with -m or -s(r) option\r\n";

scanner_setup plain(std::vector<std::string> exprs) {
    scanner_setup s;
    s.exprs = std::move(exprs);
    s.flags = [](run_config& c) { c.show_name = 0; };
    return s;
}

// The start of a text, for messages about outputs of megabytes.
std::string shown(const std::string& s) {
    return s.size() <= 200 ? s : s.substr(0, 200) + "...";
}

// The output of both scanners, also with every line sent to the matcher (which the prefilter
// must not change), and with the input read or mapped in blocks of a few bytes (so that most
// lines cross a block's end) or of a megabyte.
void expect_all_scanners(const scanner_setup& setup, const std::string& input,
                         const std::string& expected, const std::string& what) {
    for (const bool filtered : {true, false}) {
        for (const std::size_t window : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20}) {
            scanner_setup s = setup;
            s.use_literals = filtered;
            s.mapped_window = window;
            for (scanner which : {scanner::lines, scanner::blocks}) {
                const scanner_result r = run_scanner(which, s, input);
                EXPECT_TRUE(r.out == expected)
                    << what << (which == scanner::lines ? " (lines" : " (blocks")
                    << (filtered ? "" : ", every line") << ", mapped blocks of " << window
                    << "): " << shown(r.out);
                EXPECT_EQ(r.err, "") << what;
            }
        }
    }
}

TEST(Scanners, InputEdges) {
    struct edge {
        const char* what;
        std::string input;
        const char* expr;
        std::string expected;
    };
    const edge cases[] = {
        {"empty input", "", "b", ""},
        {"ends with LF", "ab\n", "b", "ab\n"},
        {"final Ctrl-Z after LF", "ab\n\x1A", "b", "ab\n"},
        {"final Ctrl-Z without LF", "ab\r\nb\x1A", "b", "ab\r\nb\r\n"},
        {"Ctrl-Z alone", "\x1A", "b", ""},
        {"Ctrl-Z inside",
         "a\x1A"
         "b\r\nb\x1A\x1A",
         "b",
         "a\x1A"
         "b\r\nb\x1A\r\n"},
        {"0 byte: text behind it is matched", std::string("xb\0yb\n", 6), "y",
         std::string("xb\0yb\n", 6)},
        {"0 byte: the whole line is written", std::string("xb\0yb\n", 6), "x",
         std::string("xb\0yb\n", 6)},
        {"no literal occurrence", "abc\r\ndef\r\n", "xyz", ""},
        {"two literals on one line", "abc xyz\r\nq\r\n", "abc|xyz", "abc xyz\r\n"},
        {"literal in a line that does not match", "abcd\r\nab c\r\n", "abc$|b c", "ab c\r\n"},
        {"empty lines", "\n\n\nab\n\n", "b", "ab\n"},
    };
    for (const edge& c : cases)
        expect_all_scanners(plain({c.expr}), c.input, c.expected, c.what);
}

// A last line without LF gets the line end of the line before it, or the platform's when it is
// the only line.
TEST(Scanners, UnfinishedLastLineGetsTheInputsOwnLineEnd) {
    const std::string native = native_line_end_is_crlf ? "\r\n" : "\n";
    struct edge {
        const char* what;
        std::string input;
        std::string expected;
    };
    const edge cases[] = {
        {"after LF", "ab\nxb", "ab\nxb\n"},
        {"after CR LF", "ab\r\nxb", "ab\r\nxb\r\n"},
        {"after an empty LF line", "\nxb", "xb\n"},
        {"after an empty CR LF line", "\r\nxb", "xb\r\n"},
        {"the line before counts, not the first", "ab\r\nb\nxb", "ab\r\nb\nxb\n"},
        {"the line before counts, not the first (CR LF)", "ab\nb\r\nxb", "ab\nb\r\nxb\r\n"},
        {"a lone CR is no line end", "ab\rb\nxb", "ab\rb\nxb\n"},
        {"Ctrl-Z after the last line", "ab\nxb\x1A", "ab\nxb\n"},
        {"a CR ending the last line stays", "ab\nxb\r", "ab\nxb\r\n"},
        {"one line", "xb", "xb" + native},
        {"one line and Ctrl-Z", "xb\x1A", "xb" + native},
        {"one line ending in CR", "xb\r", "xb\r" + native},
    };
    for (const edge& c : cases)
        expect_all_scanners(plain({"b"}), c.input, c.expected, c.what);

    // The line before lies in an earlier block: the last line is carried over, or grows the
    // block over several reads.
    for (const std::string line_end : {"\n", "\r\n"}) {
        const std::string line = std::string(98, '.') + line_end;
        std::string lines;
        while (lines.size() + line.size() < scan_read_size - 3)
            lines += line;
        expect_all_scanners(plain({"hit"}), lines + "a hit across the read",
                            "a hit across the read" + line_end, "carried last line");
        const std::string long_line = "hit" + std::string(3 * scan_read_size, 'x');
        expect_all_scanners(plain({"hit"}), "a" + line_end + long_line, long_line + line_end,
                            "last line of several reads");
    }
    const std::string long_line = "hit" + std::string(3 * scan_read_size, 'x');
    expect_all_scanners(plain({"hit"}), long_line, long_line + native, "one line of several reads");
}

// Lines that end exactly where the first read ends, with and without a last line feed, and a
// line that the read boundary cuts.
TEST(Scanners, LinesAtTheReadBoundary) {
    const std::string filler_line = std::string(98, '.') + "\r\n";
    std::string head;
    while (head.size() + filler_line.size() < scan_read_size - 200)
        head += filler_line;
    auto padded = [&](std::string tail) {
        std::string s = head + std::string(scan_read_size - head.size() - tail.size() - 2, '-');
        return s + "\r\n" + tail;
    };
    const std::string at_end = padded("hit here\r\n");
    ASSERT_EQ(at_end.size(), scan_read_size);
    expect_all_scanners(plain({"hit"}), at_end, "hit here\r\n", "line feed at the boundary");
    expect_all_scanners(plain({"hit"}), at_end + "hit 2", "hit here\r\nhit 2\r\n", "one more line");
    const std::string no_lf = padded("last hit");
    ASSERT_EQ(no_lf.size(), scan_read_size);
    expect_all_scanners(plain({"hit"}), no_lf, "last hit\r\n", "last line ends the read");
    const std::string cut = padded("hi") + "t cut\r\nhit\r\n";
    expect_all_scanners(plain({"hit"}), cut, "hit cut\r\nhit\r\n", "line across the boundary");
    const std::string ctrl_z = padded("hit\x1A") + "z\r\n";
    expect_all_scanners(plain({"hit"}), ctrl_z, "hit\x1Az\r\n", "Ctrl-Z ending the first read");
}

TEST(Scanners, LineOfSeveralMegabytes) {
    std::string long_line(5 * 1024 * 1024, 'x');
    long_line.replace(3 * 1024 * 1024, 6, "needle");
    const std::string input = "needle 1\r\n" + long_line + "\r\nneedle 2\r\n";
    expect_all_scanners(plain({"needle"}), input, input, "long line");
    expect_all_scanners(plain({"needle [0-9]"}), input, "needle 1\r\nneedle 2\r\n", "around it");
}

TEST(Scanners, HeadersListsAndCounts) {
    const std::string input = "one abc\r\ntwo\r\nthree abc\r\n";
    scanner_setup s = plain({"abc"});
    s.input_name = "f";
    s.flags = [](run_config&) {};
    expect_all_scanners(s, input, "File f:\r\none abc\r\nthree abc\r\n", "header");
    expect_all_scanners(s, "two\r\n", "", "no header without a selection");
    s.flags = [](run_config& c) { c.count_only = 1; };
    expect_all_scanners(s, input, "File f:\r\n2 lines match\r\n", "count");
    s.flags = [](run_config& c) { c.list_only = 1; };
    expect_all_scanners(s, input, "File f:\r\n", "list");
    // On standard input (no header) list mode writes the selected lines.
    s.flags = [](run_config& c) { c.list_only = 1, c.show_name = 0; };
    expect_all_scanners(s, input, "one abc\r\nthree abc\r\n", "list without header");
}

// A matcher failure (here: memory that cannot be had for a line of 3000 `a`): reported once,
// the output so far written, the rest of the input not searched, the count still written; the
// next input fails at its first line that reaches the matcher, and a line without the literal
// never does.
TEST(Scanners, MatcherFailureEndsTheInput) {
    const std::string slow = "c" + std::string(3000, 'a') + "xb\r\n";
    const std::vector<std::string> inputs = {"cab\r\n" + slow + "cab\r\n", "zzz\r\ncab\r\n"};
    for (scanner which : {scanner::lines, scanner::blocks}) {
        // The word end leaves the expression to the backtracker, whose visited set needs more
        // than the memory allowed on the slow line.
        scanner_setup s = plain({"c(a|aa)*b\\>"});
        s.matcher_bytes = 4096;
        auto r = run_scanner(which, s, inputs);
        EXPECT_EQ(r[0].out, "cab\r\n");
        EXPECT_EQ(r[0].err, re_error_text);
        EXPECT_TRUE(r[0].outcome.selected && r[0].outcome.failed);
        EXPECT_EQ(r[1].out, "");
        EXPECT_EQ(r[1].err, re_error_text);
        EXPECT_FALSE(r[1].outcome.selected);

        s.flags = [](run_config& c) { c.show_name = 0, c.count_only = 1; };
        r = run_scanner(which, s, inputs);
        EXPECT_EQ(r[0].out, "1 lines match\r\n");
        EXPECT_EQ(r[1].out, "");

        // List mode leaves the input at its first selection, before the slow line.
        s.flags = [](run_config& c) { c.list_only = 1; };
        s.input_name = "f";
        r = run_scanner(which, s, inputs);
        EXPECT_EQ(r[0].out, "File f:\r\n");
        EXPECT_EQ(r[0].err, "");
    }
    // With the same memory the line is answered: it holds no match.
    scanner_setup s = plain({"c(a|aa)*b\\>"});
    s.flags = [](run_config& c) { c.count_only = 1; };
    EXPECT_EQ(run_scanner(scanner::blocks, s, inputs[0]).out, "2 lines match\r\n");
}

struct form_case {
    const char* what;
    std::vector<std::string> exprs;
    void (*flags)(run_config&);
    const char* replacement;
    const char* input_name;
    std::string input;
    std::string expected;
};

// Every line-mode output form, with the prefilter and with every line matched.
TEST(LineScanner, OutputForms) {
    const std::string text = "ab ab\r\nxyz\r\nab\r\n";
    const std::string long_replacement(300, 'R');
    const form_case cases[] = {
        {"tags",
         {"ab"},
         [](run_config& c) { c.tag_format = 1; },
         nullptr,
         "f",
         text,
         "f  1:ab ab\r\nf  3:ab\r\n"},
        {"tags without name",
         {"xyz"},
         [](run_config& c) { c.tag_format = 1; },
         nullptr,
         nullptr,
         "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nxyz\r\n",
         "12:xyz\r\n"},
        {"inverted",
         {"ab"},
         [](run_config& c) { c.invert = 1; },
         nullptr,
         nullptr,
         text,
         "xyz\r\n"},
        {"inverted tags",
         {"ab"},
         [](run_config& c) { c.invert = 1, c.tag_format = 1; },
         nullptr,
         nullptr,
         text,
         "2:xyz\r\n"},
        {"area", {"b."}, [](run_config& c) { c.area_only = 1; }, nullptr, nullptr, text, "b \r\n"},
        {"every area, tagged",
         {"b"},
         [](run_config& c) { c.area_only = 1, c.global = 1, c.tag_format = 1; },
         nullptr,
         nullptr,
         text,
         "1:b\r\n1:b\r\n3:b\r\n"},
        {"count areas",
         {"ab"},
         [](run_config& c) { c.count_only = 1, c.global = 1, c.area_only = 1; },
         nullptr,
         nullptr,
         text,
         "2 lines match\r\n3 times match\r\n"},
        {"count with -g only",
         {"ab"},
         [](run_config& c) { c.count_only = 1, c.global = 1; },
         nullptr,
         nullptr,
         text,
         "2 lines match\r\n"},
        {"replace first",
         {"ab"},
         [](run_config& c) { c.substitute = 1; },
         "[&]",
         nullptr,
         text,
         "[&] ab\r\nxyz\r\n[&]\r\n"},
        {"replace all",
         {"ab"},
         [](run_config& c) { c.substitute = 1, c.global = 1; },
         "Q",
         nullptr,
         text,
         "Q Q\r\nxyz\r\nQ\r\n"},
        {"replace, no auto print",
         {"ab"},
         [](run_config& c) { c.substitute = 1, c.auto_print = 0; },
         "Q",
         nullptr,
         text,
         "Q ab\r\nQ\r\n"},
        {"replace all, no auto print",
         {"b"},
         [](run_config& c) { c.substitute = 1, c.global = 1, c.auto_print = 0; },
         "",
         nullptr,
         text,
         "a a\r\na\r\n"},
        {"long replacement",
         {"y"},
         [](run_config& c) { c.substitute = 1, c.global = 1; },
         long_replacement.c_str(),
         nullptr,
         "y\r\nxyzy\r\n",
         long_replacement + "\r\nx" + long_replacement + "z" + long_replacement + "\r\n"},
        {"OR chain takes the earlier area",
         {"z", "x"},
         [](run_config& c) { c.area_only = 1; },
         nullptr,
         nullptr,
         text,
         "x\r\n"},
    };
    for (const form_case& c : cases) {
        scanner_setup s = plain(c.exprs);
        if (c.exprs.size() > 1) s.or_joined = {1};
        s.flags = [&c](run_config& config) {
            config.show_name = 0;
            c.flags(config);
        };
        s.replacement = c.replacement;
        s.input_name = c.input_name;
        scanner_setup unfiltered = s;
        unfiltered.use_literals = false;
        EXPECT_EQ(run_scanner(scanner::lines, s, c.input).out, c.expected) << c.what;
        EXPECT_EQ(run_scanner(scanner::lines, unfiltered, c.input).out, c.expected) << c.what;
    }
}

// An empty area where one is written: the output so far goes out, then the message, and the
// input ends without count lines.
TEST(LineScanner, NullStringFailure) {
    struct failure_case {
        const char* what;
        const char* expr;
        void (*flags)(run_config&);
        const char* expected;
    };
    const failure_case cases[] = {
        {"-m", "x*", [](run_config& c) { c.area_only = 1; }, "xx\r\n"},
        {"-v -m", "q", [](run_config& c) { c.area_only = 1, c.invert = 1; }, ""},
        {"-c -g -m", "x*", [](run_config& c) { c.count_only = 1, c.global = 1, c.area_only = 1; },
         ""},
        {"-s", "x*", [](run_config& c) { c.substitute = 1; }, "Y\r\n"},
    };
    for (const failure_case& c : cases) {
        scanner_setup s = plain({c.expr});
        s.flags = [&c](run_config& config) {
            config.show_name = 0;
            c.flags(config);
        };
        s.replacement = "Y";
        const auto r = run_scanner(scanner::lines, s, "xx\r\nabc\r\nxx\r\n");
        EXPECT_EQ(r.out, c.expected) << c.what;
        EXPECT_EQ(r.err, null_string_text) << c.what;
        EXPECT_TRUE(r.outcome.failed) << c.what;
    }
}

TEST(LineScanner, SubstitutionThatReplacesNothingSelectsNothing) {
    scanner_setup s = plain({"q"});
    s.flags = [](run_config& c) { c.show_name = 0, c.substitute = 1; };
    s.replacement = "Y";
    const auto r = run_scanner(scanner::lines, s, "ab\r\ncd");
    EXPECT_EQ(r.out, "ab\r\ncd\r\n");
    EXPECT_FALSE(r.outcome.selected);
}

// A plain string that the prefilter finds selects its line without the matcher only where it
// starts on a character boundary, a 0 byte before it or not; elsewhere the matcher decides. Here ソ
// (83 5C) and "ab" stand after lead bytes whose second bytes are their first.
TEST(Scanners, PlainStringsSelectOnlyAtCharacterBoundaries) {
    const std::string so = "\x83\x5c";
    const std::string input =
        "\x82\x83\x5c\r\n"  // ソ's bytes from a trail byte on
        "\x82\x83\x5cx" +
        so + "\r\n"                            // and once more on a boundary
        + std::string("a\0", 2) + so + "\r\n"  // behind a 0 byte
        + so +
        "\r\n"
        "\x82"
        "ab\r\n"  // a trail byte 'a', then 'b'
        "\x82"
        "ab ab\r\n";
    expect_all_scanners(
        plain({so}), input,
        "\x82\x83\x5cx" + so + "\r\n" + std::string("a\0", 2) + so + "\r\n" + so + "\r\n", "ソ");
    expect_all_scanners(plain({"ab"}), input,
                        "\x82"
                        "ab ab\r\n",
                        "ab");
    // Tags and inversion in line mode, which the candidate settles the same way.
    for (const char* expr : {"\x83\x5c", "ab"}) {
        scanner_setup s = plain({expr});
        for (const bool invert : {false, true}) {
            s.flags = [invert](run_config& c) {
                c.show_name = 0, c.tag_format = 1, c.invert = invert;
            };
            scanner_setup unfiltered = s;
            unfiltered.use_literals = false;
            EXPECT_EQ(run_scanner(scanner::lines, s, input).out,
                      run_scanner(scanner::lines, unfiltered, input).out)
                << expr << (invert ? " -v" : "");
        }
    }
}

// Random Shift-JIS texts and expressions: block mode, line mode and line mode without the
// prefilter select the same lines in the same order, with and without headers, -c and -l.
TEST(Scanners, BlockModeSelectsWhatLineModeSelects) {
    const std::vector<std::string> words = {"ab",       "abc",
                                            "x",        "\x93\xfa\x96\x7b",  // 日本
                                            "\x8c\xea", "\x82\xa0\x82\xa2",  // 語, あい
                                            "\xb1\xb2", " ",
                                            "\x83\x5c",  // ｱｲ, ソ (trail byte 0x5C)
                                            "Ab",       "_1",
                                            "\x81\x40"};  // full-width blank
    const std::vector<std::string> exprs = {
        "ab", "abc|x", "\x93\xfa\x96\x7b", "\x8c\xea|ab", "[\x82\xa0x]", "a.c", "b+c", "\\\\",
        "[^x]+", "\x83\x5c", "(ab|\xb1)\xb2*", "[a-c]b", "x*ab", "ab\\>", "\\<ab", "\x82\xa2",
        "A|\x81\x40",
        // operators standing as atoms, and moved after a literal by a rewrite
        "*a", "a|*b", "ab(?c)", "aa(*)**b"};
    std::mt19937 rng(4711);
    for (int trial = 0; trial < 300; ++trial) {
        std::string input;
        const int lines = static_cast<int>(rng() % 30);
        for (int i = 0; i < lines; ++i) {
            const int n = static_cast<int>(rng() % 8);
            for (int j = 0; j < n; ++j)
                input += words[rng() % words.size()];
            input += rng() % 4 ? "\r\n" : "\n";
        }
        if (rng() % 3 == 0) input += words[rng() % words.size()];
        scanner_setup s;
        s.exprs = {exprs[rng() % exprs.size()]};
        if (rng() % 3 == 0) s.exprs.push_back(exprs[rng() % exprs.size()]);
        s.word_mode = rng() % 4 == 0;
        s.input_name = "f";
        const unsigned mode = rng() % 4;
        s.flags = [mode](run_config& c) {
            c.show_name = mode != 0;
            c.count_only = mode == 2;
            c.list_only = mode == 3;
        };
        scanner_setup unfiltered = s;
        unfiltered.use_literals = false;
        scanner_setup mapped = s;
        mapped.mapped_window = 1 + rng() % 40;
        const std::string blocks = run_scanner(scanner::blocks, s, input).out;
        ASSERT_EQ(run_scanner(scanner::lines, s, input).out, blocks)
            << "expr " << s.exprs[0] << " input " << input;
        ASSERT_EQ(run_scanner(scanner::lines, unfiltered, input).out, blocks)
            << "expr " << s.exprs[0] << " input " << input;
        for (scanner which : {scanner::lines, scanner::blocks})
            ASSERT_EQ(run_scanner(which, mapped, input).out, blocks)
                << "mapped in blocks of " << mapped.mapped_window << ", expr " << s.exprs[0]
                << " input " << input;
    }
}

// The prefilter in line mode skips lines unseen; every output form must still be what
// matching every line gives (tags count the skipped lines, substitution copies them).
TEST(LineScanner, PrefilterChangesNoOutputForm) {
    const std::vector<std::string> words = {"ab", "abc", "x", "\x93\xfa\x96\x7b", " ", "\x82\xa0"};
    const std::vector<std::string> exprs = {"ab", "abc|x", "\x93\xfa", "b+c?", "\x82\xa0|x"};
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        std::string input;
        const int lines = static_cast<int>(rng() % 20);
        for (int i = 0; i < lines; ++i) {
            const int n = static_cast<int>(rng() % 6);
            for (int j = 0; j < n; ++j)
                input += words[rng() % words.size()];
            input += "\r\n";
        }
        scanner_setup s;
        s.exprs = {exprs[rng() % exprs.size()]};
        s.input_name = "f";
        s.replacement = "<R>";
        const unsigned mode = rng() % 6;
        const bool global = rng() % 2;
        s.flags = [mode, global](run_config& c) {
            c.show_name = 0;
            c.global = global;
            c.tag_format = mode == 0 || mode == 2;
            c.area_only = mode == 1 || mode == 2;
            c.substitute = mode == 3 || mode == 4;
            c.auto_print = mode != 4;
            c.count_only = mode == 5;
            if (mode == 5) c.area_only = 1;
        };
        scanner_setup unfiltered = s;
        unfiltered.use_literals = false;
        ASSERT_EQ(run_scanner(scanner::lines, s, input).out,
                  run_scanner(scanner::lines, unfiltered, input).out)
            << "mode " << mode << " expr " << s.exprs[0] << " input " << input;
    }
}

// The prefilters beyond the required literals: inverted runs (a plain first expression, or
// the start strings of a first state), OR-joined plain strings, and expressions without a
// literal whose first state has few start strings or whose first characters have few spellings.
// Each must give what matching every line gives, in every output form that these runs allow, and in
// both scanners where they apply.
TEST(Scanners, EveryPrefilterAgreesWithMatchingEveryLine) {
    const std::vector<std::string> words = {"ab",       "abc",      "x",        "\x93\xfa\x96\x7b",
                                            " ",        "\x82\xa0", "\xb1",     "aa",
                                            "\x83\x41", "_",        "\x82\xad", "\xb8",
                                            "\x83\x5f", "\xc0\xde", "U"};
    // Plain strings, classes with few or many start bytes, a word-end, one that backtracks
    // much on runs of `a`, and a negated class.
    const std::vector<std::string> exprs = {
        "ab", "x", "\x93\xfa", "[\x82\xa0x]+", "[a-c]x*", "[\x83\x40-\x83\x96]", "\xb1|ab", "ab\\>",
        "(a|aa)*c", "[^x]", "\\<a", "*a", "+a+", "a|*b", "ab(?c)", "aa(*)**b", "cc(*)",
        // the fuzzy forms of words, whose first characters give the prefixes
        "[\x83\x4e\x82\xad\xb8]([\x83\x5f\x82\xbe]|\xc0\xde)", "[Uu\x82\x74]([ab]|\x82\xad)x*"};
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 600; ++trial) {
        scanner_setup s;
        s.exprs = {exprs[rng() % exprs.size()]};
        const unsigned more = rng() % 3;
        for (unsigned i = 0; i < more; ++i) {
            s.exprs.push_back(exprs[rng() % exprs.size()]);
            if (rng() % 2) s.or_joined.push_back(static_cast<int>(i + 1));
        }
        s.input_name = "f";
        const unsigned mode = rng() % 6;
        const bool invert = rng() % 2;
        std::string input;
        const int lines = static_cast<int>(rng() % 20);
        for (int i = 0; i < lines; ++i) {
            const int n = static_cast<int>(rng() % 7);
            for (int j = 0; j < n; ++j)
                input += words[rng() % words.size()];
            if (rng() % 40 == 0) input += std::string(40, 'a');
            input += "\r\n";
        }
        s.flags = [mode, invert](run_config& c) {
            c.show_name = mode == 4;
            c.invert = invert;
            c.tag_format = mode == 1;
            c.count_only = mode == 2 || mode == 3;
            c.global = c.area_only = mode == 3;
            c.list_only = mode == 4;
            c.area_only = c.area_only || mode == 5;
        };
        scanner_setup unfiltered = s;
        unfiltered.use_literals = false;
        scanner_setup mapped = s;
        mapped.mapped_window = 1 + rng() % 40;
        const scanner_result expected = run_scanner(scanner::lines, unfiltered, input);
        for (const scanner_setup* run : std::vector<const scanner_setup*>{&s, &mapped}) {
            const scanner_result got = run_scanner(scanner::lines, *run, input);
            ASSERT_EQ(got.out, expected.out)
                << "mode " << mode << " invert " << invert << " mapped in blocks of "
                << run->mapped_window << " exprs " << s.exprs.size() << " " << s.exprs[0] << " "
                << s.exprs.back() << " err " << expected.err << " input " << input;
            ASSERT_EQ(got.err, expected.err) << "expr " << s.exprs[0] << " input " << input;
        }
        if (!invert && s.or_joined.empty() && (mode == 0 || mode == 2 || mode == 4)) {
            s.flags = [mode](run_config& c) {
                c.show_name = mode == 4;
                c.count_only = mode == 2;
                c.list_only = mode == 4;
            };
            const scanner_result blocks = run_scanner(scanner::blocks, s, input);
            ASSERT_EQ(blocks.out, run_scanner(scanner::blocks, unfiltered, input).out)
                << "blocks, expr " << s.exprs[0] << " input " << input;
        }
    }
}

// Long OR-joined chains, searched by their needles all at once: plain strings (typed or
// escaped; an occurrence on a trail byte, or under -i in the other case of a double-byte
// character, is no match), expressions with required literals, with first strings only, and
// with neither (the empty expression among them), under -i, -w and -z, inverted or not, in
// every output form. Each run must give what matching every line with the plain chain gives.
TEST(LineScanner, ChainNeedlesAgreeWithMatchingEveryLine) {
    const std::vector<std::string> words = {
        "ab",       "AB",       "Ab",       "abc",      "b",        "x",        " ",    "\\",
        "\x93\xfa", "\x95\x5c", "\x83\x41", "\x83\x61", "\x82\x60", "\x82\x81", "\xb1", "1",
        "\x82\xa0", "_",        "\x83\x5c", "\x83\x4a", "aq",       "AQ",       "c"};
    const std::vector<std::string> exprs = {
        // plain strings
        "ab", "AB", "abc", "b", "x", "A", "\x93\xfa", "\x95\x5c", "\\\\", "a\\.b", "\x82\x60",
        "\x82\x60"
        "b",
        "\x82\x81\x82\x60", "\x83\x41", "ab\x83\x41", "\x83\x61", "1_", "b \xb1", "\x83\x4a",
        // required literals, first strings, neither
        "ab[0-9]*", "x.*\x93\xfa", "(a|\x95\x5c)x", "[ab]+c", "[\x82\xa0x]", "^ab", "ab$", "\\<ab",
        "b+", "", "\x83[\x41\x61]", "a\\q", "(ab|\x95\x5c)c?"};
    std::mt19937 rng(26);
    for (int trial = 0; trial < 800; ++trial) {
        scanner_setup s;
        const std::size_t count = 2 + rng() % (trial % 8 == 0 ? 120 : 30);
        for (std::size_t i = 0; i < count; ++i) {
            s.exprs.push_back(exprs[rng() % exprs.size()]);
            if (i > 0) s.or_joined.push_back(static_cast<int>(i));
        }
        std::string input;
        const int lines = static_cast<int>(rng() % 25);
        for (int i = 0; i < lines; ++i) {
            const int n = static_cast<int>(rng() % 8);
            for (int j = 0; j < n; ++j)
                input += words[rng() % words.size()];
            input += "\r\n";
        }
        s.input_name = "f";
        s.replacement = "<R>";
        const unsigned mode = rng() % 8;
        const bool invert = mode != 6 && rng() % 3 == 0;
        const unsigned table = rng() % 4;
        s.word_mode = rng() % 4 == 0;
        s.colour = mode == 7;
        s.flags = [mode, invert, table](run_config& c) {
            c.show_name = mode == 4;
            c.invert = invert;
            c.tag_format = mode == 1;
            c.count_only = mode == 2 || mode == 3;
            c.global = mode == 3 || mode == 5 || mode == 6;
            c.area_only = mode == 3 || mode == 5;
            c.list_only = mode == 4;
            c.substitute = mode == 6;
            c.equiv_table = table == 1 ? case_table : table == 2 ? fuzzy_table : nullptr;
        };
        scanner_setup unfiltered = s;
        unfiltered.use_literals = false;
        scanner_setup mapped = s;
        mapped.mapped_window = 1 + rng() % 40;
        const scanner_result expected = run_scanner(scanner::lines, unfiltered, input);
        for (const scanner_setup* run : {&s, &mapped}) {
            const scanner_result got = run_scanner(scanner::lines, *run, input);
            ASSERT_EQ(got.out, expected.out)
                << "trial " << trial << " mode " << mode << " invert " << invert << " table "
                << table << " word " << s.word_mode << " mapped " << run->mapped_window << " exprs "
                << ::testing::PrintToString(s.exprs) << " input "
                << ::testing::PrintToString(input);
            ASSERT_EQ(got.err, expected.err) << "trial " << trial;
        }
    }
}

// With colour every non-empty area of a selected line is marked, as -g would find them, in the
// OR-joined chain too; empty matches mark nothing; inverted lines have no areas.
TEST(LineScanner, ColourMarksEveryArea) {
    const std::string ms = "\33[01;31m\33[K", end = "\33[m\33[K";
    const std::string kanji = "\x93\x8C";  // 東
    const struct {
        const char* what;
        std::vector<std::string> exprs;
        std::string input;
        std::string out;
        bool invert = false;
    } cases[] = {
        {"every area",
         {"ab|c"},
         "xab c ab\r\n",
         "x" + ms + "ab" + end + " " + ms + "c" + end + " " + ms + "ab" + end + "\r\n"},
        {"double-byte areas",
         {kanji},
         kanji + "x" + kanji + "\r\n",
         ms + kanji + end + "x" + ms + kanji + end + "\r\n"},
        {"OR-joined terms", {"a", "b"}, "ba\r\n", ms + "b" + end + ms + "a" + end + "\r\n"},
        {"empty matches", {"x*"}, "axxa\r\n", "a" + ms + "xx" + end + "a\r\n"},
        {"inverted", {"a"}, "b\r\n", "b\r\n", true},
    };
    for (const auto& c : cases) {
        scanner_setup s = plain(c.exprs);
        if (c.exprs.size() > 1) s.or_joined = {1};
        const bool invert = c.invert;
        s.flags = [invert](run_config& config) {
            config.show_name = false;
            config.invert = invert;
        };
        s.colour = true;
        EXPECT_EQ(run_scanner(scanner::lines, s, c.input).out, c.out) << c.what;
    }
}

// Each further area of a line is searched from the end of the one before, which starts a
// character, and the matcher walks the characters from there: on a line of lead-class bytes
// the walks of all its areas step over each byte a bounded number of times. (Walked from the
// line start, they stepped over the line once per area: time that grew with its square.)
TEST(LineScanner, TheAreasOfALineWalkItsCharactersOnce) {
    const std::string equals = "\x81\x81";  // ＝, whose second byte is a lead byte too
    const std::size_t characters = 2000;
    const std::string line(2 * characters, '\x81');
    const std::string ms = "\33[01;31m\33[K", end = "\33[m\33[K";
    auto repeated = [characters](const std::string& part) {
        std::string out;
        for (std::size_t i = 0; i < characters; ++i)
            out += part;
        return out;
    };
    const struct {
        const char* what;
        std::vector<std::string> exprs;
        void (*flags)(run_config&);
        bool or_joined;
        bool colour;
        std::string expected;
    } cases[] = {
        {"-c -g -m",
         {"."},
         [](run_config& c) { c.count_only = 1, c.global = 1, c.area_only = 1; },
         false,
         false,
         "1 lines match\r\n2000 times match\r\n"},
        {"-m -g, a negated class",
         {"[^a]"},
         [](run_config& c) { c.area_only = 1, c.global = 1; },
         false,
         false,
         repeated(equals + "\r\n")},
        {"-s -g",
         {"."},
         [](run_config& c) { c.substitute = 1, c.global = 1; },
         false,
         false,
         repeated("R") + "\n"},
        {"-m -g, AND-joined",
         {".", equals},
         [](run_config& c) { c.area_only = 1, c.global = 1; },
         false,
         false,
         repeated(equals + "\r\n")},
        {"-m -g, OR-joined",
         {"x", "."},
         [](run_config& c) { c.area_only = 1, c.global = 1; },
         true,
         false,
         repeated(equals + "\r\n")},
        {"colour", {"."}, [](run_config&) {}, false, true, repeated(ms + equals + end) + "\n"},
        {"-m -g, colour",
         {"."},
         [](run_config& c) { c.area_only = 1, c.global = 1; },
         false,
         true,
         repeated(ms + equals + end + "\r\n")},
    };
    for (const auto& c : cases) {
        scanner_setup s = plain(c.exprs);
        if (c.or_joined) s.or_joined = {1};
        s.flags = [&c](run_config& config) {
            config.show_name = 0;
            c.flags(config);
        };
        s.replacement = "R";
        s.colour = c.colour;
        const scanner_result r = run_scanner(scanner::lines, s, line + "\n");
        EXPECT_TRUE(r.out == c.expected) << c.what << ": " << shown(r.out);
        EXPECT_LE(r.boundary_steps, 2 * line.size()) << c.what;
    }
}

// An operator standing as an atom (after no atom, a bar or another operator) is no text, and
// one that a rewrite moves after a literal makes that literal optional or repeated (ab(?c) is
// ab?c, aa(*)**b is aa***b, cc(*) is cc*). The prefilter keeps the literals that every match
// holds, or else the start strings; in every form, under -i, -w and -v, and in AND- and
// OR-joined chains, the scanners select what matching every line selects.
TEST(Scanners, OperatorsStandingAsAtomsKeepATruePrefilter) {
    const struct {
        const char* expr;
        std::vector<std::string> needles;
    } plans[] = {
        {"*a", {"a"}},
        {"+a+", {"\x17"}},  // no literal: the start string of the operator's
                            // position
        {"a|*b", {"a", "b"}},
        {"ab(?c)", {"c"}},
        {"aa(*)**b", {"b"}},
    };
    for (const auto& c : plans)
        EXPECT_EQ(prefilter_needles(plain({c.expr})), c.needles) << c.expr;
    scanner_setup folded = plain({"*a"});
    folded.flags = [](run_config& c) { c.equiv_table = case_table; };
    EXPECT_EQ(prefilter_needles(folded), std::vector<std::string>{"a"});

    const std::string input =
        "a\r\nA\r\n*a\r\n\x16"
        "a\r\nac\r\nAC\r\nabc\r\nb\r\nx b\r\nab\r\ncc\r\nc\r\nC x\r\n\x17\r\naab\r\nzz\r\n";
    const char* const exprs[] = {"*a", "+a+", "a|*b", "ab(?c)", "aa(*)**b", "cc(*)"};
    const struct {
        const char* what;
        void (*flags)(run_config&);
        int word_mode;
        const char* second;  // a second expression, or null
        bool or_joined;
        bool blocks;  // the block scanner takes the form too
    } forms[] = {
        {"plain", [](run_config&) {}, 0, nullptr, false, true},
        {"-i", [](run_config& c) { c.equiv_table = case_table; }, 0, nullptr, false, true},
        {"-w", [](run_config&) {}, 1, nullptr, false, true},
        {"-v", [](run_config& c) { c.invert = 1; }, 0, nullptr, false, false},
        {"-c", [](run_config& c) { c.count_only = 1; }, 0, nullptr, false, true},
        {"-n -m -g", [](run_config& c) { c.tag_format = 1, c.area_only = 1, c.global = 1; }, 0,
         nullptr, false, false},
        {"-& x", [](run_config&) {}, 0, "x", false, true},
        {"-& a as the second", [](run_config&) {}, 0, "a", false, true},
        {"-e b", [](run_config&) {}, 0, "b", true, false},
        {"-e b -i", [](run_config& c) { c.equiv_table = case_table; }, 0, "b", true, false},
        {"-v -e b", [](run_config& c) { c.invert = 1; }, 0, "b", true, false},
    };
    for (const char* expr : exprs) {
        for (const auto& form : forms) {
            scanner_setup s = plain({expr});
            if (form.second != nullptr) s.exprs.push_back(form.second);
            if (form.or_joined) s.or_joined = {1};
            s.word_mode = form.word_mode;
            s.flags = [&form](run_config& c) {
                c.show_name = 0;
                form.flags(c);
            };
            scanner_setup unfiltered = s;
            unfiltered.use_literals = false;
            const std::string what = std::string(expr) + " " + form.what;
            const scanner_result expected = run_scanner(scanner::lines, unfiltered, input);
            EXPECT_EQ(run_scanner(scanner::lines, s, input).out, expected.out) << what;
            if (form.blocks) {
                EXPECT_EQ(run_scanner(scanner::blocks, s, input).out, expected.out) << what;
            }
        }
    }
    // The rewritten forms do match: the literal before the moved operator is not required.
    EXPECT_EQ(run_scanner(scanner::lines, plain({"ab(?c)"}), input).out, "ac\r\nabc\r\n");
    EXPECT_EQ(run_scanner(scanner::lines, plain({"aa(*)**b"}), input).out, "abc\r\nab\r\naab\r\n");
    EXPECT_EQ(run_scanner(scanner::lines, plain({"cc(*)"}), input).out, "ac\r\nabc\r\ncc\r\nc\r\n");
}

// ---- Former bugs ---------------------------------------------------------------------------

// A literal taken from an operator standing as an atom (`*` at the start) holds its token
// code, and the extraction counted it as required although a star followed it: the prefilter
// then passed over a line that the expression matches (here by an empty match).
TEST(Scanners, LiteralOfAnOperatorAtomRulesNoLineOut) {
    scanner_setup s = plain({"*******(*)****0*"});
    s.flags = [](run_config& c) {
        c.show_name = false;
        c.count_only = true;
    };
    expect_all_scanners(s, std::string("\xa4\0", 2), "1 lines match\r\n", "operator atom");
}

// A rewrite that moved an operator behind a literal (aaa(*)**b is aaa***b, whose third a is
// starred) left that literal in the required one, "aaa", and the prefilter passed over lines
// that match, such as "aab".
TEST(Scanners, LiteralMadeOptionalByARewriteRulesNoLineOut) {
    expect_all_scanners(plain({"aaa(*)**b"}), "aab\r\nab\r\naaab\r\n", "aab\r\naaab\r\n",
                        "aaa(*)**b");
    expect_all_scanners(plain({"xabc(?d)"}), "xabd\r\nxab\r\n", "xabd\r\n", "xabc(?d)");
}

// -w was applied to every expression of the chain; it belongs to the first one (and OR-joined
// ones), and AND-joined terms are matched as written.
TEST(Scanners, WordModeAffectsTheFirstExpressionOnly) {
    scanner_setup s = plain({"abc", "xy", "z"});
    s.word_mode = 1;
    expect_all_scanners(s, "abc xyz\r\nabcd xyz\r\nabc xy\r\nxyz abc\r\n", "abc xyz\r\nxyz abc\r\n",
                        "-w with -&");
}

// Under -v the lines that the prefilter passed over were still selected after a matcher
// failure, in that input and in later ones.
// After a failure no line is selected: neither the lines that the prefilter passes over under
// -v, nor those that substitution would copy, in this input or a later one.
TEST(Scanners, NothingIsSelectedAfterAFailure) {
    const std::string slow = "c" + std::string(3000, 'a') + "xb\r\n";
    const std::vector<std::string> inputs = {"zz\r\n" + slow + "zz\r\n", "zz\r\ncab\r\nzz\r\n"};
    const struct {
        const char* what;
        void (*flags)(run_config&);
        std::string first_out;
    } cases[] = {
        {"-v", [](run_config& c) { c.invert = 1; }, "zz\r\n"},
        {"-n -v", [](run_config& c) { c.invert = 1, c.tag_format = 1; }, "1:zz\r\n"},
        {"-s", [](run_config& c) { c.substitute = 1; }, "zz\r\n"},
    };
    for (const auto& c : cases) {
        scanner_setup s = plain({"c(a|aa)*b\\>"});  // for the backtracker, as above
        s.matcher_bytes = 4096;
        s.flags = c.flags;
        s.replacement = "R";
        auto r = run_scanner(scanner::lines, s, inputs);
        EXPECT_EQ(r[0].out, c.first_out) << c.what;
        EXPECT_EQ(r[0].err, re_error_text) << c.what;
        EXPECT_EQ(r[1].out, "") << c.what;
        EXPECT_EQ(r[1].err, re_error_text) << c.what;
        EXPECT_FALSE(r[1].outcome.selected) << c.what;
    }
}

}  // namespace
}  // namespace sjgrep::test
