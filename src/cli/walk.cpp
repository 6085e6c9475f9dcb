// The walk of the directories named under --recursive, which makes the jobs of a search.
//
// Bounds: the walk holds the names of the subdirectories of one directory per level it is in,
// one small record per directory that it is in or that a waiting job is in, and at most the
// handles that its plan allows open, beyond those in use at the moment.
#include "cli/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/ignore_rules.h"
#include "common/io.h"
#include "common/sjis.h"

namespace sjgrep {

// A path from this length on is opened from a directory's handle rather than whole: some
// systems open no longer path.
constexpr std::size_t long_path = 1024;

// The handles of the directories of a walk that are open, shared by the walk and by the threads
// that open files in deep directories. A handle not in use may be closed to make room: first
// the least recently used of those that no job waits for, else the one whose jobs come last
// (the threads take jobs in order). A directory whose handle was closed is opened again, when
// it is used, from the nearest ancestor whose handle is open (or from its path, at the top).
class directory_handles {
  public:
    explicit directory_handles(std::size_t capacity)
        : capacity_(std::max<std::size_t>(capacity, 1)) {}

    // The handle of `dir`, opened again if it was closed, in use until done(dir); -1 with errno
    // when it cannot be opened again. `near` is a directory below `dir` whose handle may be
    // open, to go up from through "..".
    int use(walked_directory& dir, walked_directory* near = nullptr);
    void done(walked_directory& dir);
    // A job that will open a file in `dir` is made, and gone.
    void wait_for(walked_directory& dir);
    void done_waiting(walked_directory& dir);
    // Opens the directory `name` in `parent` (in use); its handle is kept with adopt().
    int open_in(walked_directory& parent, const char* name, bool follow_links, path_info& identity);
    // Opens the directory named on the command line.
    int open_named(const char* name, path_info& identity);
    // `dir` takes `handle` (from open_in or open_named), in use until done(dir).
    void adopt(walked_directory& dir, int handle);
    // `dir` is gone: its handle, if open, is closed.
    void forget(walked_directory& dir);

  private:
    // Each in the lock.
    int open_with_room(int parent, const char* name, bool follow_links, path_info& identity);
    bool close_least_used();
    bool reopen(walked_directory& dir, walked_directory* near);
    bool reopen_above(walked_directory& dir, walked_directory& near);
    bool reopen_from(walked_directory& dir, int parent, const char* name, bool follow_links);
    void keep(walked_directory& dir, int handle);

    const std::size_t capacity_;
    std::mutex mutex_;
    std::vector<walked_directory*> open_;  // the directories whose handle is open
    std::uint64_t clock_ = 0;              // counts uses, for the least recently used
};

// A directory of a walk: the one named, or a subdirectory entered from its parent.
struct walked_directory {
    walked_directory(std::shared_ptr<directory_handles> handles,
                     std::shared_ptr<walked_directory> parent, std::string name, bool via_link,
                     const path_info& identity)
        : handles(std::move(handles)),
          parent(std::move(parent)),
          name(std::move(name)),
          via_link(via_link),
          below_link(this->parent != nullptr && (via_link || this->parent->below_link)),
          identity(identity) {}
    walked_directory(const walked_directory&) = delete;
    walked_directory& operator=(const walked_directory&) = delete;
    ~walked_directory();

