// The ignore rules of ignore_rules.h.
#include "cli/ignore_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/io.h"

namespace sjgrep {
namespace {

// How a match ends: a match, a mismatch that a shorter take of an earlier '*' may mend, or one
// that no other take of a '*' can (up to the nearest "**", or at all).
enum class glob_result { match, no_match, abort_to_double_star, abort_all };

// Tests plain ASCII ranges, so the locale has no say and bytes from 0x80 up belong to no class.
// `known` is apart from the result because false alone could mean either "not in the class" or "no
// such class", and match_set gives up the whole pattern on the latter.
bool in_class(std::string_view name, unsigned char c, bool& known) {
    known = true;
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool print = c >= 0x20 && c < 0x7F;
    if (name == "alnum") return upper || lower || digit;
    if (name == "alpha") return upper || lower;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 0x20 || c == 0x7F;
    if (name == "digit") return digit;
    if (name == "graph") return print && c != ' ';
    if (name == "lower") return lower;
    if (name == "print") return print;
    if (name == "punct") return print && c != ' ' && !upper && !lower && !digit;
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "upper") return upper;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    known = false;
    return false;
}

// A bracket set at `p` (after its '['), against the byte `c`; `p` moves to its ']'. Sets
// `matched`; abort_all for a set without its end or with an unknown class name.
glob_result match_set(const unsigned char*& p, unsigned char c, bool& matched) {
    unsigned char p_ch = *++p;
    const bool negated = p_ch == '!' || p_ch == '^';
    if (negated) p_ch = *++p;
    // Zero means that no member is there to start a range, so the '-' of "[-a]" is an ordinary
    // member.
    unsigned char previous = 0;
    matched = false;
    // The body runs before ']' is looked for, so a ']' in first place is a member: "[]a]" holds
    // ']' and 'a'.
    do {
        if (p_ch == '\0') return glob_result::abort_all;
        if (p_ch == '\\') {
            p_ch = *++p;
            if (p_ch == '\0') return glob_result::abort_all;
            // The escaped byte stays in p_ch and so becomes `previous`; it can still start a
            // range.
            if (c == p_ch) matched = true;
        } else if (p_ch == '-' && previous != 0 && p[1] != '\0' && p[1] != ']') {
            // For "[a-c]" `previous` is 'a' and p_ch becomes 'c', so 'b' matches. A '-' right
            // before the closing ']' does not get here and is taken literally.
            p_ch = *++p;
            if (p_ch == '\\') {
                p_ch = *++p;
                if (p_ch == '\0') return glob_result::abort_all;
            }
            if (c <= p_ch && c >= previous) matched = true;
            p_ch = 0;  // a range is no start of the next
        } else if (p_ch == '[' && p[1] == ':') {
            // `name` is kept just past "[:" so that the scan can be undone if no ":]" follows.
            const unsigned char* name = p += 2;
            while (*p != '\0' && *p != ']')
                ++p;
            if (*p == '\0') return glob_result::abort_all;
            if (p - name < 1 || p[-1] != ':') {
                // No ":]": the '[' is a member.
                p = name - 2;
                p_ch = '[';
                if (c == p_ch) matched = true;
                // In a do-while, continue still evaluates the condition: `previous` becomes '['
                // and p moves to the ':' after it, which is then read as a member of its own.
                continue;
            }
            bool known = false;
            const std::string_view class_name(reinterpret_cast<const char*>(name),
                                              static_cast<std::size_t>(p - 1 - name));
            if (in_class(class_name, c, known)) matched = true;
            if (!known) return glob_result::abort_all;
            // As after a range, a class cannot start one, so a '-' that follows it is literal.
            p_ch = 0;
        } else if (c == p_ch) {
            matched = true;
        }
    } while (previous = p_ch, (p_ch = *++p) != ']');
    matched = matched != negated;
    return glob_result::match;
}

// The bytes that wild must interpret; before any other byte a '*' can skip straight to the next
// place where that byte occurs.
bool is_glob_special(unsigned char c) {
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

// Git's wildmatch, on NUL-ended pattern and text.
glob_result wild(const unsigned char* p, const unsigned char* text, bool pathname) {
    // Kept to tell whether a "**" stands at the start of the pattern, where no '/' precedes it.
    const unsigned char* const pattern = p;
    // Each round takes one text byte and one pattern element. The cases that read several pattern
    // bytes leave p on the last of them, for the ++p here to step over.
    for (; *p != '\0'; ++text, ++p) {
        unsigned char p_ch = *p;
        unsigned char t_ch = *text;
        // Text has run out while the pattern still needs a byte. A longer take of an earlier '*'
        // would leave even less text, hence abort_all and not no_match.
        if (t_ch == '\0' && p_ch != '*') return glob_result::abort_all;
        switch (p_ch) {
            case '\\':
                // The next byte is compared as it stands. If the '\' ends the pattern, that byte
                // is NUL, which differs from t_ch (not NUL here), so the match fails before p can
                // pass the end.
                p_ch = *++p;
                [[fallthrough]];
            default:
                if (t_ch != p_ch) return glob_result::no_match;
                continue;
            case '?':
                if (pathname && t_ch == '/') return glob_result::no_match;
                continue;
            case '*': {
                bool match_slash = !pathname;
                if (*++p == '*') {
                    const unsigned char* before = p - 2;
                    // Longer runs of stars count as "**".
                    while (*++p == '*') {
                    }
                    if ((before < pattern || *before == '/') &&
                        (*p == '\0' || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
                        // "**/" may take no directory at all.
                        if (p[0] == '/' && wild(p + 1, text, pathname) == glob_result::match)
                            return glob_result::match;
                        // Only a "**" that fills a whole path component crosses directories; with
                        // pathname set, the one in "a**b" acts as a single '*'.
                        match_slash = true;
                    } else {
                        match_slash = !pathname;
                    }
                }
                if (*p == '\0') {
                    if (!match_slash && std::strchr(reinterpret_cast<const char*>(text), '/'))
                        return glob_result::no_match;
                    return glob_result::match;
                }
                if (!match_slash && *p == '/') {
                    // One '*' before a '/' takes the rest of this directory's name.
                    const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
                    if (slash == nullptr) return glob_result::no_match;
                    text = reinterpret_cast<const unsigned char*>(slash);
                    break;
                }
                // Tries the rest of the pattern at each later text position, the shortest take
                // first. "*b" on "abb" fails at the first 'b', where one byte is left over, and
                // matches at the second.
                for (;;) {
                    if (t_ch == '\0') break;
                    // Before a literal, the '*' takes everything up to it.
                    if (!is_glob_special(*p)) {
                        const unsigned char wanted = *p;
                        while ((t_ch = *text) != '\0' && (match_slash || t_ch != '/')) {
                            if (t_ch == wanted) break;
                            ++text;
                        }
                        // The literal is not within this star's reach. A star that stops at '/'
                        // leaves the way open for an enclosing "**" to start further on; one that
                        // crosses '/' has seen all the text, so nothing can help.
                        if (t_ch != wanted)
                            return match_slash ? glob_result::abort_all
                                               : glob_result::abort_to_double_star;
                    }
                    const glob_result rest = wild(p, text, pathname);
                    if (rest != glob_result::no_match) {
                        // Passing an abort up at once spares the outer stars takes that cannot
                        // succeed, which would otherwise multiply with each star. Only a star that
                        // crosses '/' absorbs abort_to_double_star and goes on trying.
                        if (!match_slash || rest != glob_result::abort_to_double_star) return rest;
                    } else if (!match_slash && t_ch == '/') {
                        // Taking one more byte would carry a single '*' over a '/'.
                        return glob_result::abort_to_double_star;
                    }
                    t_ch = *++text;
                }
                return glob_result::abort_all;
            }
            case '[': {
                bool matched = false;
                if (match_set(p, t_ch, matched) == glob_result::abort_all)
                    return glob_result::abort_all;
                // Under pathname a set does not match '/', not even a negated one such as "[!a]".
                if (!matched || (pathname && t_ch == '/')) return glob_result::no_match;
                continue;
            }
        }
    }
    // Text left over is a plain no_match, so that an enclosing '*' may take more of it.
    return *text != '\0' ? glob_result::no_match : glob_result::match;
}

// The bytes of a file, or none when it cannot be read.
std::string read_file(const std::string& path) {
    std::string text;
    const int handle = open_read(path.c_str());
    // A file that cannot be opened reads as an empty one, so callers need no check for whether an
    // ignore or configuration file exists.
    if (handle < 0) return text;
    read_to_end(handle, text);
    close_handle(handle);
    return text;
}

// The path of `p` in the form the system's calls take.
std::string native(const std::filesystem::path& p) {
    return p.string();
}

// The value of core.excludesFile in a git configuration file, or `found` left as it was.
void read_excludes_file_setting(const std::string& config, std::string& found) {
    // With an unreadable file the loop does not run, and `found` keeps the value of an earlier
    // file.
    const std::string text = read_file(config);
    bool in_core = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line.erase(0, first);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line[0] == '[') {
            // For "[core]" the ']' is at 5, so 4 bytes are taken. Without a ']' the count is huge
            // and substr cuts it to the rest of the line. A header with a subsection does not
            // equal "core".
            std::string section = line.substr(1, line.find(']') - 1);
            // Section and key names are compared in lower case, as git ignores their case. The
            // cast is needed because tolower is undefined for negative char values.
            for (char& c : section)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            in_core = section == "core";
            continue;
        }
        if (!in_core || line[0] == '#' || line[0] == ';') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key != "excludesfile") continue;
        const std::size_t value_start = line.find_first_not_of(" \t", equals + 1);
        std::string value = value_start == std::string::npos ? "" : line.substr(value_start);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Overwrites without stopping, so the last assignment in a file wins, and a file read
        // later wins over an earlier one.
        found = value;
    }
}

