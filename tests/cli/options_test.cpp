// The option loop, pattern files and the program's base name, run in process.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/io.h"
#include "equiv/equiv.h"
#include "support/memory_channel.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

// One parse: keeps the argument strings alive, since expressions point into them.
struct parsed {
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::unique_ptr<run_config> config = std::make_unique<run_config>();
    regex_engine engine;
    bool go_on = false;
    int status = -1;
    std::string err;

    std::vector<std::string> exprs() const {
        std::vector<std::string> v;
        for (const expr_entry& entry : config->expr_table)
            v.push_back(entry.text);
        return v;
    }
    std::vector<int> markers() const {
        std::vector<int> v;
        for (const expr_entry& entry : config->expr_table)
            v.push_back(entry.and_marker);
        return v;
    }
    std::vector<std::string> files() const {
        return std::vector<std::string>(config->file_list.begin(), config->file_list.end());
    }
};

std::unique_ptr<parsed> parse(std::vector<std::string> args) {
    auto p = std::make_unique<parsed>();
    p->args.push_back("sjgrep");
    p->args.insert(p->args.end(), args.begin(), args.end());
    for (auto& a : p->args)
        p->argv.push_back(a.data());
    p->argv.push_back(nullptr);
    test::memory_channel channel;
    printer out(channel);
    p->go_on =
        parse_options(static_cast<int>(p->args.size()), p->argv.data(), *p->config, out, p->status);
    p->err = channel.err_text;
    return p;
}

using strings = std::vector<std::string>;
// The printer's bytes, before the CR that standard error's text mode puts before a LF.
const std::string needs_term = "Error: option -e,-& or -f needs 2nd term\r\n";

