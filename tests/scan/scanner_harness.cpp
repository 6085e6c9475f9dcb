// Runs a scanner in this process: the request built by the driver's own function, the input
// from an unnamed temporary file, the program's printer writing into memory.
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
namespace {

// A file that holds `contents`, open for reading from its start; it has no name left.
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

// A run's configuration and request, built as the driver builds them.
struct prepared_scan {
    std::unique_ptr<run_config> config = std::make_unique<run_config>();
    std::unique_ptr<scan_request> request = std::make_unique<scan_request>();
    regex_engine engine;
    literal_search finder;
    std::vector<std::string> texts;  // the expressions, which the configuration points into
};

void prepare(const scanner_setup& setup, prepared_scan& run) {
    run_config* config = run.config.get();
    scan_request* request = run.request.get();
    regex_engine& engine = run.engine;
    build_word_table(engine.word_table);

    std::vector<std::string>& texts = run.texts;
    texts = setup.exprs;
    config->and_mode = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expr_entry& entry = config->expr_table[i];
        entry.text = texts[i].data();
        entry.and_marker = true;
        for (int j : setup.or_joined)
            if (static_cast<std::size_t>(j) == i)
                entry.and_marker = false, config->and_mode = false;
    }
    config->expr_count = static_cast<int>(texts.size());
    if (setup.flags) setup.flags(*config);
    config->matching.word_mode = setup.word_mode != 0;
    if (setup.word_mode) config->matching.longest_match = false;
    if (!build_scan_request(*config, engine, run.finder, *request))
        throw std::runtime_error("expressions do not compile: " + setup.exprs[0]);
    if (!setup.use_literals) request->literals.count = 0;
    request->prefilter = setup.use_literals;
    engine.matcher_memory.byte_limit = setup.matcher_bytes;
    if (setup.mapped_window != 0) request->mapping = input_mapping{1, setup.mapped_window};
    request->mark_areas = setup.colour;
}

}  // namespace

std::vector<scanner_result> run_scanner(scanner which, const scanner_setup& setup,
                                        const std::vector<std::string>& inputs) {
    prepared_scan run;
    prepare(setup, run);
    const run_config* config = run.config.get();
    const scan_request* request = run.request.get();
    regex_engine& engine = run.engine;

    memory_channel channel;
    printer out(channel);
    print_format format = print_format_of(*config);
    format.colour = setup.colour;
    out.set_format(format);
    if (setup.input_name != nullptr) out.begin_input(setup.input_name);
    if (setup.replacement != nullptr) out.set_replacement(setup.replacement);

    scan_buffers buffers;
    scan_context ctx{*request, engine, run.finder, out, buffers};
    std::vector<scanner_result> results;
    for (const std::string& input : inputs) {
        const int fd = temp_file(input);
        scanner_result r;
        const std::size_t steps_before = engine.matcher_memory.boundary_steps;
        r.outcome = which == scanner::lines ? scan_lines(ctx, fd) : scan_blocks(ctx, fd);
        r.boundary_steps = engine.matcher_memory.boundary_steps - steps_before;
        ::close(fd);
        r.out = std::move(channel.out_text);
        r.err = std::move(channel.err_text);
        channel.out_text.clear();
        channel.err_text.clear();
        results.push_back(r);
    }
    return results;
}

std::vector<std::string> prefilter_needles(const scanner_setup& setup) {
    prepared_scan run;
    prepare(setup, run);
    memory_channel channel;
    printer out(channel);
    scan_buffers buffers;
    const scan_context ctx{*run.request, run.engine, run.finder, out, buffers};
    line_prefilter plan;
    plan_prefilter(ctx, plan);
    return std::vector<std::string>(plan.needles, plan.needles + plan.count);
}

}  // namespace sjgrep::test
