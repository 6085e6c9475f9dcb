// Windows implementation of run_program.h: the built sjgrep.exe started with CreateProcessW,
// its standard handles on pipes (or files), its command line written by the quoting rules of
// the DOS command line (command_line.h), so that the program's start-up code gives back the
// argument vector of the test. Arguments are CP932 bytes and reach the command line as UTF-16.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "cli/command_line.h"
#include "common/win32_text.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

#ifndef SJGREP_BINARY
#error "SJGREP_BINARY must name the built program"
#endif

namespace sjgrep::test {
namespace {

// Throws when the conversion fails, so a test never runs with an argument other than the one it
// named.
std::wstring cp932_to_wide(const std::string& text) {
    std::wstring out;
    if (!to_utf16(cp932_code_page, text, out, true))
        throw std::runtime_error("an argument that is no CP932 text cannot reach sjgrep.exe");
    return out;
}

// The program's full path, resolved once while the working directory is still the test's.
const std::wstring& program_path() {
    static const std::wstring path = [] {
        const std::filesystem::path given(SJGREP_BINARY);
        std::wstring wide = given.wstring();
        std::vector<wchar_t> full(32768);
        // On success the returned length leaves out the terminating zero, so exactly n characters
        // form the path. If the call fails, the path is used as given.
        const DWORD n =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        return n == 0 ? wide : std::wstring(full.data(), n);
    }();
    return path;
}

bool is_cp932_text(const std::string& text) {
    std::wstring ignored;
    return to_utf16(cp932_code_page, text, ignored, true);
}

std::wstring utf8_to_wide(const std::string& text) {
    std::wstring out;
    if (!to_utf16(CP_UTF8, text, out, true)) throw std::runtime_error("an argument is no UTF-8");
    return out;
}

// Builds the whole line, with the program path in quotes because it may hold blanks. in_utf8 takes
// precedence over as_typed. In both of these modes nothing is quoted, so the single argument "a b"
// reaches the line as a b; in the default mode quote_argument decides the form, and an argument it
// cannot express throws.
std::wstring command_line_of(const std::vector<std::string>& args, bool as_typed, bool in_utf8) {
    std::wstring line = L"\"" + program_path() + L"\"";
    for (const std::string& arg : args) {
        if (in_utf8) {
            line += L" " + utf8_to_wide(arg);
            continue;
        }
        if (as_typed) {
            line += L" " + cp932_to_wide(arg);
            continue;
        }
        const std::optional<std::string> quoted = quote_argument(arg);
        if (!quoted) throw std::runtime_error("no DOS command line holds the argument: " + arg);
        line += L" " + cp932_to_wide(*quoted);
    }
    return line;
}

// The child's environment: the test's, less the locale variables, plus the run's own.
std::wstring environment_of(const std::map<std::string, std::string>& extra) {
    std::map<std::wstring, std::wstring> vars;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of zero-terminated strings closed by an empty one, so each step skips a
    // string and its zero.
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) {
        const std::wstring entry = p;
        // The search starts at 1 because Windows keeps entries whose names begin with '='. For
        // "=C:=C:\dir" it finds position 3, giving the name "=C:" and the value "C:\dir"; a search
        // from 0 would give an empty name.
        const std::size_t eq = entry.find(L'=', 1);
        if (eq == std::wstring::npos) continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
    for (const wchar_t* name : {L"LC_ALL", L"LC_CTYPE", L"LANG"})
        vars.erase(name);
    // Applied after the erasure, so a locale variable given by the run itself survives.
    for (const auto& [name, value] : extra)
        vars[cp932_to_wide(name)] = cp932_to_wide(value);
    std::wstring out;
    for (const auto& [name, value] : vars)
        out += name + L"=" + value + L'\0';
    // This second zero, after the one that ends the last entry, closes the block as CreateProcessW
    // expects.
    out += L'\0';
    return out;
}

// Both ends are created inheritable, then the test's end is taken out of inheritance. Otherwise
// the child would hold a copy of the write end of its own input and never see it end.
void make_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inheritable, 1 << 16))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
}

HANDLE open_for_child(const std::filesystem::path& path, bool write) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Writing creates a missing file but does not cut an existing one short; reading needs the
    // file to exist. The handle is inheritable so that the child can use it.
    HANDLE h = CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return h;
}

// Drains one output pipe into `sink`; with a limit, stops reading and closes the pipe once
// that many bytes arrived, as `head` does.
void drain(HANDLE pipe, std::string& sink, std::size_t limit) {
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        // ReadFile fails once no write end is left open, which is the normal end of the output.
        if (!ReadFile(pipe, buf, sizeof buf, &got, nullptr) || got == 0) break;
        sink.append(buf, got);
        // Checked after the append, so the sink may end up longer than the limit. Closing the pipe
        // then makes the child's further writes fail.
        if (limit != 0 && sink.size() >= limit) break;
    }
    CloseHandle(pipe);
}

