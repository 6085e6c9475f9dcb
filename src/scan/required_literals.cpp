// Taking the first expression's required literals for the prefilter: see required_literals.h.
//
// Bounds: the literals are copied out of the record's literal area with every string checked
// to end inside it.
#include "scan/required_literals.h"

#include <cstring>

#include "common/sjis.h"

namespace sjgrep {
namespace {

// A full-width letter (Ａ..Ｚ, ａ..ｚ) as a double-byte character anywhere in the text.
bool holds_full_width_letter(const char* text) {
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (!is_lead_byte(*p) || p[1] == 0) continue;
        const unsigned code = (static_cast<unsigned>(p[0]) << 8) | p[1];
        if ((code >= 0x8260 && code <= 0x8279) || (code >= 0x8281 && code <= 0x829A)) return true;
        ++p;
    }
    return false;
}

// Copies the literals of `record` into `out`: all of them, or none when one is empty or does
// not end inside the literal area.
void copy_literals(compiled_expr record, required_literals& out) {
    std::memcpy(out.text, record.literal_area(), record_layout::literal_area_size);
    out.text[record_layout::literal_area_size] = '\0';
    out.count = 0;
    const int found = record.literals_found();
    if (found <= 0 || found > required_literals::max_count) return;
    const char* const area_end = out.text + record_layout::literal_area_size;
    const char* p = out.text;
    for (int i = 0; i < found; ++i) {
        const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(area_end - p));
        if (nul == nullptr || nul == p) return;
        out.list[i] = p;
        p = static_cast<const char*>(nul) + 1;
    }
    out.count = found;
}

}  // namespace

bool take_required_literals(regex_engine& engine, compiled_expr record, std::string_view text,
                            compile_options options, bool fold_case, required_literals& out) {
    if (!fold_case) {
        copy_literals(record, out);
        return true;
    }
    const compiled_expr plain = compile_expr(engine, text, options);
    if (!plain) return false;
    copy_literals(plain, out);
    arena_release(engine, plain.base());
    for (int i = 0; i < out.count; ++i) {
        if (holds_full_width_letter(out.list[i])) out.count = 0;
    }
    return true;
}

}  // namespace sjgrep
