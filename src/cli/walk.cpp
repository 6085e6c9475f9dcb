// The walk of the directories named under --recursive, which makes the jobs of a search.
//
// Bounds: the walk holds the names of one directory per level it is in.
#include "cli/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/io.h"

namespace sjgrep {
namespace {

// Whether a file met in a walk is searched by its base name: the last --include or --exclude
// that matches it decides; when none matches, it is searched unless the first is --include.
bool file_is_wanted(const run_config& config, const char* base) {
    bool wanted = config.file_filters.empty() || !config.file_filters.front().include;
    for (const name_filter& filter : config.file_filters) {
        if (glob_matches(filter.glob, base)) wanted = filter.include;
    }
    return wanted;
}

bool directory_is_excluded(const run_config& config, const char* base) {
    for (const char* glob : config.dir_excludes) {
        if (glob_matches(glob, base)) return true;
    }
    return false;
}

// The directories on the way down from a named one, to stop a loop of followed links.
using directory_chain = std::vector<path_info>;

bool on_chain(const directory_chain& chain, const path_info& info) {
    for (const path_info& seen : chain) {
        if (seen.device == info.device && seen.node == info.node) return true;
    }
    return false;
}

search_job walk_message_job(const std::string& path, std::string reason, bool is_error) {
    return search_job{search_job::kind::walk_message, path, std::move(reason), is_error};
}

// Walks one directory: `path` opens it, `prefix` is put before each entry's name to name it
// (empty for the "." that stands for no file named, else the path and one '/'). A directory's
// files come first, each in byte order of its name, then its subdirectories in the same order,
// each walked whole before the next: so a subdirectory's files follow all files of its parent.
// Symbolic links to files are searched; links to directories are walked only under --follow;
// FIFOs, devices and sockets are passed over. `depth` is the number of levels below the named
// directory. Returns false when the search ends.
bool walk_directory(const run_config& config, const job_handler& handle_job,
                    const std::string& path, const std::string& prefix, int depth,
                    directory_chain& chain) {
    std::vector<directory_entry> entries;
    if (!list_directory(path.c_str(), entries))
        return handle_job(walk_message_job(path, std::strerror(errno), true));
    std::sort(entries.begin(), entries.end(),
              [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
    std::vector<std::string> subdirectories;
    for (const directory_entry& entry : entries) {
        const std::string& name = entry.name;
        std::string child = prefix + name;
        if (entry.name_lost) {
            if (!handle_job(walk_message_job(child, "name has no Shift-JIS form", true)))
                return false;
            continue;
        }
        path_info info;
        info.kind = entry.kind;
        if (info.kind == path_kind::unknown) info = look_at(child.c_str(), false);
        if (info.kind == path_kind::link) {
            info = look_at(child.c_str(), true);
            // A dangling link is passed over, as grep does.
            if (info.kind == path_kind::missing) continue;
            if (info.kind == path_kind::directory && !config.follow_links) continue;
        }
        if (info.kind == path_kind::missing) {
            if (!handle_job(walk_message_job(child, std::strerror(errno), true))) return false;
            continue;
        }
        if (info.kind == path_kind::directory) {
            subdirectories.push_back(name);
            continue;
        }
        if (info.kind != path_kind::file || !file_is_wanted(config, name.c_str())) continue;
        if (!handle_job(search_job{search_job::kind::walked_file, std::move(child), {}, false}))
            return false;
    }
    if (config.max_depth >= 0 && depth >= config.max_depth) return true;
    for (const std::string& name : subdirectories) {
        if (directory_is_excluded(config, name.c_str())) continue;
        const std::string child = prefix + name;
        const path_info info = look_at(child.c_str(), true);
        if (on_chain(chain, info)) {
            if (!handle_job(walk_message_job(child, "recursive directory loop", false)))
                return false;
            continue;
        }
        chain.push_back(info);
        const bool going_on =
            walk_directory(config, handle_job, child, child + "/", depth + 1, chain);
        chain.pop_back();
        if (!going_on) return false;
    }
    return true;
}

// Walks a directory named on the command line (or the "." of no file named).
bool walk_named_directory(const run_config& config, const job_handler& handle_job, const char* name,
                          const path_info& info) {
    std::string path = name;
    std::string prefix;
    if (!config.names_dot) prefix = path.empty() || path.back() == '/' ? path : path + "/";
    directory_chain chain{info};
    return walk_directory(config, handle_job, path, prefix, 0, chain);
}

}  // namespace

void make_jobs(const run_config& config, const job_handler& handle_job) {
    for (const char* name : config.file_list) {
        if (config.recursive) {
            const path_info info = look_at(name, true);
            if (info.kind == path_kind::directory) {
                if (!walk_named_directory(config, handle_job, name, info)) return;
                continue;
            }
        }
        if (!handle_job(search_job{search_job::kind::named_file, name, {}, false})) return;
    }
}

}  // namespace sjgrep
