// Fuzz target: a whole run from the fuzzer's bytes, through both scanners and through the
// program's own entry point.
//
// Input: byte 0 selects the options (bit 0 -w; bits 1-2 none, -i, -z, none; bit 3 -c; bit 4
// -l; bit 5 -h; bits 6-7 one to four expressions, each after the first AND-joined with -&),
// byte 1 the options of a further run in line mode (bit 0 -v, 1 -m, 2 -g, 3 -n, 4 -t, 5 -s
// with a replacement, 6 the later expressions OR-joined with -e, 7 -p), then the expressions,
// each ended by a 0 byte, then the input text.
//
// The options are read by parse_options from the argument vector that the program would get,
// and the expressions are compiled as the driver does. The same input is then searched three
// ways: line by line without the prefilter (every line reaches the matcher: the reference),
// line by line with the prefilter, and block at a time, the last two also with the input
// mapped in blocks of a few bytes. None may meet a matcher failure (the matcher gives up on
// nothing but a failed allocation), and every prefiltered run must write exactly what the
// reference writes. Then run_sjgrep runs on the same argument vector, and its
// output and exit status must agree with the reference. Last, when byte 1 asks
// for it, run_sjgrep runs once more with the line-mode options added: it must end with a status
// that its error text explains, and an inverted count must add up with the plain count to the
// number of lines.
//
// The scanners' runs go through the program's printer into memory; the program's own runs
// write to memory files in place of standard output and standard error, and the sanitizers
// report on the standard error that libFuzzer was started with.
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/config.h"
#include "cli/driver.h"
#include "cli/options.h"
#include "cli/printer.h"
#include "common/io.h"
#include "common/sjis.h"
#include "equiv/equiv.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/scan.h"
#include "support/memory_channel.h"

using namespace sjgrep;

namespace {

struct memory_files {
    int input = -1;
    int out = -1;
    int err = -1;
    int saved_stdout = -1;
    int saved_stderr = -1;
    std::string input_path;
};

memory_files& files() {
    static memory_files f = [] {
        memory_files m;
        m.input = memfd_create("input", 0);
        m.out = memfd_create("out", 0);
        m.err = memfd_create("err", 0);
        m.saved_stdout = dup(STDOUT_FILENO);
        m.saved_stderr = dup(STDERR_FILENO);
        if (m.input < 0 || m.out < 0 || m.err < 0 || m.saved_stderr < 0) std::abort();
        m.input_path = "/proc/self/fd/" + std::to_string(m.input);
        // The program's hint for UTF-8 terminals depends on the locale: the runs here have none.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
            unsetenv(name);
        static int report_fd = m.saved_stderr;
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report_fd)));
        return m;
    }();
    return f;
}

