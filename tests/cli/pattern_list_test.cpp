// Long pattern lists end to end: every expression of a list, at and past a hundred of them and
// around a thousand bytes of file, selects the line that holds it and only it; the lines of a
// list file in each of its forms; blank lines; AND-joined lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::program_result;

// Words that are none of them a part of another: w00001, w00002, ... The first is padded with x
// to `first_length` bytes when that is longer.
std::vector<std::string> numbered_words(std::size_t count, std::size_t first_length = 0) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        words.push_back("w" + std::string(5 - std::min<std::size_t>(5, number.size()), '0') +
                        number);
    }
    if (first_length > words.front().size()) words.front().resize(first_length, 'x');
    return words;
}

std::string list_text(const std::vector<std::string>& words, const std::string& line_end,
                      bool last_ended) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += words[i] + (i + 1 < words.size() || last_ended ? line_end : "");
    return text;
}

// An input in which each word stands on a line of its own between lines that hold none, and
// the lines that the words select.
struct word_input {
    std::string text;
    std::string selected;
};

word_input input_for(const std::vector<std::string>& words) {
    word_input input;
    for (const std::string& word : words) {
        input.text += "no word here\r\n";
        input.selected += "<" + word + ">\r\n";
        input.text += "<" + word + ">\r\n";
    }
    input.text += "w000 w00 x\r\n";
    return input;
}

void expect_every_word_selects(const std::string& list, const std::vector<std::string>& words,
                               const std::string& what) {
    const word_input input = input_for(words);
    const program_result r = test::run_sjgrep({"-f", "list.txt"}, input.text, {{"list.txt", list}});
    EXPECT_TRUE(r.out == input.selected) << what;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.status, 0) << what;
}

TEST(PatternLists, EveryExpressionOfALongListSelectsItsLine) {
    for (std::size_t count : {100u, 101u, 150u, 1000u}) {
        const std::vector<std::string> words = numbered_words(count);
        for (const char* line_end : {"\n", "\r\n"}) {
            for (bool last_ended : {true, false}) {
                expect_every_word_selects(list_text(words, line_end, last_ended), words,
                                          std::to_string(count) + " words, line end " +
                                              ::testing::PrintToString(line_end) +
                                              (last_ended ? "" : ", the last without it"));
            }
        }
    }
}

// Files of 999, 1,000, 1,001 and 5,000 bytes, around the size that all pattern files of a run
// once shared, and a file many times that size.
TEST(PatternLists, FilesAroundAThousandBytesGiveEveryLine) {
    for (std::size_t bytes : {999u, 1000u, 1001u, 5000u, 100000u}) {
        for (bool last_ended : {true, false}) {
            // Words of six bytes and a line feed; the first is padded to fill the size.
            const std::size_t count = bytes / 7 - 1;
            const std::size_t first = bytes - 7 * (count - 1) - (last_ended ? 1 : 0);
            const std::vector<std::string> words = numbered_words(count, first);
            const std::string list = list_text(words, "\n", last_ended);
            ASSERT_EQ(list.size(), bytes);
            expect_every_word_selects(list, words, std::to_string(bytes) + " bytes");
        }
    }
}

TEST(PatternLists, SeveralFilesAndTermsTogether) {
    const std::vector<std::string> words = numbered_words(300);
    const std::vector<std::string> first(words.begin(), words.begin() + 150);
    const std::vector<std::string> second(words.begin() + 150, words.end() - 1);
    const word_input input = input_for(words);
    const program_result r = test::run_sjgrep(
        {"-f", "a.txt", "-f", "b.txt", "-e", words.back()}, input.text,
        {{"a.txt", list_text(first, "\r\n", true)}, {"b.txt", list_text(second, "\n", false)}});
    EXPECT_TRUE(r.out == input.selected);
    EXPECT_EQ(r.status, 0);
}

// -R echoes every expression of a list, each with its join.
TEST(PatternLists, EchoListsEveryExpression) {
    const std::vector<std::string> words = numbered_words(150);
    std::string echo;
    for (std::size_t i = 0; i < words.size(); ++i)
        echo += "Re= \"" + words[i] + (i == 0 ? "\"\r\n" : " (|)\"\r\n");
    echo += "Re= \"z (&)\"\r\n";
    const program_result r = test::run_sjgrep({"-R", "-f", "list.txt", "-&", "z"}, "z w00150\n",
                                              {{"list.txt", list_text(words, "\n", true)}});
    EXPECT_EQ(r.out, echo + "z w00150\n");
    EXPECT_EQ(r.status, 0);
}

// A blank line is the empty expression, which selects a line that holds a single-byte
// character (as `x*` does), not one of double-byte characters only nor an empty one.
TEST(PatternLists, BlankLinesAreEmptyExpressions) {
    const std::string kanji = "\x93\xfa\x96\x7b";  // 日本
    const program_result r = test::run_sjgrep({"-f", "list.txt"}, "abc\n" + kanji + "\nfoo\n\n",
                                              {{"list.txt", "abc\n\nxyz\n"}});
    EXPECT_EQ(r.out, "abc\nfoo\n");
    EXPECT_EQ(r.status, 0);
}

// A 0 byte in a line of a list is a character of that line's expression, with every option
// that rewrites the expression (-F, -x, -u, -p) and in the echo of -R.
TEST(PatternLists, ZeroBytesAreCharactersOfTheirLine) {
    const std::string nul(1, '\0');
    const std::string input = "zx" + nul + "y!z\nx" + nul + "y!\nx y!\nx\n";
    const std::string list = "x" + nul + "y!\n";
    const struct {
        std::vector<std::string> options;
        std::string out;
    } rows[] = {
        {{}, "zx" + nul + "y!z\nx" + nul + "y!\n"},
        {{"-F"}, "zx" + nul + "y!z\nx" + nul + "y!\n"},
        {{"--grep-style", "-x"}, "x" + nul + "y!\n"},
        {{"-u"}, "zx" + nul + "y!z\nx" + nul + "y!\n"},
        {{"-p"}, input},  // ! is |: x, a 0 byte, y, or the empty expression
        {{"-R", "-c"}, "Re= \"x" + nul + "y!\"\r\n2 lines match\r\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = row.options;
        args.insert(args.end(), {"-f", "list.txt"});
        SCOPED_TRACE(::testing::PrintToString(args));
        const program_result r = test::run_sjgrep(args, input, {{"list.txt", list}});
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.status, 0);
    }
    // The place of a fault is counted over the whole line, 0 bytes and all.
    const program_result bad = test::run_sjgrep({"--grep-style", "-f", "list.txt"}, input,
                                                {{"list.txt", "x" + nul + "(\n"}});
    EXPECT_EQ(bad.err, "sjgrep: unmatched ( in expression 1 at character 3\n");
    EXPECT_EQ(bad.status, 2);
}

// Under -a every expression of the list is AND-joined: a line must hold them all.
TEST(PatternLists, AndJoinedListsNeedEveryExpression) {
    const std::vector<std::string> words = numbered_words(150);
    std::string all;
    for (const std::string& word : words)
        all += word + " ";
    const std::string all_but_last = all.substr(0, all.size() - words.back().size() - 1);
    const program_result r =
        test::run_sjgrep({"-a", "-f", "list.txt"}, all + "\n" + all_but_last + "\nw00001\n",
                         {{"list.txt", list_text(words, "\n", true)}});
    EXPECT_EQ(r.out, all + "\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace sjgrep