// Under heavy parallelism wine sometimes refuses a process start with error 1359 (an internal
// error): the start is tried again, a few times, after a pause.
bool start_process(std::wstring& line, std::wstring& environment, const std::wstring& folder,
                   STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    // Only this one error is retried. There are at most 21 starts with 20 pauses between them,
    // growing from 50 ms to 1000 ms, 10.5 seconds in all. The line is passed as writable memory
    // because CreateProcessW may change it in place.
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           environment.data(), folder.c_str(), &startup, &process))
            return true;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt >= 20) return false;
        Sleep(50 * (attempt + 1));
    }
}

}  // namespace

program_result run_sjgrep(const program_run& run) {
    temp_folder folder;
    const std::filesystem::path& dir = folder.path();
    for (const auto& [name, contents] : run.files) {
        std::filesystem::path p = dir / native_name(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    // Runs before the handles are opened below, so stdin_path and stdout_path may name something
    // that prepare creates.
    if (run.prepare) run.prepare(dir);

    std::wstring line = command_line_of(run.args, run.args_as_typed, run.args_in_utf8);
    std::wstring environment = environment_of(run.env);

    HANDLE in_read = nullptr, in_write = nullptr;
    HANDLE out_read = nullptr, out_write = nullptr;
    HANDLE err_read = nullptr, err_write = nullptr;
    HANDLE child_in = nullptr, child_out = nullptr;
    if (run.close_stdin) {
        child_in = nullptr;
    } else if (!run.stdin_path.empty()) {
        child_in = open_for_child(dir / native_name(run.stdin_path), false);
    } else {
        make_pipe(in_read, in_write, true);
        child_in = in_read;
    }
    if (!run.stdout_path.empty()) {
        // With stdout_read_only the handle has read access only, so the child starts normally and
        // its writes fail.
        child_out = open_for_child(dir / native_name(run.stdout_path), !run.stdout_read_only);
    } else {
        make_pipe(out_read, out_write, false);
        child_out = run.close_stdout ? nullptr : out_write;
    }
    make_pipe(err_read, err_write, false);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    const bool started = start_process(line, environment, dir.wstring(), startup, process);
    // Taken at once, since the CloseHandle calls that follow may overwrite the thread's last
    // error.
    const DWORD start_error = GetLastError();
    // The child holds its own copies now.
    for (HANDLE h : {child_in, child_out, err_write, out_write})
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        for (HANDLE h : {in_write, out_read, err_read})
            if (h != nullptr) CloseHandle(h);
        throw std::runtime_error("CreateProcessW failed with error " + std::to_string(start_error));
    }

    program_result result;
    // Reads and writes on these pipes block, so each output gets its own thread while this one
    // feeds the input. A single thread could wait on one full pipe while the child waits on
    // another.
    std::thread out_thread, err_thread;
    if (out_read != nullptr)
        out_thread = std::thread(drain, out_read, std::ref(result.out), run.stdout_limit);
    err_thread = std::thread(drain, err_read, std::ref(result.err), std::size_t{0});
    if (in_write != nullptr) {
        std::size_t written = 0;
        while (written < run.input.size()) {
            std::size_t chunk = run.input.size() - written;
            if (run.input_chunk != 0 && chunk > run.input_chunk) chunk = run.input_chunk;
            // Keeps the count within a DWORD: an input of 3 MiB without input_chunk goes out in
            // pieces of at most 1 MiB. A failed write means the child stopped reading, and the
            // rest of the input is dropped without an error.
            if (chunk > (1u << 20)) chunk = 1u << 20;
            DWORD w = 0;
            if (!WriteFile(in_write, run.input.data() + written, static_cast<DWORD>(chunk), &w,
                           nullptr))
                break;
            written += w;
        }
        // Must come before the joins: a child that reads to the end of its input would otherwise
        // keep running with its outputs open, and the threads would never finish. With empty input
        // this is reached at once.
        CloseHandle(in_write);
    }
    // No output thread exists when stdout goes to a file. The joins also ensure that both strings
    // are complete before the result is returned.
    if (out_thread.joinable()) out_thread.join();
    err_thread.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // A crash code comes out negative: 0xC0000005 becomes -1073741819.
    result.status = static_cast<int>(code);
    // Called while the folder still exists, so that it can undo what would hinder the removal.
    if (run.finish) run.finish(dir);
    return result;
}

// Windows has no file modes to take a file's reading away (program_run::unprivileged is unused).
bool file_modes_hold() {
    return false;
}

// Asks ahead what command_line_of would otherwise answer by throwing in its default quoting mode.
// An empty list gives true.
bool arguments_reach_program(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (!is_cp932_text(arg) || !quote_argument(arg)) return false;
    }
    return true;
}

program_result run_sjgrep(const std::vector<std::string>& args, const std::string& input,
                          const std::map<std::string, std::string>& files) {
    program_run run;
    run.args = args;
    run.input = input;
    run.files = files;
    return run_sjgrep(run);
}

}  // namespace sjgrep::test
