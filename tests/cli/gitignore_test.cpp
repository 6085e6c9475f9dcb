// --gitignore: git's wildcard match, and the walk's choice of files against git's own
// (git check-ignore) on generated repositories: nested .gitignore files, negations, "**",
// anchored and directory-only patterns, a parent's .gitignore seen from a walk below it,
// .git/info/exclude, the user's excludes file, and .ignore files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/ignore_rules.h"
#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using strings = std::vector<std::string>;

TEST(Gitignore, GlobsMatchAsGitMatchesThem) {
    const struct {
        const char* pattern;
        const char* text;
        bool pathname;
        bool matches;
    } rows[] = {
        {"*.txt", "a/b.txt", true, false}, {"*.txt", "a/b.txt", false, true},
        {"a/*/c", "a/b/c", true, true},    {"a/*/c", "a/b/x/c", true, false},
        {"a/**/c", "a/c", true, true},     {"a/**/c", "a/b/x/c", true, true},
        {"**/c", "c", true, true},         {"**/c", "x/y/c", true, true},
        {"a/**", "a/b/c", true, true},     {"a/**", "a", true, false},
        {"a**b", "a/x/b", true, false},    {"a?c", "a/c", true, false},
        {"[a-c]x", "bx", true, true},      {"[!a-c]x", "bx", true, false},
        {"[[:digit:]]", "7", true, true},  {"[[:nope:]]", "7", true, false},
        {"\\#a", "#a", true, true},        {"\\*", "x", true, false},
        {"a[/]b", "a/b", true, false},     {"x/**/**/y", "x/y", true, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ignore_glob_matches(r.pattern, r.text, r.pathname), r.matches)
            << r.pattern << " " << r.text << " " << r.pathname;
    }
}

TEST(Gitignore, ListsParseGitsLines) {
    // The second argument is the folder the list belongs to, empty for the root. The string holds
    // C++ escapes, so the list itself reads \#hash and \!bang, where the backslash takes away the
    // special meaning of a leading # or !.
    const ignore_list list(
        "# comment\n\\#hash\n\\!bang\ntrail \\ \nspace  \n!keep.log\n*.log\r\n"
        "dir/\n/anchored\nsub/*.o\n",
        "");
    EXPECT_EQ(list.match("#hash", false), ignore_verdict::ignored);
    EXPECT_EQ(list.match("!bang", false), ignore_verdict::ignored);
    // Unescaped spaces at a line's end are dropped, but an escaped one stays and protects the
    // space before it, so this pattern ends in two spaces.
    EXPECT_EQ(list.match("trail  ", false), ignore_verdict::ignored);
    EXPECT_EQ(list.match("space", false), ignore_verdict::ignored);
    EXPECT_EQ(list.match("x/a.log", false), ignore_verdict::ignored);
    // The last pattern that matches decides: *.log comes after !keep.log.
    EXPECT_EQ(list.match("keep.log", false), ignore_verdict::ignored);
    EXPECT_EQ(list.match("x/dir", true), ignore_verdict::ignored);
    EXPECT_EQ(list.match("x/dir", false), ignore_verdict::none);
    EXPECT_EQ(list.match("anchored", false), ignore_verdict::ignored);
    EXPECT_EQ(list.match("x/anchored", false), ignore_verdict::none);
    EXPECT_EQ(list.match("sub/a.o", false), ignore_verdict::ignored);
    EXPECT_EQ(list.match("x/sub/a.o", false), ignore_verdict::none);
    EXPECT_EQ(list.match("comment", false), ignore_verdict::none);
    // Paths are given from the root even for a list in a subfolder: /a here means d/a. A negation
    // that matches yields kept, which differs from none, the verdict when no pattern matched.
    const ignore_list below("/a\n!b\n", "d/");
    EXPECT_EQ(below.match("d/a", false), ignore_verdict::ignored);
    EXPECT_EQ(below.match("a", false), ignore_verdict::none);
    EXPECT_EQ(below.match("d/x/b", false), ignore_verdict::kept);
}

