// The printer on its own: the forms it gives each report of a scanner, the order of its two
// streams, and when it writes.
#include "cli/printer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/memory_channel.h"

namespace sjgrep {
namespace {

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
        {"header",
         {true, false, true},
         "f.txt",
         [](printer& p, const std::string&) { p.header(); },
         "File f.txt:\r\n"},
        {"tag with the name",
         {false, true, true},
         "f",
         [](printer& p, const std::string&) { p.tag(12); },
         "f  12:"},
        {"tag under -n",
         {false, true, false},
         "f",
         [](printer& p, const std::string&) { p.tag(3); },
         "3:"},
        {"line",
         {false, false, true},
         nullptr,
         [](printer& p, const std::string& l) {
             p.line(bytes(l), bytes(l) + l.size(), match_area{bytes(l), 2});
         },
         "ab cd\r\n"},
        {"area",
         {false, false, true},
         nullptr,
         [](printer& p, const std::string& l) { p.area(bytes(l) + 3, bytes(l) + 5); },
         "cd\r\n"},
        {"substitution",
         {false, false, true},
         nullptr,
         [](printer& p, const std::string& l) {
             p.text(bytes(l), bytes(l) + 3);
             p.replacement();
             p.text(bytes(l) + 5, bytes(l) + l.size());
         },
         "ab <R>\r\n"},
        {"counts",
         {true, false, true},
         "f",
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
        EXPECT_TRUE(p.flush());
        EXPECT_EQ(channel.out_text, c.out) << c.what;
        EXPECT_EQ(channel.err_text, "") << c.what;
    }
}

// Under UTF-8 output the input's text is converted, broken Shift-JIS as U+FFFD, while file
// names (already in the file system's encoding) and the program's own texts stay as they are.
TEST(Printer, Utf8OutputConvertsTheTextButNotTheNames) {
    test::memory_channel channel;
    printer p(channel);
    p.set_format(
        print_format{.show_name = true, .tag_format = false, .auto_print = true, .utf8 = true});
    p.set_replacement("\x8B\x9E");                  // 京
    p.begin_input("\xE6\x9D\xB1.txt");              // a UTF-8 file name: 東.txt
    const std::string line = "\x93\x8C\x82 x\r\n";  // 東, a broken pair, " x"
    p.header();
    p.line(bytes(line), bytes(line) + line.size(), match_area{});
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

// Output is held until a flush or a failure; a failure's message follows what came before it.
TEST(Printer, WritesOnFlushAndKeepsTheStreamsInOrder) {
    test::memory_channel channel;
    printer p(channel);
    const std::string line = "x\r\n";
    p.line(bytes(line), bytes(line) + line.size(), match_area{});
    EXPECT_TRUE(p.line_done());
    EXPECT_EQ(channel.out_text, "");
    EXPECT_TRUE(p.failure(scan_failure::matcher));
    EXPECT_EQ(channel.out_text, "x\r\n");
    EXPECT_EQ(channel.err_text, "Re error\r\n");
    EXPECT_TRUE(p.failure(scan_failure::null_string));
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
