// Runs a scanner in this process: the request and plan built by the driver's own functions, the
// input from an unnamed temporary file, the program's printer writing into memory.
#include "scanner_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "cli/driver.h"
#include "cli/printer.h"
#include "equiv/word_table.h"
#include "scan/prefilter.h"
#include "support/memory_channel.h"

namespace sjgrep::test {

// The name is removed as soon as the file is open, so the file lasts until its descriptor is
// closed, which is the caller's duty. Empty contents give an empty file.
int temp_file(const std::string& contents) {
    std::string name = (std::filesystem::temp_directory_path() / "sjgrep-scan-XXXXXX").string();
    // mkstemp writes the name it chose over the X's, so it needs the string's own writable buffer,
    // and unlink then takes the same string.
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name.c_str());
    std::size_t done = 0;
    // write may take fewer bytes than offered, so each round goes on from what is already written.
    while (done < contents.size()) {
        ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(w);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// The order matters: configuration first, then the compiled request, then the changes made to that
// request, and the plan last, because it is drawn up from all of them. Needs at least one
// expression, since entry 0 is used directly.
void prepare_search(const scanner_setup& setup, prepared_search& search) {
    run_config& config = *search.config;
    scan_request& request = *search.request;
    regex_engine& engine = *search.engine;
    build_word_table(engine.word_table);
    search.texts = setup.exprs;
    config.expr_table.resize(search.texts.size());
    for (std::size_t i = 0; i < search.texts.size(); ++i) {
        expr_entry& entry = config.expr_table[i];
        entry.set_text(search.texts[i]);
        // Entries are AND-joined unless listed: with three expressions and or_joined {1}, only
        // entry 1 loses the marker. An index beyond the last entry has no effect.
        entry.and_marker = true;
        for (int j : setup.or_joined)
            if (static_cast<std::size_t>(j) == i) entry.and_marker = false;
    }
    if (setup.flags) setup.flags(config);
    // Set after the caller's flags, so word_mode in the setup decides, whatever the flags chose.
    // Word mode also turns longest_match off.
    config.matching.word_mode = setup.word_mode != 0;
    if (setup.word_mode) config.matching.longest_match = false;
    if (setup.colour) config.color = color_choice::always;
    if (!build_scan_request(config, engine, search.finder, request))
        throw std::runtime_error("expressions do not compile: " + setup.exprs[0]);
    // Literals are dropped from the finished request, so the expression is still compiled in the
    // usual way and only the search for candidates changes.
    if (!setup.use_literals) request.chain[0].literals.clear();
    request.prefilter = setup.use_literals;
    engine.matcher_memory.byte_limit = setup.matcher_bytes;
    if (setup.mapped_window != 0) request.mapping = input_mapping{1, setup.mapped_window};
    search.plan = plan_search(config, engine, request);
}

// All inputs share one printer and one set of buffers too, and the input name is announced once,
// before the first scan.
std::vector<scanner_result> run_scanner(scanner which, const scanner_setup& setup,
                                        const std::vector<std::string>& inputs) {
    prepared_search search;
    prepare_search(setup, search);
    memory_channel channel;
    printer out(channel);
    out.set_format(search.plan.format);
    if (setup.input_name != nullptr) out.begin_input(setup.input_name);
    if (setup.replacement != nullptr) out.set_replacement(setup.replacement);

    scan_buffers buffers;
    scan_context ctx{*search.request, *search.engine, search.finder, out, buffers};
    std::vector<scanner_result> results;
    for (const std::string& input : inputs) {
        const int fd = temp_file(input);
        scanner_result r;
        // The engine's counter runs on from input to input, so the difference gives this scan's
        // share: 40 before and 55 after make 15.
        const std::size_t steps_before = search.engine->matcher_memory.boundary_steps;
        r.outcome = which == scanner::lines ? scan_lines(ctx, fd) : scan_blocks(ctx, fd);
        r.boundary_steps = search.engine->matcher_memory.boundary_steps - steps_before;
        ::close(fd);
        r.out = std::move(channel.out_text);
        r.err = std::move(channel.err_text);
        // A string that was moved from may hold anything, so both are emptied before the next
        // input writes to them.
        channel.out_text.clear();
        channel.err_text.clear();
        results.push_back(r);
    }
    return results;
}

// Stops after planning, so no input is read. With use_literals false the request reaches the
// planner with its prefilter switched off.
std::vector<std::string> prefilter_needles(const scanner_setup& setup) {
    prepared_search search;
    prepare_search(setup, search);
    memory_channel channel;
    printer out(channel);
    scan_buffers buffers;
    const scan_context ctx{*search.request, *search.engine, search.finder, out, buffers};
    line_prefilter plan;
    plan_prefilter(ctx, plan);
    // The needles are copied into strings of their own, because the plan and the search end with
    // this call.
    return std::vector<std::string>(plan.needles, plan.needles + plan.count);
}

}  // namespace sjgrep::test
