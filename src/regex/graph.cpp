// Position graph and state lists.
//
// build_position fills, for one position of the wrapped token string, its follow list (at most
// seven addresses and a 0), its bypass and, for a class, its item list in class_text; parentheses
// and bars become TOK_EMPTY. build_states closes the follow lists over empty positions and
// bypasses and writes the start list and one list per reachable position into the 500-byte
// state-list area of the work area, with a follow slot per entry. Every table is bounded: a full
// follow list or group stack fails with -4, a full class store with -3, a full state-list area
// with -9.
#include "regex/graph.h"

#include <cstring>

#include "common/sjis.h"
#include "regex/compile_layout.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

constexpr std::uint8_t end_mark = 0xFF;  // ends a list while the lists are built (0 is an index)
constexpr std::size_t follow_capacity = graph_layout::follow_entries - 1;

// The follow list of one position while it is being built.
struct follow_builder {
    word_list words;
    std::size_t count = 0;

    bool append(std::uint16_t address) {
        if (count == follow_capacity) return false;
        words.set(count++, address);
        return true;
    }
    void finish() { words.set(count, 0); }
};

// The start of the alternative after the one that starts at q within the same group, or null
// when q's alternative is the group's last (its end is then the group's TOK_CLOSE).
std::uint8_t* next_alternative(std::uint8_t* q) {
    std::uint8_t* r = skip_alternative(q);
    if (r == q || r[-1] != TOK_ALT || *r == 0) return nullptr;
    return r;
}

// Copies the body of the class at p (the bytes up to its TOK_CLASS_END, just before end) into
// class_text and puts the class number in the byte after TOK_CLASS.
int store_class(graph_area graph, std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 2) return RE_SYNTAX;
    const int k = graph.store_class(p + 1, static_cast<std::size_t>(end - p - 2));
    if (k < 0) return RE_CLASS_FULL;
    p[1] = static_cast<std::uint8_t>(k);
    return 1;
}

// The operator step: an atom followed by an operator gets its bypass and its loop entry, and
// its successor moves past the operator. Returns false when the loop entry has no group.
bool apply_operator(graph_area graph, std::size_t index, std::uint8_t* p, std::uint8_t*& e,
                    follow_builder& follow) {
    std::uint8_t op = *e;
    if (!is_operator_token(op)) return true;
    e = e + 1;
    // `?` and `*` make the atom optional; a group's opening position gets the bypass too, so a
    // starred or optional group may be left out as a whole.
    if (op != TOK_PLUS) graph.set_bypass(index, graph.address_of(e));
    if (op == TOK_QUEST) return true;
    if (*p == TOK_CLOSE) {
        std::uint16_t open = graph.group_top();
        return open != 0 && follow.append(open);
    }
    if (*p != TOK_OPEN) return follow.append(graph.address_of(p));
    return true;
}

// An opening position leads to the start of each of its group's alternatives; an empty last
// alternative is reached through the group's closing position.
int open_group(graph_area graph, std::uint8_t* p, follow_builder& follow) {
    if (!graph.push_group(graph.address_of(p))) return RE_LIMIT;
    if (!follow.append(graph.address_of(p + 1))) return RE_LIMIT;
    for (std::uint8_t* q = p + 1; (q = next_alternative(q)) != nullptr;) {
        if (!follow.append(graph.address_of(q))) return RE_LIMIT;
        if (*q == TOK_CLOSE) break;
    }
    *p = TOK_EMPTY;
    return 1;
}

// A bar leads to the end of its group: the group's closing position, or the end position when
// the group is the outermost one.
int leave_alternative(graph_area graph, std::uint8_t* p, follow_builder& follow) {
    std::uint8_t* q = p + 1;
    while (std::uint8_t* r = next_alternative(q))
        q = r;
    std::uint8_t* close = skip_alternative(q);
    if (*close != 0 && close[1] == 0) ++close;
    *p = TOK_EMPTY;
    return follow.append(graph.address_of(close)) ? 1 : RE_LIMIT;
}

}  // namespace

