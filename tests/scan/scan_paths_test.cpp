// What the scanners find, as data: each case through every path (scanner_tester.h), so that
// the line and block scanners, every prefilter, mapped and read inputs, and the parts of one
// file on several threads must all find the same lines, numbers, areas and counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scanner_tester.h"

namespace sjgrep::test {
namespace {

struct path_case {
    const char* what;
    std::vector<std::string> exprs;
    void (*flags)(run_config&);
    std::string input;
    std::string findings;
    std::vector<int> or_joined = {};
};

// Stands for a row without settings. The loop below calls the row's pointer without testing it, so
// a null pointer would not do.
void none(run_config&) {}

// Holds both line endings, a line with two occurrences (at offsets 2 and 6) and a last line
// without a line feed, which must still be found and numbered 4.
const std::string text = "abc one\r\nno\r\nx abc abc\nlast";

TEST(ScanPaths, FindingsAreTheSameOnEveryPath) {
    const path_case cases[] = {
        {"plain", {"abc"}, none, text, "S:abc one\\r\nS:x abc abc\nE2\n"},
        {"none selected", {"zzz"}, none, text, "E0\n"},
        {"empty input", {"abc"}, none, "", "E0\n"},
        {"numbered",
         {"abc"},
         [](run_config& c) { c.tag_format = true; },
         text,
         "S1:abc one\\r\nS3:x abc abc\nE2\n"},
        {"inverted and numbered",
         {"abc"},
         [](run_config& c) { c.tag_format = true, c.invert = true; },
         text,
         "S2:no\\r\nS4:last\nE2\n"},
        {"first area",
         {"abc"},
         [](run_config& c) { c.area_only = true; },
         text,
         "S:[abc]\nS:[abc]\nE2\n"},
        {"every area",
         {"abc"},
         [](run_config& c) { c.area_only = true, c.global = true; },
         text,
         "S:[abc]\nS:[abc][abc]\nE2\n"},
        {"an empty area is stepped over",
         {"b*"},
         [](run_config& c) { c.area_only = true, c.global = true; },
         "abba\n",
         "S:[][bb][]\nE1\n"},
        {"inverted areas are empty",
         {"abc"},
         [](run_config& c) { c.area_only = true, c.invert = true; },
         text,
         "S:[]\nS:[]\nE2\n"},
        {"every area, in the line",
         {"abc"},
         [](run_config& c) { c.substitute = true, c.global = true; },
         text,
         "S:abc one\\r [0,3]\nP:no\\r\nS:x abc abc [2,3] [6,3]\nP:last\nE2\n"},
        {"an empty area is stepped over, in the line",
         {"b*"},
         [](run_config& c) { c.substitute = true, c.global = true; },
         "abba\n",
         "S:abba [] [1,2] []\nE1\n"},
        {"substitution passes the other lines",
         {"abc"},
         [](run_config& c) { c.substitute = true; },
         text,
         "S:abc one\\r [0,3]\nP:no\\r\nS:x abc abc [2,3]\nP:last\nE2\n"},
        {"substitution without -n passes nothing",
         {"abc"},
         [](run_config& c) { c.substitute = true, c.auto_print = false; },
         text,
         "S:abc one\\r [0,3]\nS:x abc abc [2,3]\nE2\n"},
        {"counts report the first selection",
         {"abc"},
         [](run_config& c) { c.count_only = true; },
         text,
         "S:abc one\\r\nE2\n"},
        {"AND-joined", {"abc", "x"}, none, text, "S:x abc abc\nE1\n"},
        {"OR-joined", {"one", "last"}, none, text, "S:abc one\\r\nS:last\nE2\n", {1}},
        {"OR-joined areas: the earliest",
         {"one", "abc"},
         [](run_config& c) { c.area_only = true; },
         text,
         "S:[abc]\nS:[abc]\nE2\n",
         {1}},
        {"no match starts on a trail byte",
         {"\x82\xa0"},
         none,
         "\x82\x82\xa0\n\x82\xa0\n",
         "S:\x82\xa0\nE1\n"},
    };
    for (const path_case& c : cases) {
        scanner_setup setup;
        setup.exprs = c.exprs;
        setup.or_joined = c.or_joined;
        void (*flags)(run_config&) = c.flags;
        // The name is switched off before the row's own settings run, so a row could switch it on
        // again. The lambda holds a copy of the function pointer and does not depend on the row.
        setup.flags = [flags](run_config& config) {
            config.show_name = false;
            flags(config);
        };
        expect_every_path(setup, c.input, c.findings, c.what);
    }
}

// The lines around each selection, whatever block or part they come from: before and after,
// groups that touch or overlap, at the input's edges, under inversion and with areas.
TEST(ScanPaths, ContextLinesAreTheSameOnEveryPath) {
    const std::string lines = "a1\nb2\nc3\nx4\nd5\ne6\nf7\ng8\nx9\nh10\nx11\ni12\n";
    struct context_case {
        const char* what;
        std::uint32_t before, after;
        bool invert;
        std::string findings;
    } cases[] = {
        {"after", 0, 1, false, "S4:x4\nP5:d5\nS9:x9\nP10:h10\nS11:x11\nP12:i12\nE3\n"},
        {"before", 2, 0, false, "P2:b2\nP3:c3\nS4:x4\nP7:f7\nP8:g8\nS9:x9\nP10:h10\nS11:x11\nE3\n"},
        {"both, overlapping", 3, 3, false,
         "P1:a1\nP2:b2\nP3:c3\nS4:x4\nP5:d5\nP6:e6\nP7:f7\nP8:g8\nS9:x9\nP10:h10\nS11:x11\n"
         "P12:i12\nE3\n"},
        {"inverted", 0, 1, true,
         "S1:a1\nS2:b2\nS3:c3\nP4:x4\nS5:d5\nS6:e6\nS7:f7\nS8:g8\nP9:x9\nS10:h10\nP11:x11\n"
         "S12:i12\nE9\n"},
    };
    for (const context_case& c : cases) {
        scanner_setup setup;
        setup.exprs = {"x"};
        // The lambda keeps a pointer into the table, which outlives every call made with this
        // setup.
        const context_case* row = &c;
        setup.flags = [row](run_config& config) {
            config.show_name = false;
            config.context_given = true;
            config.context_before = row->before;
            config.context_after = row->after;
            config.invert = row->invert;
        };
        expect_every_path(setup, lines, c.findings, c.what);
    }
}

}  // namespace
}  // namespace sjgrep::test
