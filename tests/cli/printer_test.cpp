// The printer on its own: the forms it gives each report of a scanner, the order of its two
// streams, and when it writes.
#include "cli/printer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/memory_channel.h"

namespace sjgrep {
namespace {

print_format format(bool show_name, bool tag_format, bool auto_print) {
    print_format f;
    f.show_name = show_name;
    f.tag_format = tag_format;
    f.auto_print = auto_print;
    return f;
}

const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(Printer, FormsOfEachReport) {
    const std::string line = "ab cd\r\n";
    const struct {
        const char* what;
        print_format format;
        const char* name;  // null: no input name
        void (*report)(printer&, const std::string&);
        std::string out;
    } cases[] = {
        {"header", format(true, false, true), "f.txt",
         [](printer& p, const std::string&) { p.header(); }, "File f.txt:\r\n"},
        {"tag with the name", format(false, true, true), "f",
         [](printer& p, const std::string&) { p.tag(12); }, "f  12:"},
        {"tag under -n", format(false, true, false), "f",
         [](printer& p, const std::string&) { p.tag(3); }, "3:"},
        {"line", format(false, false, true), nullptr,
         [](printer& p, const std::string& l) {
             const match_area area{bytes(l), 2};
             p.line(bytes(l), bytes(l) + l.size(), std::span<const match_area>(&area, 1));
         },
         "ab cd\r\n"},
        {"area", format(false, false, true), nullptr,
         [](printer& p, const std::string& l) { p.area(bytes(l) + 3, bytes(l) + 5); }, "cd\r\n"},
        {"substitution", format(false, false, true), nullptr,
         [](printer& p, const std::string& l) {
             p.text(bytes(l), bytes(l) + 3);
             p.replacement();
             p.text(bytes(l) + 5, bytes(l) + l.size());
         },
         "ab <R>\r\n"},
        {"counts", format(true, false, true), "f",
         [](printer& p, const std::string&) { p.counts(2, 0), p.counts(0, 5); },
         "2 lines match\r\n5 times match\r\n"},
    };
    for (const auto& c : cases) {
        test::memory_channel channel;
        printer p(channel);
        p.set_format(c.format);
        p.set_replacement("<R>");
        if (c.name != nullptr) p.begin_input(c.name);
        c.report(p, line);
        EXPECT_TRUE(p.end_of_block());
        EXPECT_EQ(channel.out_text, c.out) << c.what;
        EXPECT_EQ(channel.err_text, "") << c.what;
    }
}

print_format grep_format(bool prefix_names, bool tag_format, bool list_only = false,
                         bool null_after_name = false) {
    print_format f;
    f.show_name = false;
    f.tag_format = tag_format;
    f.grep_style = true;
    f.prefix_names = prefix_names;
    if (list_only) f.form = output_form::names;
    f.null_after_name = null_after_name;
    return f;
}

// In grep style: no headers but the bare name under -l; "name:" before lines, areas and the
// lines passed on together when more than one file is named; tags "name:N:"; counts with LF,
// zeros too; areas ended by LF.
TEST(Printer, GrepStyleForms) {
    const std::string text = "ab cd\r\nef\n";
    const struct {
        const char* what;
        print_format format;
        void (*report)(printer&, const std::string&);
        std::string out;
    } cases[] = {
        {"header of a listed file", grep_format(true, false, true),
         [](printer& p, const std::string&) { p.header(); }, "f.txt\n"},
        {"header under --null", grep_format(false, false, true, true),
         [](printer& p, const std::string&) { p.header(); }, std::string("f.txt\0", 6)},
        {"no header outside -l", grep_format(true, false),
         [](printer& p, const std::string&) { p.header(); }, ""},
        {"line of one of several files", grep_format(true, false),
         [](printer& p, const std::string& t) { p.line(bytes(t), bytes(t) + 7, {}); },
         "f.txt:ab cd\r\n"},
        {"line of a single file", grep_format(false, false),
         [](printer& p, const std::string& t) { p.line(bytes(t), bytes(t) + 7, {}); }, "ab cd\r\n"},
        {"tag and line", grep_format(true, true),
         [](printer& p, const std::string& t) {
             p.tag(4);
             p.line(bytes(t), bytes(t) + 7, {});
         },
         "f.txt:4:ab cd\r\n"},
        {"tag of a single file", grep_format(false, true),
         [](printer& p, const std::string&) { p.tag(4); }, "4:"},
        {"lines passed on together", grep_format(true, false),
         [](printer& p, const std::string& t) { p.lines(bytes(t), bytes(t) + t.size()); },
         "f.txt:ab cd\r\nf.txt:ef\n"},
        {"lines of a single file", grep_format(false, false),
         [](printer& p, const std::string& t) { p.lines(bytes(t), bytes(t) + t.size()); },
         "ab cd\r\nef\n"},
        {"area", grep_format(true, false),
         [](printer& p, const std::string& t) { p.area(bytes(t) + 3, bytes(t) + 5); },
         "f.txt:cd\n"},
        {"tagged area", grep_format(false, true),
         [](printer& p, const std::string& t) {
             p.tag(2);
             p.area(bytes(t) + 3, bytes(t) + 5);
         },
         "2:cd\n"},
        {"counts", grep_format(true, false), [](printer& p, const std::string&) { p.counts(2, 0); },
         "f.txt:2\n"},
        {"a zero count", grep_format(true, false),
         [](printer& p, const std::string&) { p.counts(0, 0); }, "f.txt:0\n"},
        {"count of a single file", grep_format(false, false),
         [](printer& p, const std::string&) { p.counts(12, 0); }, "12\n"},
        {"substituted text is left alone", grep_format(true, false),
         [](printer& p, const std::string& t) { p.text(bytes(t), bytes(t) + 7); }, "ab cd\r\n"},
    };
    for (const auto& c : cases) {
        test::memory_channel channel;
        printer p(channel);
        p.set_format(c.format);
        p.begin_input("f.txt");
        c.report(p, text);
        EXPECT_TRUE(p.write_pending());
        EXPECT_EQ(channel.out_text, c.out) << c.what;
        EXPECT_EQ(channel.err_text, "") << c.what;
    }
}

// In grep style the end of a block leaves small output gathered (a count per file would
// otherwise cost a write each); a message still comes after everything before it.
TEST(Printer, GrepStyleGathersSmallOutputAcrossBlocks) {
    test::memory_channel channel;
    printer p(channel);
    p.set_format(grep_format(true, false));
    p.begin_input("a");
    p.counts(1, 0);
    EXPECT_TRUE(p.end_of_block());
    p.begin_input("b");
    p.counts(0, 0);
    EXPECT_TRUE(p.end_of_block());
    EXPECT_EQ(channel.out_text, "");
    p.message("sjgrep: c: No such file or directory\n");
    EXPECT_EQ(channel.out_text, "a:1\nb:0\n");
    EXPECT_EQ(channel.err_text, "sjgrep: c: No such file or directory\n");
    // Without grep style the end of a block writes.
    test::memory_channel plain_channel;
    printer plain(plain_channel);
    plain.begin_input("a");
    plain.counts(2, 0);
    EXPECT_EQ(plain_channel.out_text, "2 lines match\r\n");
}

// Without grep style --null ends the header of a listed file with a NUL byte in place of CR LF.
TEST(Printer, NullAfterTheHeaderName) {
    test::memory_channel channel;
    printer p(channel);
    print_format listed = format(true, false, true);
    listed.null_after_name = true;
    p.set_format(listed);
    p.begin_input("f");
    p.header();
    p.end_of_block();
    EXPECT_EQ(channel.out_text, std::string("File f:\0", 8));
}

// Under UTF-8 output the input's text is converted, broken Shift-JIS as U+FFFD, and so is a
// file name in CP932; the program's own texts stay as they are.
TEST(Printer, Utf8OutputConvertsTheTextAndTheNames) {
    test::memory_channel channel;
    printer p(channel);
    print_format utf8 = format(true, false, true);
    utf8.utf8 = true;
    p.set_format(utf8);
    p.set_replacement("\x8B\x9E");                  // 京
    p.begin_input("\x93\x8C.txt");                  // a CP932 file name: 東.txt
    const std::string line = "\x93\x8C\x82 x\r\n";  // 東, a broken pair, " x"
    p.header();
    p.line(bytes(line), bytes(line) + line.size(), {});
    p.text(bytes(line), bytes(line) + 2);
    p.replacement();
    p.area(bytes(line), bytes(line) + 2);
    p.counts(1, 0);
    EXPECT_EQ(channel.out_text,
              "File \xE6\x9D\xB1.txt:\r\n"
              "\xE6\x9D\xB1\xEF\xBF\xBD x\r\n"
              "\xE6\x9D\xB1\xE4\xBA\xAC"
              "\xE6\x9D\xB1\r\n"
              "1 lines match\r\n");
}

// In colour: every area of a line between the match codes (a double-byte area whole), the name
// and the separators of headers and tags, the line number; -m's area in the match colour.
TEST(Printer, ColourWrapsAreasNamesAndNumbers) {
    test::memory_channel channel;
    printer p(channel);
    print_format coloured = format(true, false, true);
    coloured.colour = true;
    p.set_format(coloured);
    p.begin_input("f");
    const std::string line =
        "a\x93\x8C"
        "b a\r\n";  // a, 東, b, blank, a
    const match_area areas[] = {{bytes(line) + 1, 2}, {bytes(line) + 5, 1}};
    p.header();
    p.line(bytes(line), bytes(line) + line.size(), areas);
    p.area(bytes(line) + 1, bytes(line) + 3);
    coloured.show_name = false;
    coloured.tag_format = true;
    p.set_format(coloured);
    p.begin_input("f");
    p.tag(7);
    p.end_of_block();
    const std::string ms = "\33[01;31m\33[K", end = "\33[m\33[K";
    EXPECT_EQ(channel.out_text,
              "File \33[35m\33[Kf" + end + "\33[36m\33[K:" + end + "\r\n" +       // header
                  "a" + ms + "\x93\x8C" + end + "b " + ms + "a" + end + "\r\n" +  // line
                  ms + "\x93\x8C" + end + "\r\n" +                                // -m area
                  "\33[35m\33[Kf" + end + "  \33[32m\33[K7" + end + "\33[36m\33[K:" + end);
}

TEST(Printer, GrepColorsOverTheDefaults) {
    const struct {
        const char* variable;
        colours want;
    } cases[] = {
        {nullptr, colours{}},
        {"ms=01;32:fn=34", colours{"01;32", "34", "32", "36", true}},
        {"mt=4:ln=:ne", colours{"4", "35", "", "36", false}},
        {"se=1;33:sl=7:cx=1:rv", colours{"01;31", "35", "32", "1;33", true}},
        {"ms=\33[2J:fn=35x", colours{}},  // not a colour code: left alone
        {"::ms", colours{}},
    };
    for (const auto& c : cases) {
        const colours got = colours_from(c.variable);
        const std::string what = c.variable ? c.variable : "(unset)";
        EXPECT_EQ(got.match, c.want.match) << what;
        EXPECT_EQ(got.name, c.want.name) << what;
        EXPECT_EQ(got.number, c.want.number) << what;
        EXPECT_EQ(got.separator, c.want.separator) << what;
        EXPECT_EQ(got.erase, c.want.erase) << what;
    }
}

// Output is held until a flush or a failure; a failure's message follows what came before it.
TEST(Printer, WritesOnFlushAndKeepsTheStreamsInOrder) {
    test::memory_channel channel;
    printer p(channel);
    const std::string line = "x\r\n";
    EXPECT_EQ(p.selected(found_line{bytes(line), bytes(line) + line.size(), 1, {}}),
              sink_step::next);
    EXPECT_EQ(channel.out_text, "");
    EXPECT_EQ(p.failure(scan_failure::matcher, 0), sink_step::failed);
    EXPECT_EQ(channel.out_text, "x\r\n");
    EXPECT_EQ(channel.err_text, "Re error\r\n");
    EXPECT_EQ(p.failure(scan_failure::null_string, 0), sink_step::failed);
    EXPECT_EQ(channel.err_text, "Re error\r\nNull string matched with -m or -s(r) option\r\n");
    EXPECT_TRUE(p.notice("--- No File ---\r\n"));
    EXPECT_EQ(channel.out_text, "x\r\n--- No File ---\r\n");
}

TEST(FormatDecimal, ExactAtAnySize) {
    char buf[24];
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, ""},
        {7, "7"},
        {10, "10"},
        {999999999, "999999999"},
        {1000000000, "1000000000"},
        {18446744073709551615u, "18446744073709551615"}};
    for (const auto& [value, digits] : cases)
        EXPECT_EQ(std::string(buf, format_decimal(buf, value)), digits);
}

}  // namespace
}  // namespace sjgrep