// An unset variable and an empty one look alike to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The user's excludes file: core.excludesFile of the user's and the repository's configuration
// (the last that sets it), else git/ignore in the configuration folder.
std::string user_excludes_file(const std::filesystem::path& git_dir) {
    std::string home = environment("HOME");
    if (home.empty()) home = environment("USERPROFILE");
    std::string config_home = environment("XDG_CONFIG_HOME");
    if (config_home.empty() && !home.empty()) config_home = home + "/.config";
    std::string setting;
    // The order of these three reads is the precedence: the repository's own configuration comes
    // last and overrides the user's.
    if (!config_home.empty()) read_excludes_file_setting(config_home + "/git/config", setting);
    if (!home.empty()) read_excludes_file_setting(home + "/.gitconfig", setting);
    read_excludes_file_setting(native(git_dir / "config"), setting);
    if (setting.empty()) return config_home.empty() ? std::string() : config_home + "/git/ignore";
    // substr(1) drops the '~' and keeps the '/': "~/x" under "/home/u" gives "/home/u/x".
    if (setting.rfind("~/", 0) == 0) return home.empty() ? std::string() : home + setting.substr(1);
    return setting;
}

// The repository's git folder: `top`/.git, or the folder a .git file names ("gitdir: PATH").
std::filesystem::path git_folder(const std::filesystem::path& top) {
    const std::filesystem::path dot_git = top / ".git";
    std::error_code error;
    // The overload with an error code returns false for a missing path instead of throwing.
    if (std::filesystem::is_directory(dot_git, error)) return dot_git;
    std::string text = read_file(native(dot_git));
    if (text.rfind("gitdir:", 0) != 0) return dot_git;
    text.erase(0, 7);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto start = text.find_first_not_of(' ');
    const std::filesystem::path named(start == std::string::npos ? "" : text.substr(start));
    // A relative path counts from the directory that holds the .git file, not from the working
    // directory.
    return named.is_absolute() ? named : top / named;
}

}  // namespace