int build_position(regex_engine& engine, std::uint8_t* graph_base, std::size_t index) {
    graph_area graph(graph_base);
    std::uint8_t* p = graph.tokens() + index;
    follow_builder follow{graph.follow(index)};
    graph.set_bypass(index, 0);
    follow.finish();

    std::uint8_t* e = skip_atom(engine, p);
    if (e == nullptr) return engine.re_error != 0 ? int{engine.re_error} : int{RE_SYNTAX};
    std::uint8_t* atom_end = e;
    if (!apply_operator(graph, index, p, e, follow)) return *p == TOK_CLOSE ? RE_SYNTAX : RE_LIMIT;

    int taken = 1;
    switch (*p) {
        case TOK_CLASS:
            taken = store_class(graph, p, atom_end);
            if (taken < 0) return taken;
            taken = static_cast<int>(atom_end - p);
            break;
        case TOK_OPEN:
            taken = open_group(graph, p, follow);
            follow.finish();
            return taken;
        case TOK_CLOSE:
            if (!graph.pop_group()) return RE_SYNTAX;
            *p = TOK_EMPTY;
            break;
        case TOK_ALT:
            taken = leave_alternative(graph, p, follow);
            follow.finish();
            return taken;
        case TOK_STAR:
        case TOK_PLUS:
        case TOK_QUEST:
            follow.finish();
            return 1;
        default:
            if (is_lead_byte(*p) && p[1] != 0) taken = 2;
            break;
    }
    if (!follow.append(graph.address_of(e))) return RE_LIMIT;
    follow.finish();
    return taken;
}

bool build_graph(regex_engine& engine, std::uint8_t* graph_base) {
    graph_area graph(graph_base);
    graph.reset_stores();
    const std::uint8_t* tokens = graph.tokens();
    for (std::size_t i = 0; tokens[i] != 0;) {
        int taken = build_position(engine, graph_base, i);
        if (taken < 0) {
            engine.re_error = static_cast<std::int16_t>(taken);
            return false;
        }
        i += static_cast<std::size_t>(taken);
    }
    return true;
}

void drop_first(std::uint8_t* list) {
    word_list(list).erase(0);
}

bool close_list(std::uint8_t* list_bytes, std::size_t capacity, const std::uint8_t* graph_base) {
    const graph_view graph(graph_base);
    word_list list(list_bytes);
    const std::uint8_t* tokens = graph.tokens();
    const std::size_t length = graph.length();
    const auto end_address = static_cast<std::uint16_t>(graph_layout::position_address(length));
    bool met[graph_layout::max_positions + 1] = {};
    // Whether a position is already in the list (waiting or kept) or was expanded: appending it
    // again could only add an entry that the walk removes, so it is not appended.
    bool listed[graph_layout::max_positions + 1] = {};

    std::size_t count = 0;
    for (; list[count] != 0; ++count) {
        listed[graph_layout::position_index(list[count])] = true;
    }
    auto append = [&](std::uint16_t address) {
        std::size_t index = graph_layout::position_index(address);
        if (listed[index]) return true;
        if (count + 1 >= capacity) return false;
        listed[index] = true;
        list.set(count++, address);
        list.set(count, 0);
        return true;
    };

    for (std::size_t i = 0; i < count;) {
        std::uint16_t address = list[i];
        std::size_t index = graph_layout::position_index(address);
        if (met[index]) {
            list.erase(i);
            --count;
            continue;
        }
        met[index] = true;
        if (address == end_address) {
            ++i;
            continue;
        }
        std::uint16_t bypass = graph.bypass(index);
        if (bypass != 0 && !append(bypass)) return false;
        if (tokens[index] != TOK_EMPTY) {
            ++i;
            continue;
        }
        const word_list_view follow = graph.follow(index);
        for (std::size_t f = 0; f < follow_capacity && follow[f] != 0; ++f) {
            if (!append(follow[f])) return false;
        }
        list.erase(i);
        --count;
    }
    return true;
}

