#include "scanner_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/io.h"
#include "equiv/word_table.h"
#include "regex/compile.h"

namespace sjgrep::test {
namespace {

int temp_file(const std::string& contents) {
    std::string name = (std::filesystem::temp_directory_path() / "sjgrep-scan-XXXXXX").string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name.c_str());
    std::size_t done = 0;
    while (done < contents.size()) {
        ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(w);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string read_all(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    std::string s;
    char buf[65536];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(r));
    return s;
}

// Points handles 1 and 2 at temporary files for the lifetime of the object.
class capture {
  public:
    capture()
        : out_(temp_file("")), err_(temp_file("")), saved_out_(::dup(1)), saved_err_(::dup(2)) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out_, 1);
        ::dup2(err_, 2);
    }
    ~capture() {
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        for (int fd : {out_, err_, saved_out_, saved_err_})
            ::close(fd);
    }
    std::string out() const { return read_all(out_); }
    std::string err() const { return read_all(err_); }
    void clear() {
        for (int fd : {out_, err_}) {
            if (::ftruncate(fd, 0) != 0) throw std::runtime_error("ftruncate failed");
            ::lseek(fd, 0, SEEK_SET);
        }
    }

  private:
    int out_, err_, saved_out_, saved_err_;
};

}  // namespace

std::vector<scanner_result> run_scanner(scanner which, const scanner_setup& setup,
                                        const std::vector<std::string>& inputs) {
    auto config = std::make_unique<run_config>();
    search_state search;
    regex_engine engine;
    literal_search finder;
    build_word_table(engine.word_table);

    std::vector<std::string> texts = setup.exprs;  // the compiler rewrites its text in place
    config->and_mode = 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expr_entry& entry = config->expr_table[i];
        entry.text = texts[i].data();
        entry.and_marker = 1;
        for (int j : setup.or_joined)
            if (static_cast<std::size_t>(j) == i) entry.and_marker = 0, config->and_mode = 0;
        entry.compiled = compile_for_search(engine, entry.text);
        if (!entry.compiled)
            throw std::runtime_error("expression does not compile: " + setup.exprs[i]);
    }
    config->expr_count = static_cast<std::int16_t>(texts.size());
    if (setup.flags) setup.flags(*config);
    // Compiled without word boundaries: whole-word mode applies at match time only.
    config->matching.word_mode = setup.word_mode != 0;
    if (setup.word_mode) config->matching.longest_match = false;
    engine.matcher_memory.byte_limit = setup.matcher_bytes;

    const compiled_expr first = config->expr_table[0].compiled;
    const char* literal = first.literal_area();
    if (setup.use_literals) {
        for (int j = 0; j < first.literals_found(); ++j) {
            search.literal_list[j] = literal;
            literal += std::strlen(literal) + 1;
        }
        search.literal_count = first.literals_found();
    }
    search.prefilter = setup.use_literals;
    search.name_prefix = setup.name_prefix;
    if (setup.replacement) {
        search.replacement = setup.replacement;
        search.replacement_len = std::strlen(setup.replacement);
    }

    scan_context ctx{*config, search, engine, finder};
    std::vector<scanner_result> results;
    capture captured;
    set_binary_mode(STDOUT_HANDLE, true);
    for (const std::string& input : inputs) {
        const int fd = temp_file(input);
        scanner_result r;
        r.outcome = which == scanner::lines ? scan_lines(ctx, fd) : scan_blocks(ctx, fd);
        ::close(fd);
        r.out = captured.out();
        r.err = captured.err();
        captured.clear();
        results.push_back(r);
    }
    reset_io_state();
    return results;
}

}  // namespace sjgrep::test