bool ignore_glob_matches(std::string_view pattern, std::string_view text, bool pathname) {
    // wild stops at NUL, which a string_view does not promise, hence the copies.
    const std::string p(pattern), t(text);
    return wild(reinterpret_cast<const unsigned char*>(p.c_str()),
                reinterpret_cast<const unsigned char*>(t.c_str()), pathname) == glob_result::match;
}

ignore_list::ignore_list(std::string_view text, std::string base) : base_(std::move(base)) {
    // A UTF-8 byte order mark would otherwise become part of the first pattern.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(0, end);
        // The last line may have no newline; without the min, remove_prefix would go past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        // Trailing blanks go, but for one that a '\' escapes.
        std::size_t length = line.size();
        while (length > 0 && line[length - 1] == ' ') {
            std::size_t slashes = 0;
            while (slashes < length - 1 && line[length - 2 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 1) break;
            --length;
        }
        line = line.substr(0, length);
        pattern entry;
        if (!line.empty() && line[0] == '!') {
            entry.negated = true;
            line.remove_prefix(1);
        }
        // Must come before the search for '/' below, so that "build/" still counts as a bare name
        // and matches directories at any depth.
        if (!line.empty() && line.back() == '/') {
            entry.directories_only = true;
            line.remove_suffix(1);
        }
        if (line.empty()) continue;
        // Decided before the leading '/' is dropped: "/build" is thereby tied to the list's own
        // directory, although its glob is then just "build".
        entry.base_name_only = line.find('/') == std::string_view::npos;
        if (line[0] == '/') line.remove_prefix(1);
        entry.glob = std::string(line);
        patterns_.push_back(std::move(entry));
    }
}