// The files of the generated trees, each holding "hit", and the patterns their ignore files
// draw from.
const strings file_pool = {
    "a.txt",          "b.log",        "keep.log",       "c.o",           "#hash",
    "!bang",          "root.txt",     "d/a.txt",        "d/b.log",       "d/keep.log",
    "d/e/f.txt",      "d/e/g.md",     "d/gen/x.c",      "build/out.txt", "build/keep.txt",
    "deep/x/y/z.txt", "deep/x/z.txt", "deep/gen/y.txt", "doc/a.txt",     "doc/sub/b.txt",
    "a.md",           "b.md",         "z.tmp",          "cache/c",       "d/cache/c",
    "foo/bar/baz",    "d/e/root.txt", "sp ace",         "d/x.o",         "deep/x/y/w.md",
};
const strings pattern_pool = {
    "*.log",     "!keep.log",  "/root.txt", "root.txt",  "build/",   "!build/keep.txt",
    "**/gen/**", "x/**/z.txt", "d*/",       "\\#hash",   "\\!bang",  "sp\\ ace",
    "e/",        "*.o",        "!d/x.o",    "doc/*.txt", "[a-c].md", "?.tmp",
    "**/cache",  "foo/**",     "/d/e",      "!e/g.md",   "*.md",     "!/a.md",
    "deep/",     "x/",         "!*.txt",    "sub",       "gen/",     "/deep/x/y",
};

struct generated_tree {
    std::map<std::string, std::string> files;  // with the ignore files
    strings searched;                          // the files that hold "hit"
    // Kept apart from files because it is written by the prepare step, once .git/info exists.
    std::string info_exclude;
};

// Draws from 0 to `most` patterns, repeats allowed; their order counts, as the last match decides.
// Plain remainders of mt19937 are used, whose sequence the standard fixes, so a seed names the
// same tree with every standard library.
std::string draw_patterns(std::mt19937& random, int most) {
    std::string text;
    const int count = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < count; ++i)
        text += pattern_pool[random() % pattern_pool.size()] + "\n";
    return text;
}

// Every draw comes from one generator in a fixed order, so adding, removing or moving a draw
// changes the trees of all seeds.
generated_tree generate(unsigned seed) {
    std::mt19937 random(seed);
    generated_tree tree;
    for (const std::string& name : file_pool) {
        if (random() % 4 == 0) continue;
        tree.files[name] = "hit\n";
        tree.searched.push_back(name);
    }
    for (const char* dir : {"", "d/", "deep/", "deep/x/", "d/e/"}) {
        const std::string patterns = draw_patterns(random, 5);
        if (!patterns.empty()) tree.files[std::string(dir) + ".gitignore"] = patterns;
    }
    if (random() % 2 == 0) tree.files["d/.ignore"] = draw_patterns(random, 3);
    tree.info_exclude = draw_patterns(random, 3);
    // The tilde stands for HOME, which both runs set to "home", so the list below serves as the
    // user's excludes file.
    tree.files["home/.gitconfig"] = "[core]\n\texcludesFile = ~/global-ignore\n";
    tree.files["home/global-ignore"] = draw_patterns(random, 3);
    return tree;
}

// What git check-ignore ignores of `paths` in the tree.
std::set<std::string> ignored_by_git(const generated_tree& tree, const strings& paths) {
    program_run run;
    run.program = "git";
    // With -z names are read and written ending in NUL and unquoted, so "sp ace" or "#hash" comes
    // back exactly as sent.
    run.args = {"check-ignore", "--stdin", "-z", "--no-index"};
    // check-ignore does not read .ignore files: those rows are checked against a rule of their
    // own below.
    for (const std::string& name : paths)
        run.input += name + std::string(1, '\0');
    run.files = tree.files;
    run.files.erase("d/.ignore");
    // Keeps the settings of the machine and of its user out of the result.
    run.env = {{"HOME", "home"}, {"XDG_CONFIG_HOME", "xdg"}, {"GIT_CONFIG_NOSYSTEM", "1"}};
    const std::string exclude = tree.info_exclude;
    run.prepare = [exclude](const std::filesystem::path& dir) {
        const std::string init = "git init -q '" + dir.string() + "'";
        ASSERT_EQ(std::system(init.c_str()), 0);
        // Opening the file truncates it, so whatever git init put there gives way to the drawn
        // patterns.
        std::ofstream(dir / ".git/info/exclude", std::ios::binary) << exclude;
    };
    const program_result r = test::run_sjgrep(run);
    // git check-ignore exits with 1 when none of the paths is ignored, which is a valid answer
    // here; other nonzero codes are failures.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
    std::set<std::string> ignored;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\0', at);
        ignored.insert(r.out.substr(at, end - at));
        at = end + 1;
    }
    return ignored;
}