    const std::shared_ptr<directory_handles> handles;
    std::shared_ptr<walked_directory> parent;  // none for the directory named
    const std::string name;    // in the parent; for the directory named, its path as named
    const bool via_link;       // entered through a symbolic link (or named): opened following links
    const bool below_link;     // it or a directory above it was entered through a link
    const path_info identity;  // device and node, which a handle opened again must have
    // Guarded by the mutex of `handles`.
    int handle = -1;  // -1 while closed
    int users = 0;    // uses in progress: the handle stays open
    std::uint64_t last_use = 0;
    int waiting = 0;                 // jobs made that will open a file here
    std::uint64_t waited_since = 0;  // when the first of them was made
};

// The records of a deep walk form a chain as long as the walk is deep: each one that goes takes
// the parents that only it held with it in this loop, not in a recursion of destructors.
walked_directory::~walked_directory() {
    handles->forget(*this);
    std::shared_ptr<walked_directory> up = std::move(parent);
    // A record held only here cannot be taken by another thread meanwhile.
    while (up != nullptr && up.use_count() == 1) {
        std::shared_ptr<walked_directory> next = std::move(up->parent);
        up.reset();
        up = std::move(next);
    }
}

int directory_handles::use(walked_directory& dir, walked_directory* near) {
    std::lock_guard lock(mutex_);
    if (dir.handle < 0 && !reopen(dir, near)) return -1;
    ++dir.users;
    dir.last_use = ++clock_;
    return dir.handle;
}

// A use that ends leaves no more handles open than kept.
void directory_handles::done(walked_directory& dir) {
    std::lock_guard lock(mutex_);
    --dir.users;
    while (open_.size() > capacity_ && close_least_used()) {
    }
}

void directory_handles::wait_for(walked_directory& dir) {
    std::lock_guard lock(mutex_);
    if (dir.waiting++ == 0) dir.waited_since = ++clock_;
}

void directory_handles::done_waiting(walked_directory& dir) {
    std::lock_guard lock(mutex_);
    --dir.waiting;
}

int directory_handles::open_in(walked_directory& parent, const char* name, bool follow_links,
                               path_info& identity) {
    std::lock_guard lock(mutex_);
    return open_with_room(parent.handle, name, follow_links, identity);
}

int directory_handles::open_named(const char* name, path_info& identity) {
    std::lock_guard lock(mutex_);
    return open_with_room(working_directory, name, true, identity);
}

void directory_handles::adopt(walked_directory& dir, int handle) {
    std::lock_guard lock(mutex_);
    keep(dir, handle);
    ++dir.users;
}

void directory_handles::forget(walked_directory& dir) {
    std::lock_guard lock(mutex_);
    if (dir.handle < 0) return;
    close_directory(dir.handle);
    dir.handle = -1;
    open_.erase(std::find(open_.begin(), open_.end(), &dir));
}

// Room is made before a handle is opened, and again when the system has no descriptor left.
int directory_handles::open_with_room(int parent, const char* name, bool follow_links,
                                      path_info& identity) {
    while (open_.size() >= capacity_ && close_least_used()) {
    }
    for (;;) {
        const int handle = open_directory(parent, name, follow_links, identity);
        if (handle >= 0 || (errno != EMFILE && errno != ENFILE) || !close_least_used())
            return handle;
    }
}

bool directory_handles::close_least_used() {
    // Whether a is closed before b.
    const auto sooner = [](const walked_directory* a, const walked_directory* b) {
        if ((a->waiting == 0) != (b->waiting == 0)) return a->waiting == 0;
        return a->waiting == 0 ? a->last_use < b->last_use : a->waited_since > b->waited_since;
    };
    walked_directory* chosen = nullptr;
    for (walked_directory* dir : open_) {
        if (dir->users == 0 && (chosen == nullptr || sooner(dir, chosen))) chosen = dir;
    }
    if (chosen == nullptr) return false;
    close_directory(chosen->handle);
    chosen->handle = -1;
    open_.erase(std::find(open_.begin(), open_.end(), chosen));
    return true;
}

void directory_handles::keep(walked_directory& dir, int handle) {
    dir.handle = handle;
    dir.last_use = ++clock_;
    open_.push_back(&dir);
}

// Opens `dir` again as `name` in the directory open on `parent`; false (errno ENOENT) when what
// is there now is another directory.
bool directory_handles::reopen_from(walked_directory& dir, int parent, const char* name,
                                    bool follow_links) {
    path_info identity;
    const int handle = open_with_room(parent, name, follow_links, identity);
    if (handle < 0) return false;
    if (identity.device != dir.identity.device || identity.node != dir.identity.node) {
        close_directory(handle);
        errno = ENOENT;
        return false;
    }
    keep(dir, handle);
    return true;
}

// From an open directory below, the way up is a path of "..", one per level, unless a directory
// on it was entered through a link (its ".." is elsewhere) or the path is too long. Else the way
// down from the nearest open ancestor (or from the directory named, by its path) is opened again
// by relative paths of many names each, shorter than long_path; the directory at the end of each
// is checked, and kept open for the uses to come.
bool directory_handles::reopen(walked_directory& dir, walked_directory* near) {
    if (near != nullptr && near->handle >= 0 && reopen_above(dir, *near)) return true;
    std::vector<walked_directory*> way_down{&dir};
    while (way_down.back()->parent != nullptr && way_down.back()->parent->handle < 0)
        way_down.push_back(way_down.back()->parent.get());
    walked_directory* from = way_down.back()->parent.get();
    if (from == nullptr) {
        walked_directory& named = *way_down.back();
        way_down.pop_back();
        if (!reopen_from(named, working_directory, named.name.c_str(), true)) return false;
        from = &named;
    }
    std::string names;
    for (auto next = way_down.rbegin(); next != way_down.rend(); ++next) {
        walked_directory& below = **next;
        if (!names.empty()) names += '/';
        names += below.name;
        // A piece ends at a directory entered through a link, as the system looks through only
        // so many links in one path.
        const bool last = next + 1 == way_down.rend();
        if (!last && !below.via_link && names.size() + 1 + (*(next + 1))->name.size() < long_path)
            continue;
        ++from->users;
        const bool reopened = reopen_from(below, from->handle, names.c_str(), below.via_link);
        --from->users;
        if (!reopened) return false;
        from = &below;
        names.clear();
    }
    return true;
}

bool directory_handles::reopen_above(walked_directory& dir, walked_directory& near) {
    std::string way_up;
    for (const walked_directory* below = &near; below != &dir; below = below->parent.get()) {
        if (below == nullptr || below->via_link || way_up.size() + 3 >= long_path) return false;
        way_up += way_up.empty() ? ".." : "/..";
    }
    if (way_up.empty()) return false;
    ++near.users;
    const bool reopened = reopen_from(dir, near.handle, way_up.c_str(), false);
    --near.users;
    return reopened;
}

namespace {

// Handles kept open beyond what a walk needs gain it nothing.
constexpr std::size_t most_open_directories = 64;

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

// Whether a directory named ends in a separator, so that the names below it need none: '/', or
// on Windows '\\' too, as a character of its own rather than the trail byte of a CP932
// character (表 ends in 0x5C).
bool ends_in_separator(const std::string& path) {
    if constexpr (paths_are_cp932) {
        std::size_t at = 0, last = 0;  // last: where the last character starts
        while (at < path.size()) {
            last = at;
            const bool pair =
                is_lead_byte(static_cast<std::uint8_t>(path[at])) && at + 1 < path.size();
            at += pair ? 2 : 1;
        }
        return last + 1 == path.size() && (path[last] == '/' || path[last] == '\\');
    }
    return !path.empty() && path.back() == '/';
}

// A name starting with '.', or on Windows one that the system hides, is passed over under
// --no-hidden.
bool is_hidden(const directory_entry& entry) {
    return entry.name.front() == '.' || entry.hidden;
}

// The bytes of the file `name` in an open directory; none when it cannot be read.
std::string read_in(int directory, const char* name) {
    std::string text;
    std::uint64_t size = 0;
    const int handle = open_file_in(directory, name, size);
    if (handle < 0) return text;
    read_to_end(handle, text);
    close_handle(handle);
    return text;
}

search_job walk_message_job(const std::string& path, std::string reason, bool is_error) {
    return search_job{search_job::kind::walk_message, path, std::move(reason), is_error, {}, 0};
}

struct subdirectory {
    std::string name;
    bool via_link = false;
};

// A directory that the walk is in: its subdirectories, walked in turn after its files.
struct walk_level {
    std::shared_ptr<walked_directory> directory;
    bool in_use = false;  // the walk uses its handle now
    std::vector<subdirectory> subdirectories;
    std::size_t next = 0;           // the subdirectory to walk next
    std::size_t prefix_length = 0;  // of the path that names its entries
    int depth = 0;                  // levels below the directory named
};

// The walk of one directory named on the command line (or of the "." of no file named), by a
// stack of the levels it is in rather than a recursion, so that it goes as deep as memory
// allows. A directory's files come first, each in byte order of its name, then its
// subdirectories in the same order, each walked whole before the next: so a subdirectory's
// files follow all files of its parent. Symbolic links, to files and to directories, are
// followed only under --follow; FIFOs, devices and sockets are passed over.
class walker {
  public:
    walker(const run_config& config, std::shared_ptr<directory_handles> handles,
           const job_handler& handle_job)
        : config_(config), handles_(std::move(handles)), handle_job_(handle_job) {}