std::uint8_t* write_list(std::uint8_t* out, const std::uint8_t* limit, const std::uint8_t* list,
                         const std::uint8_t* graph_base) {
    const std::uint8_t* tokens = graph_view(graph_base).tokens();
    const word_list_view words(list);
    for (std::size_t k = 0; words[k] != 0; ++k) {
        std::size_t index = graph_layout::position_index(words[k]);
        std::size_t size = list_entry_size(tokens + index);
        if (limit - out < static_cast<std::ptrdiff_t>(size + 1)) return nullptr;
        *out++ = static_cast<std::uint8_t>(index);
        if (size == 2) *out++ = static_cast<std::uint8_t>(index + 1);
    }
    if (out == limit) return nullptr;
    *out++ = end_mark;
    return out;
}

namespace {

// Copies class_table and class_text into the work area, the table's addresses moved to point
// into the copy: the emitter overwrites the graph area while it reads them.
void copy_classes(work_area work, graph_view graph) {
    const std::size_t count = graph.class_count();
    for (std::size_t k = 0; k < graph_layout::max_classes; ++k) {
        std::uint16_t moved = 0;
        if (k < count) {
            moved = static_cast<std::uint16_t>(graph.class_entry(k) - graph_layout::class_text +
                                               work_layout::class_text);
        }
        work.set_class_entry(k, moved);
    }
    std::memcpy(work.class_text(), graph.class_text(), graph_layout::class_text_size);
}

// The closure of position x's follow list, written at `out`.
std::uint8_t* write_follow_list(work_area work, std::uint8_t* out, const std::uint8_t* limit,
                                graph_view graph, std::size_t x) {
    word_list scratch = work.scratch();
    std::memcpy(scratch.bytes(), graph.follow(x).bytes(), word_size * graph_layout::follow_entries);
    if (!close_list(scratch.bytes(), work_area::scratch_words, graph.base())) return nullptr;
    return write_list(out, limit, scratch.bytes(), graph.base());
}

// End marks become 0, the end position TOK_ACCEPT, every other index its token byte.
void convert_lists(std::uint8_t* area, const std::uint8_t* end, graph_view graph) {
    const std::uint8_t* tokens = graph.tokens();
    const std::size_t length = graph.length();
    for (std::uint8_t* b = area; b < end; ++b) {
        if (*b == end_mark) {
            *b = 0;
        } else if (*b == length) {
            *b = TOK_ACCEPT;
        } else {
            *b = tokens[*b];
        }
    }
}

}  // namespace

std::uint8_t* build_states(regex_engine& engine, std::uint8_t* work_base,
                           std::uint8_t* graph_base) {
    const graph_view graph(graph_base);
    work_area work(work_base);
    const std::uint8_t* tokens = graph.tokens();
    const std::size_t length = graph.length();
    copy_classes(work, graph);
    for (std::size_t x = 0; x <= length; ++x)
        work.set_list_of(x, 0);

    std::uint8_t* area = work.state_lists();
    const std::uint8_t* limit = work.state_lists_end();
    std::uint8_t* end = write_follow_list(work, area, limit, graph, 0);
    for (std::uint8_t* b = area; end != nullptr && b < end;) {
        if (*b == end_mark) {
            ++b;
            continue;
        }
        std::size_t x = *b;
        std::uint16_t list = work.list_of(x);
        if (list == 0 && x != length) {
            list = work.offset_of(end);
            work.set_list_of(x, list);
            end = write_follow_list(work, end, limit, graph, x);
        }
        work.set_follow_slot(b, list);  // an accept entry is never followed: its slot stays 0
        b += list_entry_size(tokens + x);
    }
    if (end == nullptr) {
        engine.re_error = RE_NO_ROOM;
        return nullptr;
    }
    convert_lists(area, end, graph);
    return end;
}

}  // namespace sjgrep
