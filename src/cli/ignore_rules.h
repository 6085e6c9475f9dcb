// What --gitignore passes over in a walk: the patterns of .gitignore files (of the walk's
// directories and of those above it up to the top of the repository), of the repository's
// .git/info/exclude, of the user's excludes file (core.excludesFile, else the default one under
// the configuration folder) and of .ignore files, with git's rules.
//
// A pattern is matched as git matches it, byte by byte: one without a '/' (but at its end)
// against the base name at any depth below its file's directory; any other against the path
// below that directory, where '*' and '?' take no '/', "**/", "/**/" and "/**" take any run of
// directories. A leading '!' keeps what an earlier pattern ignored, a trailing '/' matches
// directories alone, '\' makes the next byte plain, and unescaped trailing blanks are dropped.
// The last pattern of a file that matches decides; a file of a deeper directory decides before
// the files above it, .ignore before .gitignore of the same directory, and those before
// .git/info/exclude, which decides before the user's excludes file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sjgrep {

// Git's wildcard match of a path: '*' and '?' take no '/', "**" between slashes takes any run
// of directories; without `pathname`, '*' takes '/' too (as for base names).
bool ignore_glob_matches(std::string_view pattern, std::string_view text, bool pathname);

// What the patterns of a list say of a path.
enum class ignore_verdict { none, ignored, kept };

// The patterns of one ignore file, whose directory is `base` ("" for the repository's top, else
// a path below it ending in '/').
class ignore_list {
  public:
    ignore_list(std::string_view text, std::string base);

    // What the last pattern that matches `path` (below the top) says of it.
    ignore_verdict match(std::string_view path, bool is_directory) const;
    bool empty() const { return patterns_.empty(); }

  private:
    struct pattern {
        std::string glob;
        bool negated = false;
        bool directories_only = false;
        bool base_name_only = false;  // no '/': matched against the base name
    };
    std::vector<pattern> patterns_;
    std::string base_;
};

// The ignore lists in force at the directory a walk is in: those of the walk's directories, a
// level each, then those above the walk and of the repository.
class ignore_rules {
  public:
    // The rules of the repository that holds the directory `named` (none when it is in no
    // repository: then only .ignore files count), and of the directories above it.
    explicit ignore_rules(const char* named);

    // The walk enters the directory `name` of the directory it is in (the directory named for
    // the first), whose .gitignore and .ignore hold `gitignore` and `ignore`.
    void enter(std::string_view name, std::string_view gitignore, std::string_view ignore);
    void leave() { levels_.pop_back(); }

    // Whether the entry `name` of the directory the walk is in is passed over.
    bool is_ignored(std::string_view name, bool is_directory) const;

    bool in_repository() const { return in_repository_; }

  private:
    struct level {
        std::string path;                // below the top, ending in '/' (empty at the top)
        std::vector<ignore_list> lists;  // the one that decides first, first
    };
    bool in_repository_ = false;
    std::string named_path_;           // the directory named, below the top ("" or ending in '/')
    std::vector<level> levels_;        // the walk's directories, innermost last
    std::vector<level> above_;         // from the directory above the one named up to the top
    std::vector<ignore_list> global_;  // .git/info/exclude, then the user's excludes file
};

}  // namespace sjgrep