    // Returns false when the search ends.
    bool walk(const char* name) {
        if (config_.gitignore) ignores_.emplace(name);
        path_ = config_.names_dot ? "" : name;
        if (!path_.empty() && !ends_in_separator(path_)) path_ += path_separator;
        path_info identity;
        const int handle = handles_->open_named(name, identity);
        if (handle < 0) return handle_job_(walk_message_job(name, std::strerror(errno), true));
        auto named = std::make_shared<walked_directory>(handles_, nullptr, name, true, identity);
        handles_->adopt(*named, handle);
        if (!enter(std::move(named), name, 0)) return false;
        while (!levels_.empty()) {
            if (!step()) return false;
        }
        return true;
    }

  private:
    bool send(search_job&& job) { return handle_job_(std::move(job)); }

    // Lists the directory `dir` (whose handle is in use), makes the jobs of its files and, when
    // it may be walked deeper, pushes its level. `path` names it in messages.
    bool enter(std::shared_ptr<walked_directory> dir, const std::string& path, int depth) {
        last_entered_ = dir;
        std::vector<directory_entry> entries;
        if (!list_directory(dir->handle, entries)) {
            const int why = errno;
            handles_->done(*dir);
            return send(walk_message_job(path, std::strerror(why), true));
        }
        std::sort(
            entries.begin(), entries.end(),
            [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
        walk_level level{dir, true, {}, 0, path_.size(), depth};
        const bool deeper = config_.max_depth < 0 || depth < config_.max_depth;
        if (ignores_) enter_ignore_files(*dir, entries);
        for (const directory_entry& entry : entries) {
            const std::string& name = entry.name;
            // A name that code page 932 cannot hold (Windows) cannot be opened as written.
            if (entry.name_lost) {
                if (!send(walk_message_job(path_ + name, "name has no Shift-JIS form", true)))
                    return false;
                continue;
            }
            if (config_.skip_hidden && is_hidden(entry)) continue;
            if (ignores_ && name == ".git") continue;
            path_info info;
            info.kind = entry.kind;
            if (info.kind == path_kind::unknown) info = look_at(dir->handle, name.c_str(), false);
            const bool is_link = info.kind == path_kind::link;
            if (is_link) {
                // A link met in a walk is followed only under --follow, as grep -r does: a tree
                // that links to its own files is searched once.
                if (!config_.follow_links) continue;
                info = look_at(dir->handle, name.c_str(), true);
                // A link that loops is reported, as grep -R does; a dangling one is passed
                // over, as grep does.
                if (info.kind == path_kind::missing) {
                    if (errno != ELOOP) continue;
                    if (!send(walk_message_job(path_ + name, std::strerror(ELOOP), true)))
                        return false;
                    continue;
                }
            }
            if (info.kind == path_kind::missing) {
                if (!send(walk_message_job(path_ + name, std::strerror(errno), true))) return false;
                continue;
            }
            if (info.kind == path_kind::directory) {
                if (deeper && !(ignores_ && ignores_->is_ignored(name, true)))
                    level.subdirectories.push_back(subdirectory{name, is_link});
                continue;
            }
            if (info.kind != path_kind::file || !file_is_wanted(config_, name.c_str())) continue;
            if (ignores_ && ignores_->is_ignored(name, false)) continue;
            search_job job{
                search_job::kind::walked_file, path_ + name, {}, false, {}, path_.size()};
            // A path too long, or one through links (of which the system looks through only so
            // many in one path), is not opened whole.
            if (job.path.size() >= long_path || dir->below_link) {
                job.directory = dir;
                handles_->wait_for(*dir);
            }
            if (!send(std::move(job))) return false;
        }
        if (level.subdirectories.empty()) {
            handles_->done(*dir);
            if (ignores_) ignores_->leave();
            return true;
        }
        levels_.push_back(std::move(level));
        return true;
    }

    // Walks the next subdirectory of the innermost level, or leaves that level when it has
    // none left. Returns false when the search ends.
    bool step() {
        walk_level& level = levels_.back();
        walked_directory& dir = *level.directory;
        path_.resize(level.prefix_length);
        if (level.next == level.subdirectories.size()) {
            if (level.in_use) handles_->done(dir);
            levels_.pop_back();
            if (ignores_) ignores_->leave();
            return true;
        }
        const subdirectory& sub = level.subdirectories[level.next++];
        if (directory_is_excluded(config_, sub.name.c_str())) return true;
        const std::string child = path_ + sub.name;
        if (!level.in_use) {
            const int handle = handles_->use(dir, last_entered_.get());
            if (handle < 0) {
                // The directory went away behind the walk: what is left of it is not walked.
                level.next = level.subdirectories.size();
                const std::string path =
                    dir.parent == nullptr ? dir.name : path_.substr(0, path_.size() - 1);
                return send(walk_message_job(path, std::strerror(errno), true));
            }
            level.in_use = true;
        }
        path_info identity;
        const int handle = handles_->open_in(dir, sub.name.c_str(),
                                             sub.via_link || config_.follow_links, identity);
        if (handle < 0) return send(walk_message_job(child, std::strerror(errno), true));
        if (on_chain(identity)) {
            close_directory(handle);
            return send(walk_message_job(child, "recursive directory loop", false));
        }
        auto entered = std::make_shared<walked_directory>(handles_, level.directory, sub.name,
                                                          sub.via_link, identity);
        handles_->adopt(*entered, handle);
        // The walk leaves this level's handle until it comes back to it.
        handles_->done(dir);
        level.in_use = false;
        const int depth = level.depth + 1;
        path_ = child + path_separator;
        return enter(std::move(entered), child, depth);
    }

    // The ignore files of the directory entered, read from its handle when it lists them.
    void enter_ignore_files(const walked_directory& dir,
                            const std::vector<directory_entry>& entries) {
        std::string gitignore, ignore;
        for (const directory_entry& entry : entries) {
            if (entry.name == ".gitignore") gitignore = read_in(dir.handle, entry.name.c_str());
            if (entry.name == ".ignore") ignore = read_in(dir.handle, entry.name.c_str());
        }
        ignores_->enter(dir.name, gitignore, ignore);
    }

    // Whether a directory is one the walk is in (a loop of followed links).
    bool on_chain(const path_info& identity) const {
        for (const walk_level& level : levels_) {
            const path_info& seen = level.directory->identity;
            if (seen.device == identity.device && seen.node == identity.node) return true;
        }
        return false;
    }

    const run_config& config_;
    const std::shared_ptr<directory_handles> handles_;
    const job_handler& handle_job_;
    std::vector<walk_level> levels_;
    std::optional<ignore_rules> ignores_;  // under --gitignore
    std::string path_;  // the path that names the entries of the directory walked
    // The directory the walk entered last: the likeliest to be open of those below the one it
    // comes back to.
    std::shared_ptr<walked_directory> last_entered_;
};

}  // namespace

descriptor_plan plan_descriptors(const run_config& config, int threads) {
    if (threads <= 1 && !config.recursive) return descriptor_plan{};
    const std::size_t left = descriptors_left();
    // Two are left for what the system and the runtime open of their own accord (a pipe).
    const std::size_t room = left > 2 ? left - 2 : 0;
    descriptor_plan plan;
    if (!config.recursive) {
        // Each thread holds the file it searches.
        plan.threads = static_cast<int>(std::clamp<std::size_t>(room, 1, std::max(threads, 1)));
        return plan;
    }
    // Each searching thread holds a file and, while it opens one in a deep directory, that
    // directory's handle; the walk holds the handle of the directory it is in, another while it
    // opens or lists a directory, and (on one thread) the file it searches.
    const std::size_t most_threads = room >= 3 ? (room - 3) / 2 : 0;
    plan.threads = static_cast<int>(std::clamp<std::size_t>(most_threads, 1, std::max(threads, 1)));
    const std::size_t others = plan.threads > 1 ? static_cast<std::size_t>(plan.threads) + 1 : 2;
    plan.directories =
        std::clamp<std::size_t>(room > others ? room - others : 1, 1, most_open_directories);
    return plan;
}

void make_jobs(const run_config& config, std::size_t open_directories,
               const job_handler& handle_job) {
    std::shared_ptr<directory_handles> handles;
    for (const char* name : config.file_list) {
        if (config.recursive) {
            if (look_at(name, true).kind == path_kind::directory) {
                if (handles == nullptr)
                    handles = std::make_shared<directory_handles>(open_directories);
                if (!walker(config, handles, handle_job).walk(name)) return;
                continue;
            }
        }
        if (!handle_job(search_job{search_job::kind::named_file, name, {}, false, {}, 0})) return;
    }
}

int open_walked_file(const search_job& job, std::uint64_t& size) {
    if (job.directory == nullptr) return open_file_in(working_directory, job.path.c_str(), size);
    walked_directory& dir = *job.directory;
    const int handle = dir.handles->use(dir);
    int file = -1;
    if (handle >= 0) {
        file = open_file_in(handle, job.path.c_str() + job.name_at, size);
        dir.handles->done(dir);
    }
    const int why = errno;
    dir.handles->done_waiting(dir);
    errno = why;
    return file;
}

}  // namespace sjgrep
