// The DOS command line on every build: the split of a command tail, the expansion of file
// patterns through a given directory search, the tail of a full command line, the quoting that
// gives an argument back whole, and where a program path's base name starts.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

// 表 is 0x95 0x5C: its second byte is the code of '\'.
const std::string hyou = "\x95\x5C";

strings texts(const std::vector<command_argument>& arguments) {
    strings out;
    for (const command_argument& a : arguments)
        out.push_back(a.text);
    return out;
}

TEST(CommandLine, SplitsTheTailAsTheStartUpCodeDoes) {
    const struct {
        std::string tail;
        strings args;
    } rows[] = {
        {"", {}},
        {" \t ", {}},
        {"-c abc  file\tx", {"-c", "abc", "file", "x"}},
        {"a b\r c", {"a", "b"}},  // the tail ends at its CR
        {"\"a b\" file", {"a b", "file"}},
        {"\"\" x", {"", "x"}},
        {"\"a b", {"a b"}},                       // a quote open to the end
        {"a\"b c\" d", {"a", "b", "c", "d"}},     // a quote ends an unquoted argument
        {"\"a\"b", {"a", "b"}},                   // the closing quote ends the argument too
        {"a\\\"b \"c\\\"d\"", {"a\"b", "c\"d"}},  // \" is a quote inside and outside quotes
        {"a\\b\\\\ c", {"a\\b\\\\", "c"}},        // other backslashes are ordinary
        // Before a quote, 2n backslashes give n and the quote keeps its meaning; 2n+1 give n
        // and a literal quote.
        {"\"C:\\a b\\\\\" x", {"C:\\a b\\", "x"}},
        {"\"a\\\\\\\" b\" x", {"a\\\" b", "x"}},
        {"a\\\\\"b", {"a\\", "b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\\\\\\\\\"", {"\\\\"}},
        // The second byte of 表 is no backslash: the quote after it closes the argument.
        {"\"" + hyou + "\" x", {hyou, "x"}},
        {hyou + "\"y", {hyou, "y"}},
        {"\"" + hyou + "\\\"\" x", {hyou + "\"", "x"}},  // 表 and \" before the closing quote
        {"x\x82", {"x\x82"}},                            // a lead byte cut by the end stays
    };
    for (const auto& r : rows) {
        EXPECT_EQ(texts(split_command_tail(r.tail)), r.args) << ::testing::PrintToString(r.tail);
    }
}

TEST(CommandLine, OnlyUnquotedWildcardsWithoutAnEscapedQuoteArePatterns) {
    const struct {
        std::string tail;
        bool pattern;
    } rows[] = {
        {"*.txt", true},    {"a?", true},       {"\"*.txt\"", false}, {"abc", false},
        {"a*\\\"b", false}, {"dir\\*.c", true}, {"\"a b*\"", false},
    };
    for (const auto& r : rows) {
        const auto arguments = split_command_tail(r.tail);
        ASSERT_EQ(arguments.size(), 1u) << r.tail;
        EXPECT_EQ(arguments[0].pattern, r.pattern) << r.tail;
    }
}

TEST(CommandLine, PatternsBecomeTheMatchingNamesWithTheirDirectoryPart) {
    const std::map<std::string, strings> directory = {
        {"*.txt", {"b.txt", "a.txt"}}, {"sub\\*.c", {"x.c"}}, {"c:d?", {"d1"}},
        {"a/" + hyou + "\\*", {"f"}},  {hyou + "*", {"t"}},
    };
    const pattern_search search = [&](const std::string& pattern) {
        const auto found = directory.find(pattern);
        return found == directory.end() ? strings{} : found->second;
    };
    const struct {
        std::string tail;
        strings args;
    } rows[] = {
        {"-c x *.txt", {"-c", "x", "b.txt", "a.txt"}},  // in the order of the search
        {"sub\\*.c c:d?", {"sub\\x.c", "c:d1"}},
        {"a/" + hyou + "\\*", {"a/" + hyou + "\\f"}},
        {hyou + "*", {"t"}},  // 表's second byte is no directory separator
        {"*.none \"*.txt\" a?", {"*.none", "*.txt", "a?"}},  // no match, quoted: as typed
    };
    for (const auto& r : rows) {
        strings args;
        for (const command_argument& argument : split_command_tail(r.tail)) {
            const strings expanded = expand_argument(argument, search);
            args.insert(args.end(), expanded.begin(), expanded.end());
        }
        EXPECT_EQ(args, r.args) << r.tail;
    }
}

TEST(CommandLine, TailFollowsTheProgramName) {
    EXPECT_EQ(command_tail("sjgrep.exe -c x"), " -c x");
    EXPECT_EQ(command_tail("\"C:\\a b\\sjgrep.exe\" -c x"), " -c x");
    EXPECT_EQ(command_tail("\"C:\\a b\\sjgrep.exe"), "");
    EXPECT_EQ(command_tail("sjgrep"), "");
}

// Every argument that a quoting exists for comes back whole, never as a pattern.
TEST(CommandLine, QuotingGivesEveryArgumentBackWhole) {
    const strings arguments = {"",
                               "abc",
                               "a b",
                               "\t",
                               "*.txt",
                               "a?",
                               "\"",
                               "a\"b",
                               "a\\\"",
                               "\"\"",
                               "a\\",
                               "\\",
                               hyou,
                               hyou + "\"",
                               "x " + hyou,
                               "-e",
                               "/c",
                               "a\\b c",
                               "\"a b\"",
                               "\x82",
                               "a b\\",
                               "*\\\\",
                               "C:\\a b\\\\\"",
                               "x " + hyou + "\\",
                               hyou + "\\\"",
                               "\\\\\"a b\\"};
    for (const std::string& argument : arguments) {
        const std::optional<std::string> quoted = quote_argument(argument);
        ASSERT_TRUE(quoted.has_value()) << argument;
        const auto back = split_command_tail(*quoted + " next");
        ASSERT_EQ(back.size(), 2u) << argument << " as " << *quoted;
        EXPECT_EQ(back[0].text, argument) << *quoted;
        EXPECT_FALSE(back[0].pattern) << *quoted;
    }
    // A CR ends the tail.
    EXPECT_FALSE(quote_argument("a\rb"));
    EXPECT_EQ(quote_argument("a b\\"), "\"a b\\\\\"");
    EXPECT_EQ(quote_argument("a\\\"b"), "a\\\\\\\"b");
}

TEST(CommandLine, BaseNameStartsAfterTheLastSeparator) {
    const std::string path = "C:\\" + hyou + "\\x\\" + hyou + "sjgrep.exe";
    EXPECT_EQ(base_name_start(path, true), path.size() - 12);
    // Byte by byte, 表's second byte counts as a separator.
    EXPECT_EQ(base_name_start(path, false), path.size() - 10);
    EXPECT_EQ(base_name_start("/usr/bin/sjgrep", false), 9u);
    EXPECT_EQ(base_name_start("sjgrep", true), 0u);
    EXPECT_EQ(base_name_start("a/b\\c", true), 4u);
}

}  // namespace
}  // namespace sjgrep
