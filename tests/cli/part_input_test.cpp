// Standard input searched as one part of a larger file (--label, --line-offset, --write-lines,
// --groups-before, --line-end-before): the parts of a file, each searched with the lines around
// it, write together what the whole file writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

// CR LF and LF lines, matches next to each other and apart, a last line without LF.
const std::string file_text =
    "a1\r\nb2\r\nc3 a\r\nd4\r\ne5\r\nf6 a\nG7\r\nh8\r\ni9\r\nj10\r\nk11 a\r\nl12\r\nm13 a";

// The lines of file_text, each with its line end.
strings lines_of(const std::string& text) {
    strings lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

std::string join(const strings& lines, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < lines.size(); ++i)
        text += lines[i];
    return text;
}

// The file cut before line `cut` (0-based), each part searched with `margin` lines around it;
// the outputs of the parts, one after the other.
test::program_result in_two_parts(const strings& args, std::size_t cut, std::size_t margin) {
    const strings lines = lines_of(file_text);
    test::program_result joined{"", "", 1};
    const std::size_t bounds[3] = {0, cut, lines.size()};
    for (int part = 0; part < 2; ++part) {
        const std::size_t first = bounds[part];
        const std::size_t end = bounds[part + 1];
        const std::size_t from = first > margin ? first - margin : 0;
        strings part_args = {
            "--grep-style", "--label=f", "-H", "--line-offset=" + std::to_string(from),
            "--write-lines=" + std::to_string(first + 1) + "-" + std::to_string(end)};
        if (part == 1) part_args.push_back("--groups-before");
        part_args.insert(part_args.end(), args.begin(), args.end());
        const test::program_result result =
            test::run_sjgrep(part_args, join(lines, from, end + margin));
        joined.out += result.out;
        joined.err += result.err;
        if (result.status == 0 || result.status == 2) joined.status = result.status;
    }
    return joined;
}

TEST(PartInput, PartsWriteWhatTheWholeFileWrites) {
    const std::vector<strings> searches = {
        {"-n", "a"},
        {"-n", "-C", "1", "a"},
        {"-n", "-A", "2", "a"},
        {"-B", "2", "-n", "a"},
        {"-v", "-C1", "a"},
        {"-o", "-n", "-C1", "a"},
        {"-C", "0", "[0-9]"},
    };
    const std::size_t lines = lines_of(file_text).size();
    for (const strings& search : searches) {
        strings whole_args = {"--grep-style", "-H"};
        whole_args.insert(whole_args.end(), search.begin(), search.end());
        whole_args.push_back("f");
        const test::program_result whole = test::run_sjgrep(whole_args, "", {{"f", file_text}});
        for (std::size_t cut = 1; cut < lines; ++cut) {
            SCOPED_TRACE(::testing::PrintToString(search) + " cut before line " +
                         std::to_string(cut + 1));
            const test::program_result parts = in_two_parts(search, cut, 3);
            EXPECT_EQ(parts.out, whole.out);
            EXPECT_EQ(parts.err, whole.err);
            EXPECT_EQ(parts.status, whole.status);
        }
    }
}

TEST(PartInput, LabelOffsetAndTheLineBefore) {
    struct row {
        strings args;
        std::string input;
        std::string out;
    };
    const std::vector<row> rows = {
        {{"--label=x.txt", "-H", "-n", "--line-offset=41", "a"}, "a\r\nb", "x.txt:42:a\r\n"},
        {{"--label=x.txt", "-c", "a"}, "a\r\nb", "1\n"},
        {{"--label=x.txt", "-H", "-c", "a"}, "a\r\nb", "x.txt:1\n"},
        {{"--label=x.txt", "-l", "a"}, "a\r\nb", "x.txt\n"},
        // A last line without LF takes the end of the line before it, here or before the part.
        {{"--line-offset=7", "-n", "b"}, "a\r\nb", "9:b\r\n"},
        {{"--line-end-before=crlf", "b"}, "b", "b\r\n"},
        {{"--line-end-before=lf", "b"}, "b", "b\n"},
        {{"--write-lines=2-2", "-n", "[ab]"}, "a\r\nb\n", "2:b\n"},
        {{"--groups-before", "-C0", "a"}, "a\r\nb", "--\na\r\n"},
        {{"-C0", "a"}, "a\r\nb", "a\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        strings all = {"--grep-style"};
        all.insert(all.end(), r.args.begin(), r.args.end());
        const test::program_result result = test::run_sjgrep(all, r.input);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.status, 0);
    }
}

TEST(PartInput, BadValuesAreOptionErrors) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"--line-offset=x", "line-offset takes a number of 0 or more"},
        {"--write-lines=5", "write-lines takes two line numbers FIRST-LAST"},
        {"--write-lines=5-2", "write-lines takes two line numbers FIRST-LAST"},
        {"--line-end-before=cr", "line-end-before takes lf or crlf"},
        {"--label", "label takes a name"},
        {"--groups-before=1", ""},
    };
    for (const auto& [option, text] : rows) {
        SCOPED_TRACE(option);
        const test::program_result result = test::run_sjgrep({option, "a"}, "a\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        if (!text.empty()) {
            EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
        }
    }
}

}  // namespace
}  // namespace sjgrep