ignore_verdict ignore_list::match(std::string_view path, bool is_directory) const {
    if (path.substr(0, base_.size()) != base_) return ignore_verdict::none;
    const std::string_view below = path.substr(base_.size());
    const std::size_t slash = below.rfind('/');
    const std::string_view base_name =
        slash == std::string_view::npos ? below : below.substr(slash + 1);
    // Goes backwards because the last matching pattern decides: with "*.log" followed by
    // "!keep.log", the file keep.log is kept.
    for (auto p = patterns_.rbegin(); p != patterns_.rend(); ++p) {
        if (p->directories_only && !is_directory) continue;
        const bool matched = p->base_name_only ? ignore_glob_matches(p->glob, base_name, false)
                                               : ignore_glob_matches(p->glob, below, true);
        // `kept` is a verdict of its own, unlike `none`: it stops is_ignored from asking the lists
        // of outer directories.
        if (matched) return p->negated ? ignore_verdict::kept : ignore_verdict::ignored;
    }
    return ignore_verdict::none;
}

ignore_rules::ignore_rules(const char* named) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path directory = fs::weakly_canonical(fs::absolute(fs::path(named), error), error);
    if (error) return;
    fs::path top;
    for (fs::path at = directory;; at = at.parent_path()) {
        // A .git file counts as well as a folder; git_folder sorts out which it is.
        if (fs::exists(at / ".git", error)) {
            top = at;
            break;
        }
        // The root is its own parent, which ends the climb.
        if (at == at.parent_path()) break;
    }
    // Outside a repository no list of a parent directory, nor the user's excludes file, is loaded,
    // and paths start at the directory named.
    if (top.empty()) return;
    in_repository_ = true;
    std::string below = directory.lexically_relative(top).generic_string();
    named_path_ = below == "." || below.empty() ? "" : below + "/";
    // The directories from the top down to the one above the one named, innermost first.
    std::string path;
    fs::path at = top;
    // With top "/r" and "/r/a/b" named, this loads the lists of "/r" (base "") and "/r/a" (base
    // "a/"). Those of "b" itself come through enter.
    for (const fs::path& part : directory.lexically_relative(top)) {
        if (part == ".") break;
        level above{path, {}};
        // .ignore goes in ahead of .gitignore because is_ignored takes the first list with a
        // verdict; enter keeps the same order.
        above.lists.emplace_back(read_file(native(at / ".ignore")), path);
        above.lists.emplace_back(read_file(native(at / ".gitignore")), path);
        above_.insert(above_.begin(), std::move(above));
        path += part.generic_string() + "/";
        at /= part;
    }
    const fs::path git_dir = git_folder(top);
    // The repository's exclude file is asked before the user's. Both have an empty base, so their
    // patterns apply from the top of the repository.
    global_.emplace_back(read_file(native(git_dir / "info" / "exclude")), "");
    const std::string user_file = user_excludes_file(git_dir);
    if (!user_file.empty()) global_.emplace_back(read_file(user_file), "");
}

void ignore_rules::enter(std::string_view name, std::string_view gitignore,
                         std::string_view ignore) {
    level entered;
    // The first call is for the directory named, whose path is already known, so `name` is not
    // used then.
    entered.path = levels_.empty() ? named_path_ : levels_.back().path + std::string(name) + "/";
    if (!ignore.empty()) entered.lists.emplace_back(ignore, entered.path);
    if (in_repository_ && !gitignore.empty()) entered.lists.emplace_back(gitignore, entered.path);
    // Pushed even when it holds no list, since the paths of deeper levels and of is_ignored are
    // built from the last level.
    levels_.push_back(std::move(entered));
}

bool ignore_rules::is_ignored(std::string_view name, bool is_directory) const {
    // Needs at least one enter before it, as back() of an empty vector is undefined.
    const std::string path = levels_.back().path + std::string(name);
    const auto decided = [&](const std::vector<ignore_list>& lists, bool& ignored) {
        for (const ignore_list& list : lists) {
            const ignore_verdict verdict = list.match(path, is_directory);
            if (verdict == ignore_verdict::none) continue;
            ignored = verdict == ignore_verdict::ignored;
            return true;
        }
        return false;
    };
    bool ignored = false;
    // Innermost directory first, so a "!a.log" in src/.gitignore wins over a "*.log" at the top.
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
        if (decided(level->lists, ignored)) return ignored;
    }
    for (const level& above : above_) {
        if (decided(above.lists, ignored)) return ignored;
    }
    // The return value is not needed: without a verdict `ignored` is still false, and the entry is
    // searched.
    decided(global_, ignored);
    return ignored;
}

}  // namespace sjgrep