void rewind_empty(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

std::string contents(int fd) {
    std::string bytes;
    off_t size = lseek(fd, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && pread(fd, bytes.data(), bytes.size(), 0) != size) std::abort();
    return bytes;
}

// Standard output and standard error into the memory files, emptied.
void capture() {
    memory_files& f = files();
    rewind_empty(f.out);
    rewind_empty(f.err);
    dup2(f.out, STDOUT_FILENO);
    dup2(f.err, STDERR_FILENO);
}

void release() {
    memory_files& f = files();
    dup2(f.saved_stdout, STDOUT_FILENO);
    dup2(f.saved_stderr, STDERR_FILENO);
}

[[noreturn]] void fail(const char* what, const std::string& want, const std::string& got) {
    release();
    std::fprintf(stderr, "fuzz_scan: %s\n", what);
    for (const std::string* text : {&want, &got}) {
        std::fprintf(stderr, "  %s %zu bytes: ", text == &want ? "want" : "got", text->size());
        for (unsigned char c : text->substr(0, 300))
            std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

// The argument vector a user would type for these options, expressions and one input file.
struct argument_vector {
    std::vector<std::string> words;
    std::vector<char*> pointers;

    char** argv() {
        pointers.clear();
        for (std::string& w : words)
            pointers.push_back(w.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
    int argc() const { return static_cast<int>(words.size()); }
};

argument_vector build_arguments(std::uint8_t flags, std::uint8_t line_flags,
                                const std::vector<std::string>& exprs, const std::string& path) {
    argument_vector args;
    args.words.push_back("sjgrep");
    std::string cluster = "-";
    if (flags & 1) cluster += 'w';
    const char equiv[] = {0, 'i', 'z', 0};
    if (equiv[(flags >> 1) & 3]) cluster += equiv[(flags >> 1) & 3];
    if (flags & 8) cluster += 'c';
    if (flags & 16) cluster += 'l';
    if (flags & 32) cluster += 'h';
    const char line_letters[] = "vmgnts";
    for (int bit = 0; bit < 6; ++bit)
        if (line_flags & (1 << bit)) cluster += line_letters[bit];
    if (line_flags & 128) cluster += 'p';
    if (cluster.size() > 1) args.words.push_back(cluster);
    const bool or_joined = (line_flags & 64) != 0;
    for (std::size_t i = 0; i < exprs.size(); ++i) {
        args.words.push_back(i == 0 || or_joined ? "-e" : "-&");
        args.words.push_back(exprs[i]);
    }
    if (line_flags & 32) args.words.push_back("<R>");  // the replacement text of -s
    args.words.push_back(path);
    return args;
}

// The state of one run as the driver prepares it before the search.
struct prepared_run {
    run_config config;
    regex_engine engine;
    scan_request request;
    literal_search finder;
};

bool prepare(prepared_run& run, argument_vector& args) {
    int status = 0;
    test::memory_channel channel;
    printer out(channel);
    if (!parse_options(args.argc(), args.argv(), run.config, out, status))
        fail("the options are refused", "", channel.err_text);
    // Every expression after the first is AND-joined, as the block scanner needs.
    for (std::size_t i = 1; i < run.config.expr_table.size(); ++i)
        run.config.expr_table[i].and_marker = true;
    build_word_table(run.engine.word_table);
    if (!build_scan_request(run.config, run.engine, run.finder, run.request)) return false;
    plan_search(run.config, run.engine, run.request);
    return true;
}

struct scan_result {
    std::string out;
    bool selected = false;
    bool failed = false;
};

enum class scanner { lines, blocks };

scan_result scan_once(prepared_run& run, scanner which) {
    memory_files& f = files();
    if (lseek(f.input, 0, SEEK_SET) != 0) std::abort();
    run.engine.re_error = 0;
    test::memory_channel channel;
    printer out(channel);
    out.set_format(print_format_of(run.config));
    out.begin_input(f.input_path.c_str());
    scan_buffers buffers;
    scan_context ctx{run.request, run.engine, run.finder, out, buffers};
    scan_outcome outcome =
        which == scanner::lines ? scan_lines(ctx, f.input) : scan_blocks(ctx, f.input);
    return {channel.out_text, outcome.selected, outcome.failed || run.engine.re_error != 0};
}

// The count of a -c run's last line, 0 when it wrote none.
std::uint64_t count_of(const std::string& out) {
    const std::size_t at = out.rfind(" lines match\r\n");
    if (at == std::string::npos) return 0;
    std::size_t digits = at;
    while (digits > 0 && out[digits - 1] >= '0' && out[digits - 1] <= '9')
        --digits;
    return std::stoull(out.substr(digits, at - digits));
}

// The lines of an input: a last Ctrl-Z is dropped, and a last line without LF counts.
std::uint64_t lines_of(std::string text) {
    if (!text.empty() && text.back() == '\x1A') text.pop_back();
    std::uint64_t lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// run_sjgrep on the arguments with standard output and standard error captured.
int run_program(argument_vector& args, std::string& out, std::string& err) {
    reset_io_state();
    capture();
    const int status = run_sjgrep(args.argc(), args.argv());
    release();
    out = contents(files().out);
    err = contents(files().err);
    return status;
}

void check_line_mode_run(std::uint8_t flags, std::uint8_t line_flags,
                         const std::vector<std::string>& exprs, const std::string& input,
                         const scan_result& reference, bool reference_valid) {
    argument_vector args = build_arguments(flags, line_flags, exprs, files().input_path);
    std::string out, err;
    const int status = run_program(args, out, err);
    if (status < 0 || status > 2)
        fail("an exit status outside 0..2", "0..2", std::to_string(status));
    if ((status == 2) == err.empty())
        fail("status 2 exactly when an error text is written", "", err);
    const bool counted_inversion = line_flags == 1 && (flags & 8) && !(flags & 16);
    if (!counted_inversion || !reference_valid || status == 2) return;
    if (count_of(reference.out) + count_of(out) != lines_of(input))
        fail("plain and inverted counts do not add up to the lines",
             std::to_string(lines_of(input)), reference.out + " + " + out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t line_flags = data[1];
    const std::size_t expr_count = 1 + (flags >> 6);
    std::vector<std::string> exprs;
    const std::uint8_t* p = data + 2;
    const std::uint8_t* const end = data + size;
    while (exprs.size() < expr_count) {
        auto* nul = static_cast<const std::uint8_t*>(std::memchr(p, 0, end - p));
        if (nul == nullptr) return 0;
        exprs.emplace_back(reinterpret_cast<const char*>(p), nul - p);
        p = nul + 1;
    }

    memory_files& f = files();
    rewind_empty(f.input);
    if (p < end && write(f.input, p, end - p) != end - p) std::abort();

    auto run = std::make_unique<prepared_run>();
    argument_vector args = build_arguments(flags, 0, exprs, f.input_path);
    const bool compiled = prepare(*run, args);

    scan_result reference;
    if (compiled) {
        // Every line reaches the matcher: no literals, prefixes or start strings pass over one.
        run->request.prefilter = false;
        reference = scan_once(*run, scanner::lines);
        run->request.prefilter = true;
        scan_result lines = scan_once(*run, scanner::lines);
        scan_result blocks = scan_once(*run, scanner::blocks);
        if (reference.failed || lines.failed || blocks.failed)
            fail("a matcher failure on ordinary input", "", reference.out);
        if (lines.out != reference.out)
            fail("line mode with the prefilter differs from line mode without", reference.out,
                 lines.out);
        if (blocks.out != reference.out)
            fail("block mode differs from line mode", reference.out, blocks.out);
        if (blocks.selected != reference.selected)
            fail("block mode selects differently", reference.out, blocks.out);
        run->request.mapping = input_mapping{1, 1 + size % 61};
        const scan_result mapped_lines = scan_once(*run, scanner::lines);
        const scan_result mapped_blocks = scan_once(*run, scanner::blocks);
        run->request.mapping = input_mapping{};
        if (mapped_lines.out != reference.out || mapped_lines.failed)
            fail("line mode on the mapped input differs", reference.out, mapped_lines.out);
        if (mapped_blocks.out != reference.out || mapped_blocks.failed)
            fail("block mode on the mapped input differs", reference.out, mapped_blocks.out);
    }

    if (line_flags != 0)
        check_line_mode_run(flags, line_flags, exprs,
                            std::string(reinterpret_cast<const char*>(p), end - p), reference,
                            compiled && !reference.failed);

    // The whole program on the same arguments.
    argument_vector program_args = build_arguments(flags, 0, exprs, f.input_path);
    std::string program_out, program_err;
    const int status = run_program(program_args, program_out, program_err);
    if (!compiled) {
        if (status != 2 || program_err != "Re error\r\r\n" || !program_out.empty())
            fail("a failed compile must end the run with \"Re error\"", "Re error", program_err);
        return 0;
    }
    if (status == 2) fail("an error after a compile that succeeded", "", program_err);
    if (!program_err.empty()) fail("an error text without status 2", "", program_err);
    if (program_out != reference.out)
        fail("the program's output differs", reference.out, program_out);
    if (status != (reference.selected ? 0 : 1))
        fail("the exit status does not follow the selection", reference.selected ? "0" : "1",
             std::to_string(status));
    return 0;
}