// Whether git ignores the folder named ("d/") or a folder above it: a walk searches a folder
// named whatever ignores it, as it searches a file named.
bool git_ignores_folder(const generated_tree& tree, const std::string& folder) {
    strings folders;
    // "deep/x/" gives "deep/" and "deep/x/". The slash kept at the end marks each as a folder, so
    // patterns such as "x/" apply. An empty name gives no folders, and git is not run.
    for (std::size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        folders.push_back(folder.substr(0, slash + 1));
    return !folders.empty() && !ignored_by_git(tree, folders).empty();
}

// The files of the tree that git does not ignore, below `folder` ("" for all).
strings kept_by_git(const generated_tree& tree, const std::string& folder) {
    const std::set<std::string> ignored = ignored_by_git(tree, tree.searched);
    strings kept;
    for (const std::string& name : tree.searched) {
        if (ignored.count(name) == 0 && name.rfind(folder, 0) == 0) kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

strings searched_by_sjgrep(const generated_tree& tree, const std::string& folder,
                           bool with_ignore_file) {
    program_run run;
    // None of the patterns or settings contains "hit", so the ignore files themselves are not
    // listed even where the walk reads them.
    run.args = {"--grep-style", "--recursive", "--gitignore", "-l", "hit"};
    // "deep/x/" is passed as "deep/x".
    if (!folder.empty()) run.args.push_back(folder.substr(0, folder.size() - 1));
    run.files = tree.files;
    if (!with_ignore_file) run.files.erase("d/.ignore");
    run.env = {{"HOME", "home"}, {"XDG_CONFIG_HOME", "xdg"}};
    const std::string exclude = tree.info_exclude;
    run.prepare = [exclude](const std::filesystem::path& dir) {
        // The repository is laid out by hand, so tests that use only this function need no git
        // installed.
        std::filesystem::create_directories(dir / ".git/info");
        std::ofstream(dir / ".git/info/exclude", std::ios::binary) << exclude;
        std::ofstream(dir / ".git/config", std::ios::binary) << "[core]\n";
    };
    const program_result r = test::run_sjgrep(run);
    EXPECT_EQ(r.err, "");
    strings found;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        found.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    // The walk's order is not byte order, so both sides are sorted before they are compared.
    std::sort(found.begin(), found.end());
    return found;
}

bool has_git() {
    return std::system("git --version >/dev/null 2>&1") == 0;
}

TEST(Gitignore, WalkKeepsWhatGitKeeps) {
    if (!has_git()) GTEST_SKIP() << "git is not installed";
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const generated_tree tree = generate(seed);
        for (const std::string folder : {"", "d/", "deep/x/"}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " folder '" + folder + "'");
            // Here the two differ by design: git ignores everything below an ignored folder, while
            // the walk searches a folder it is given by name.
            if (git_ignores_folder(tree, folder)) continue;
            EXPECT_EQ(searched_by_sjgrep(tree, folder, false), kept_by_git(tree, folder));
        }
    }
}

// A .ignore file is read as a .gitignore of its directory that decides before it: the files it
// ignores are passed over, and its negations keep what the .gitignore ignores.
TEST(Gitignore, IgnoreFilesDecideBeforeGitignoreFiles) {
    generated_tree tree;
    for (const char* name : {"d/a.txt", "d/b.log", "d/keep.log", "d/c.o", "e.log"})
        tree.files[name] = "hit\n";
    tree.files[".gitignore"] = "*.log\n";
    tree.files["d/.gitignore"] = "*.o\n";
    tree.files["d/.ignore"] = "a.txt\n!keep.log\n";
    // a.txt falls to d/.ignore, c.o to d/.gitignore, and b.log and e.log to the root's *.log; only
    // keep.log is brought back.
    EXPECT_EQ(searched_by_sjgrep(tree, "", true), (strings{"d/keep.log"}));
    // Outside a repository only .ignore files count.
    program_run run;
    // No prepare step runs, so there is no .git folder and both .gitignore files lose their
    // effect: only a.txt is dropped.
    run.args = {"--grep-style", "--recursive", "--gitignore", "-l", "hit", "d"};
    run.files = tree.files;
    const program_result r = test::run_sjgrep(run);
    EXPECT_EQ(r.out, "d/b.log\nd/c.o\nd/keep.log\n");
}

TEST(Gitignore, GitFolderIsPassedOverAndTheOptionIsOffByDefault) {
    program_run run;
    run.files = {
        {"a", "hit\n"}, {".git/hooks/x", "hit\n"}, {"b.log", "hit\n"}, {".gitignore", "*.log\n"}};
    run.args = {"--grep-style", "--recursive", "-l", "hit"};
    EXPECT_EQ(test::run_sjgrep(run).out, "a\nb.log\n.git/hooks/x\n");
    run.args.insert(run.args.begin(), "--gitignore");
    // The .git folder needs no pattern to be passed over, and its mere presence makes .gitignore
    // count, which drops b.log.
    EXPECT_EQ(test::run_sjgrep(run).out, "a\n");
}

}  // namespace
}  // namespace sjgrep