TEST(OptionLoop, SortsArgumentsIntoExpressionsAndFiles) {
    struct row {
        strings args;
        strings exprs;
        strings files;
    };
    const row rows[] = {
        {{"a", "b", "c"}, {"a"}, {"b", "c"}},
        // Once the table holds an expression, every plain argument is a file name.
        {{"-e", "a", "b", "c"}, {"a"}, {"b", "c"}},
        {{"a", "-e", "b", "c"}, {"a", "b"}, {"c"}},
        // The argument of -e may itself look like an option.
        {{"-e", "-x", "file"}, {"-x"}, {"file"}},
        {{"-e", "/t", "-e", "-"}, {"/t", "-"}, {}},
        // A lone '-' is an empty cluster, not standard input.
        {{"-", "abc", "-", "f"}, {"abc"}, {"f"}},
        // The letter that takes an argument may stand anywhere in its cluster.
        {{"-ce", "x", "y"}, {"x"}, {"y"}},
        {{"\x82\xa0", "\x95\x5c.txt"}, {"\x82\xa0"}, {"\x95\x5c.txt"}},
        {{"", ""}, {""}, {""}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        auto p = parse(r.args);
        ASSERT_TRUE(p->go_on) << p->err;
        EXPECT_EQ(p->exprs(), r.exprs);
        EXPECT_EQ(p->files(), r.files);
    }
}

TEST(OptionLoop, LettersActInOrderAndLaterOnesOverride) {
    auto lc = parse({"-l", "-c", "x"});
    EXPECT_EQ(lc->config->count_only, 1);
    EXPECT_EQ(lc->config->list_only, 0);
    auto cl = parse({"-cl", "x"});
    EXPECT_EQ(cl->config->list_only, 1);
    EXPECT_EQ(cl->config->count_only, 0);
    EXPECT_EQ(cl->config->show_name, 1);

    auto iz = parse({"-i", "-z", "x"});
    EXPECT_EQ(iz->config->equiv_table, fuzzy_table);
    auto zi = parse({"-Zi", "x"});
    EXPECT_EQ(zi->config->equiv_table, case_table);

    // -n clears auto_print and then does what -t does; -c after it clears the tags again.
    auto nc = parse({"-hnc", "x"});
    EXPECT_EQ(nc->config->auto_print, 0);
    EXPECT_EQ(nc->config->tag_format, 0);
    EXPECT_EQ(nc->config->count_only, 1);
    EXPECT_EQ(nc->config->show_name, 0);

    auto mw = parse({"-lmw", "x"});
    EXPECT_EQ(mw->config->area_only, 1);
    EXPECT_EQ(mw->config->list_only, 0);
    EXPECT_TRUE(mw->config->matching.word_mode);
    EXPECT_FALSE(mw->config->matching.longest_match);

    auto rest = parse({"-gprRsv", "x"});
    EXPECT_EQ(rest->config->global, 1);
    EXPECT_EQ(rest->config->pipe_translate, 1);
    EXPECT_EQ(rest->config->echo_exprs, 1);
    EXPECT_EQ(rest->config->substitute, 1);
    EXPECT_EQ(rest->config->invert, 1);
}

TEST(OptionLoop, DoubleDashEndsTheOptions) {
    struct row {
        strings args;
        strings exprs;
        strings files;
        bool count_only;
    };
    const row rows[] = {
        {{"--", "-c", "f"}, {"-c"}, {"f"}, false},
        {{"-c", "--", "--", "-", "-e"}, {"--"}, {"-", "-e"}, true},
        {{"-e", "a", "--", "-x", "/y"}, {"a"}, {"-x", "/y"}, false},
        // The argument of a letter that takes one is taken before "--" is looked at.
        {{"-e", "--", "-c", "x"}, {"--"}, {"x"}, true},
        {{"--", "/tmp", "-"}, {"/tmp"}, {"-"}, false},
        {{"--"}, {}, {}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        auto p = parse(r.args);
        ASSERT_TRUE(p->go_on) << p->err;
        EXPECT_EQ(p->exprs(), r.exprs);
        EXPECT_EQ(p->files(), r.files);
        EXPECT_EQ(p->config->count_only, r.count_only);
    }
}

// On Windows an argument that starts with '/' is an option cluster; elsewhere it is an
// expression or a file name like any other.
TEST(OptionLoop, SlashFollowsThePlatform) {
    struct row {
        strings args;
        strings exprs;
        strings files;
        bool tag_format;
    };
    const row posix_rows[] = {
        {{"root", "/etc/passwd"}, {"root"}, {"/etc/passwd"}, false},
        {{"x", "/tmp"}, {"x"}, {"/tmp"}, false},
        {{"/", "/"}, {"/"}, {"/"}, false},
        {{"-t", "/t", "/"}, {"/t"}, {"/"}, true},
    };
    const row windows_rows[] = {
        {{"x", "/tmp"}, {"x"}, {}, true},
        {{"/", "x", "/"}, {"x"}, {}, false},
        {{"/e", "/t", "f"}, {"/t"}, {"f"}, false},
    };
    for (const row& r : slash_starts_options ? std::span<const row>(windows_rows)
                                             : std::span<const row>(posix_rows)) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        auto p = parse(r.args);
        ASSERT_TRUE(p->go_on) << p->err;
        EXPECT_EQ(p->exprs(), r.exprs);
        EXPECT_EQ(p->files(), r.files);
        EXPECT_EQ(p->config->tag_format, r.tag_format);
    }
}

TEST(OptionLoop, LongOptionsAndTheLettersBesideThem) {
    struct row {
        strings args;
        bool utf8;
        color_choice color;
    };
    const row rows[] = {
        {{"x"}, false, color_choice::never},
        {{"-u", "x"}, true, color_choice::never},
        {{"-cuw", "x"}, true, color_choice::never},
        {{"x", "--utf8"}, true, color_choice::never},
        // Without a value --color means auto; the last one given wins.
        {{"--color", "x"}, false, color_choice::automatic},
        {{"--color=auto", "x"}, false, color_choice::automatic},
        {{"--color=always", "x"}, false, color_choice::always},
        {{"--colour=always", "--color=never", "x"}, false, color_choice::never},
        {{"--color=never", "--colour", "-u", "x"}, true, color_choice::automatic},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        auto p = parse(r.args);
        ASSERT_TRUE(p->go_on) << p->err;
        EXPECT_EQ(p->exprs(), strings{"x"});
        EXPECT_EQ(p->config->utf8, r.utf8);
        EXPECT_EQ(p->config->color, r.color);
    }
    // After "--", or as the argument of -e, a long option is a plain argument.
    auto plain = parse({"-e", "--help", "--", "--color=x"});
    ASSERT_TRUE(plain->go_on) << plain->err;
    EXPECT_EQ(plain->exprs(), strings{"--help"});
    EXPECT_EQ(plain->files(), strings{"--color=x"});
    EXPECT_EQ(plain->config->color, color_choice::never);
}

TEST(OptionLoop, LongOptionErrorsStopWithTheirTexts) {
    const std::string usage =
        "Usage: sjgrep [-acefghilmnopstvwz&?] expr [file] ...\r\n"
        "       sjgrep -? for HELP\r\n";
    const std::string bad_color = "Error: option --color takes never, always or auto\r\n";
    struct row {
        strings args;
        std::string err;
    };
    const row rows[] = {
        // Unknown names, prefixes of names, names in another case.
        {{"--nothing", "x"}, usage},
        {{"x", "--col"}, usage},
        {{"--HELP"}, usage},
        {{"---"}, usage},
        {{"--=auto"}, usage},
        // A value to an option that takes none.
        {{"--utf8=yes", "x"}, usage},
        {{"--help="}, usage},
        {{"--version=1"}, usage},
        // A value that the option does not take.
        {{"--color=yes", "x"}, bad_color},
        {{"--color=", "x"}, bad_color},
        {{"--color=Always", "x"}, bad_color},
        {{"--colour=none", "x"}, "Error: option --colour takes never, always or auto\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        auto p = parse(r.args);
        EXPECT_FALSE(p->go_on);
        EXPECT_EQ(p->status, 2);
        EXPECT_EQ(p->err, r.err);
    }
}

TEST(OptionLoop, AndOrSwitchesMarkOnlyLaterTerms) {
    auto p = parse({"a", "-e", "b", "-a", "-e", "c", "-o", "-e", "d", "-&", "e"});
    ASSERT_TRUE(p->go_on);
    EXPECT_EQ(p->exprs(), (strings{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(p->markers(), (std::vector<int>{0, 0, 1, 0, 1}));
    // The first plain argument keeps marker 0 even under -a.
    auto q = parse({"-a", "a", "-e", "b"});
    EXPECT_EQ(q->markers(), (std::vector<int>{0, 1}));
}

TEST(OptionLoop, FailingTermTakersStopWithTheirText) {
    const strings cases[] = {
        {"-e"},             // no next argument
        {"x", "-&"},        // no next argument
        {"-&", "x"},        // -& cannot be the first expression
        {"-ef", "x", "y"},  // two takers in one cluster
        {"-e&", "x", "y"},
        {"-f", "missing"},  // the pattern file cannot be opened
    };
    for (const strings& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto p = parse(args);
        EXPECT_FALSE(p->go_on);
        EXPECT_EQ(p->status, 2);
        EXPECT_EQ(p->err, needs_term);
    }
}

TEST(OptionLoop, TermTakersHaveNoLimit) {
    strings args;
    strings exprs;
    for (int i = 0; i < 150; ++i) {
        args.insert(args.end(), {i % 2 == 0 ? "-e" : "-&", std::to_string(i)});
        exprs.push_back(std::to_string(i));
    }
    auto p = parse(args);
    ASSERT_TRUE(p->go_on) << p->err;
    EXPECT_EQ(p->exprs(), exprs);
    EXPECT_EQ(p->markers()[101], 1);
}

TEST(OptionLoop, UnknownLetterStopsWithUsageButKeepsEarlierFlags) {
    auto p = parse({"-iy", "abc"});
    EXPECT_FALSE(p->go_on);
    EXPECT_EQ(p->status, 2);
    EXPECT_EQ(p->config->equiv_table, case_table);
    EXPECT_EQ(p->err,
              "Usage: sjgrep [-acefghilmnopstvwz&?] expr [file] ...\r\n"
              "       sjgrep -? for HELP\r\n");
    // Letters are compared as unsigned bytes: a high byte is unknown, not a crash.
    auto high = parse({"-\x82\xa0"});
    EXPECT_FALSE(high->go_on);
    EXPECT_EQ(high->status, 2);
}

TEST(ProgramName, BaseNameUpToTheFirstDotLowerCased) {
    const std::pair<const char*, const char*> rows[] = {
        {"C:\\BIN\\SJGREP.EXE", "sjgrep"},
        {"/usr/local/bin/sjgrep", "sjgrep"},
        {"./my.tools\\v1.2/Tool.Final.exe", "tool"},
        {"SearchJapaneseText", "searchjapanesetext"},
        {"dir/", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [path, name] : rows) {
        run_config config;
        config.program_name = "stale";
        set_program_name(config, path);
        EXPECT_EQ(config.program_name, name) << (path ? path : "(null)");
    }
}

// Pattern files live in a fresh folder; the loop reads them by path.
class PatternFile : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& contents) {
        std::filesystem::path p = folder_.path() / name;
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }

    test::temp_folder folder_;
    const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(PatternFile, LinesBecomeExpressionsInTextMode) {
    // After the -f, "file" is a file name when the load gave lines, and the expression when it
    // left the table empty.
    struct row {
        std::string contents;
        strings exprs;
        strings files;
    };
    const row rows[] = {
        {"abc\r\n\x82\xa0\r\n", {"abc", "\x82\xa0"}, {"file"}},
        // The last line is taken with or without its LF.
        {"a\nb", {"a", "b"}, {"file"}},
        {"a\r\nb\r", {"a", "b"}, {"file"}},
        {"x", {"x"}, {"file"}},
        {"\n\n", {"", ""}, {"file"}},  // blank lines are empty expressions
        {"\n", {""}, {"file"}},
        {"a\n\x1A"
         "b\n",
         {"a"},
         {"file"}},  // Ctrl-Z ends the text
        {"a\nb\x1A"
         "c\n",
         {"a", "b"},
         {"file"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.contents));
        std::string path = write("p.txt", r.contents);
        auto p = parse({"-f", path, "file"});
        ASSERT_TRUE(p->go_on) << p->err;
        EXPECT_EQ(p->exprs(), r.exprs);
        EXPECT_EQ(p->files(), r.files);
    }
}

// A word list of exactly `bytes` bytes in lines of the words w1, w2, ..., each ended by
// `line_end`; the last word is padded with x to fill the size, and ended too if `last_ended`.
struct word_list {
    std::string text;
    strings words;
};

word_list make_word_list(std::size_t bytes, const std::string& line_end, bool last_ended) {
    word_list list;
    while (list.text.size() < bytes) {
        std::string word = "w" + std::to_string(list.words.size() + 1);
        const std::size_t room = bytes - list.text.size();
        if (room < 2 * (word.size() + line_end.size())) {
            const std::size_t length = last_ended ? room - line_end.size() : room;
            word.resize(length, 'x');
            list.text += word + (last_ended ? line_end : "");
            list.words.push_back(word);
            break;
        }
        list.text += word + line_end;
        list.words.push_back(word);
    }
    return list;
}

// Pattern files are read whole, whatever their size: every line is an expression.
TEST_F(PatternFile, FilesOfAnySizeGiveEveryLine) {
    for (std::size_t bytes : {999u, 1000u, 1001u, 5000u, 200000u}) {
        for (const std::string line_end : {"\n", "\r\n"}) {
            for (bool last_ended : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << bytes << " bytes, line end " << ::testing::PrintToString(line_end)
                             << (last_ended ? "" : ", last line without it"));
                const word_list list = make_word_list(bytes, line_end, last_ended);
                ASSERT_EQ(list.text.size(), bytes);
                auto p = parse({"-f", write("list.txt", list.text), "file"});
                ASSERT_TRUE(p->go_on) << p->err;
                EXPECT_EQ(p->exprs(), list.words);
                EXPECT_EQ(p->files(), strings{"file"});
            }
        }
    }
}

TEST_F(PatternFile, NextLoadKeepsALastLineWithoutLineFeed) {
    auto p = parse({"-f", write("p.txt", "abc"), "-f", write("q.txt", "x\ny"), "-e", "z"});
    ASSERT_TRUE(p->go_on) << p->err;
    EXPECT_EQ(p->exprs(), (strings{"abc", "x", "y", "z"}));
}

TEST_F(PatternFile, EmptyOrMissingFileFails) {
    std::string empty = write("empty.txt", "");
    std::string only_ctrl_z = write("z.txt",
                                    "\x1A"
                                    "abc\n");
    for (const std::string& path : {empty, only_ctrl_z, (dir_ / "none").string(), dir_.string()}) {
        run_config config;
        EXPECT_EQ(load_pattern_file(config, path.c_str()), 0) << path;
        EXPECT_TRUE(config.expr_table.empty());
    }
}

TEST_F(PatternFile, MarkersFollowAndModeForEveryLine) {
    std::string lines;
    for (int i = 0; i < 150; ++i)
        lines += std::to_string(i) + "\n";
    auto p = parse({"x", "-a", "-f", write("many.txt", lines), "-o", "-e", "y"});
    ASSERT_TRUE(p->go_on) << p->err;
    ASSERT_EQ(p->config->expr_table.size(), 152u);
    EXPECT_EQ(p->err, "");
    const std::vector<int> markers = p->markers();
    EXPECT_EQ(std::count(markers.begin() + 1, markers.begin() + 151, 1), 150);
    EXPECT_EQ(markers[151], 0);
    EXPECT_STREQ(p->config->expr_table[150].text, "149");
}

// Each load keeps its own text: the expressions of earlier loads stay intact however much the
// later ones read.
TEST_F(PatternFile, LoadsKeepTheirTexts) {
    const word_list big = make_word_list(100000, "\n", true);
    run_config config;
    ASSERT_EQ(load_pattern_file(config, write("small.txt", "abc\n").c_str()), 1);
    ASSERT_EQ(load_pattern_file(config, write("big.txt", big.text).c_str()), 1);
    ASSERT_EQ(load_pattern_file(config, write("last.txt", "y").c_str()), 1);
    ASSERT_EQ(config.expr_table.size(), big.words.size() + 2);
    EXPECT_STREQ(config.expr_table[0].text, "abc");
    EXPECT_EQ(config.expr_table[big.words.size()].text, big.words.back());
    EXPECT_STREQ(config.expr_table.back().text, "y");
    EXPECT_EQ(config.expr_table[0].source, expr_source::file_first_line);
    EXPECT_EQ(config.expr_table[1].source, expr_source::file_first_line);
    EXPECT_EQ(config.expr_table[2].source, expr_source::file_line);
}

}  // namespace
}  // namespace sjgrep
