// A file searched in parts on several threads gives what one thread gives: every output form
// on inputs whose lines cross the parts' ends, with CR LF and LF, long lines, an unfinished or
// Ctrl-Z-ended last line, and inputs that end early (-l, the null string under -m); alone, and
// among other files of a walk or of the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "common/encoding.h"
#include "common/io.h"
#include "output_forms.h"
#include "support/memory_channel.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

struct run_output {
    std::string out;
    std::string err;
    int status = -1;
};

run_output run_in_process(const strings& args, const run_tuning& tuning) {
    reset_io_state();
    strings words = {"sjgrep"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    test::memory_channel channel;
    const int status = run_sjgrep(static_cast<int>(words.size()), argv.data(), channel, tuning);
    reset_io_state();
    return run_output{channel.out_text, channel.err_text, status};
}

using test::hyouji;

// Lines of every kind the parts may cut between, from a fixed seed.
std::string mixed_text(unsigned seed, const std::string& ending) {
    std::mt19937 random(seed);
    const std::string pieces[] = {"hit", "miss", hyouji, "e", "the of", "HIT", " ", "x"};
    std::string text;
    for (int line = 0; line < 300; ++line) {
        const int words = static_cast<int>(random() % 6);
        for (int w = 0; w < words; ++w)
            text += pieces[random() % 8];
        if (random() % 40 == 0) text += std::string(500, 'y') + "hit";  // longer than a part
        text += random() % 3 == 0 ? "\r\n" : "\n";
    }
    return text + ending;
}

TEST(PartSearch, EveryFormGivesWhatOneThreadGives) {
    std::vector<strings> forms = test::every_output_form();
    forms.push_back({"--grep-style", "-c", "nothing like it"});
    test::temp_folder folder;
    const std::string inputs[] = {mixed_text(1, ""), mixed_text(2, "hit without line end"),
                                  mixed_text(3, "hit\x1A"), "hit\r\n", "only hit"};
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const std::string path = folder / ("input" + std::to_string(i));
        std::ofstream(path, std::ios::binary) << inputs[i];
        for (const strings& form : forms) {
            strings args = form;
            args.push_back(path);
            SCOPED_TRACE(::testing::PrintToString(args));
            strings one_thread = args;
            one_thread.insert(one_thread.begin(), "-j1");
            const run_output one = run_in_process(one_thread, run_tuning{});
            for (const std::uint64_t part_size : {1, 7, 64, 1000}) {
                SCOPED_TRACE(part_size);
                strings threads = args;
                threads.insert(threads.begin(), "-j4");
                const run_output parts = run_in_process(threads, run_tuning{0, part_size});
                EXPECT_EQ(parts.out, one.out);
                EXPECT_EQ(parts.err, one.err);
                EXPECT_EQ(parts.status, one.status);
            }
        }
    }
}

// Large files met in a walk, and large files named among others, are cut into parts that every
// worker helps with: the bytes are those of one thread, whatever the number of threads, for
// files of many parts side by side with small ones and with a large binary file, which the walk
// passes over whole.
TEST(PartSearch, LargeFilesAmongManyGiveWhatOneThreadGives) {
    test::temp_folder folder;
    const std::string top = folder / "t";
    const std::map<std::string, std::string> files = {
        {"/a", mixed_text(4, "")},
        {"/b", "hit small\n"},
        {"/c", std::string("hit\0binary\n", 11) + mixed_text(5, "")},
        {"/d/e", mixed_text(6, "hit without line end")},
        {"/d/f", "miss\n"},
        {"/d/g", mixed_text(7, "hit\x1A")},
    };
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories(std::filesystem::path(top + name).parent_path());
        std::ofstream(top + name, std::ios::binary) << text;
    }
    std::vector<strings> forms = test::every_output_form();
    forms.push_back({"--grep-style", "-q", "hit"});
    const run_tuning small_parts{1000, 200};
    for (const strings& form : forms) {
        for (const bool walk : {true, false}) {
            strings args = form;
            if (walk) {
                args.insert(args.begin(), "--recursive");
                args.push_back(top);
            } else {
                for (const char* name : {"/a", "/b", "/d/e", "/d/g"})
                    args.push_back(top + name);
            }
            SCOPED_TRACE(::testing::PrintToString(args));
            strings one_thread = args;
            one_thread.insert(one_thread.begin(), "-j1");
            const run_output one = run_in_process(one_thread, small_parts);
            for (const char* threads : {"-j3", "-j8"}) {
                SCOPED_TRACE(threads);
                strings many = args;
                many.insert(many.begin(), threads);
                const run_output parts = run_in_process(many, small_parts);
                EXPECT_EQ(parts.out, one.out);
                EXPECT_EQ(parts.err, one.err);
                EXPECT_EQ(parts.status, one.status);
            }
        }
    }
}

// Under --encoding a file in Shift-JIS is still cut into parts, and one in another encoding is
// searched whole, named or met in a walk: a part of it read as Shift-JIS would select other
// lines.
TEST(PartSearch, UnderEncodingOnlyShiftJisIsCut) {
    test::temp_folder folder;
    const std::string sjis = mixed_text(4, "");
    std::string utf8;
    append_cp932_as_utf8(sjis, utf8);
    for (const std::string& text : {sjis, utf8}) {
        const std::string top = folder / "t";
        std::filesystem::create_directories(top);
        std::ofstream(top + "/input", std::ios::binary) << text;
        for (const strings& form :
             {strings{"-n", hyouji}, strings{"-c", hyouji}, strings{"--recursive", "-n", hyouji}}) {
            strings args = {"--grep-style", "--encoding=auto"};
            args.insert(args.end(), form.begin(), form.end());
            args.push_back(form.front() == "--recursive" ? top : top + "/input");
            SCOPED_TRACE(::testing::PrintToString(args));
            strings one_thread = args;
            one_thread.insert(one_thread.begin(), "-j1");
            const run_output one = run_in_process(one_thread, run_tuning{});
            EXPECT_EQ(one.status, 0);
            strings threads = args;
            threads.insert(threads.begin(), "-j4");
            const run_output parts = run_in_process(threads, run_tuning{0, 7});
            EXPECT_EQ(parts.out, one.out);
            EXPECT_EQ(parts.status, one.status);
        }
    }
}

}  // namespace
}  // namespace sjgrep
