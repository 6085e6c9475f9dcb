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
#include "regex/layout.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

constexpr std::uint8_t end_mark = 0xFF;  // ends a list while the lists are built (0 is an index)
constexpr std::size_t follow_capacity = graph_layout::follow_entries - 1;

std::uint8_t* tokens_of(std::uint8_t* graph) {
    return graph + graph_layout::tokens;
}
const std::uint8_t* tokens_of(const std::uint8_t* graph) {
    return graph + graph_layout::tokens;
}

std::uint16_t address_of(const std::uint8_t* graph, const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p - graph);
}

std::size_t string_length(const std::uint8_t* graph) {
    return load16(graph + graph_layout::length);
}

// A position that takes two bytes of a state list: a double-byte literal or a class.
bool takes_two_bytes(const std::uint8_t* token) {
    return *token == TOK_CLASS || (is_lead_byte(*token) && token[1] != 0);
}

// The follow list of one position while it is being built.
struct follow_builder {
    std::uint8_t* words;
    std::size_t count = 0;

    bool append(std::uint16_t address) {
        if (count == follow_capacity) return false;
        store16(words + 2 * count++, address);
        return true;
    }
    void finish() { store16(words + 2 * count, 0); }
};

// The start of the alternative after the one that starts at q within the same group, or null
// when q's alternative is the group's last (its end is then the group's TOK_CLOSE).
std::uint8_t* next_alternative(std::uint8_t* q) {
    std::uint8_t* r = skip_alternative(q);
    if (r == q || r[-1] != TOK_ALT || *r == 0) return nullptr;
    return r;
}

std::uint16_t group_top(const std::uint8_t* graph) {
    std::size_t depth = load16(graph + graph_layout::group_depth);
    if (depth == 0) return 0;
    return load16(graph + graph_layout::group_stack + 2 * (depth - 1));
}

bool push_group(std::uint8_t* graph, std::uint16_t address) {
    std::size_t depth = load16(graph + graph_layout::group_depth);
    if (depth == graph_layout::group_stack_entries) return false;
    store16(graph + graph_layout::group_stack + 2 * depth, address);
    store16(graph + graph_layout::group_depth, static_cast<std::uint16_t>(depth + 1));
    return true;
}

bool pop_group(std::uint8_t* graph) {
    std::size_t depth = load16(graph + graph_layout::group_depth);
    if (depth == 0) return false;
    store16(graph + graph_layout::group_depth, static_cast<std::uint16_t>(depth - 1));
    return true;
}

// Copies the body of the class at p (the bytes up to its TOK_CLASS_END, just before end) into
// class_text and puts the class number in the byte after TOK_CLASS.
int store_class(std::uint8_t* graph, std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 2) return RE_SYNTAX;
    std::size_t body_length = static_cast<std::size_t>(end - p - 2);
    std::size_t k = load16(graph + graph_layout::class_count);
    std::size_t next = load16(graph + graph_layout::class_next);
    std::size_t text_end = graph_layout::class_text + graph_layout::class_text_size;
    if (k >= graph_layout::max_classes || next + body_length + 1 > text_end) return RE_CLASS_FULL;
    std::memcpy(graph + next, p + 1, body_length);
    graph[next + body_length] = 0;
    store16(graph + graph_layout::class_entry(k), static_cast<std::uint16_t>(next));
    store16(graph + graph_layout::class_next, static_cast<std::uint16_t>(next + body_length + 1));
    store16(graph + graph_layout::class_count, static_cast<std::uint16_t>(k + 1));
    p[1] = static_cast<std::uint8_t>(k);
    return 1;
}

// The operator step: an atom followed by an operator gets its bypass and its loop entry, and
// its successor moves past the operator. Returns false when the loop entry has no group.
bool apply_operator(std::uint8_t* graph, std::size_t index, std::uint8_t* p, std::uint8_t*& e,
                    follow_builder& follow) {
    std::uint8_t op = *e;
    if (!is_operator_token(op)) return true;
    e = e + 1;
    // `?` and `*` make the atom optional; a group's opening position gets the bypass too, so a
    // starred or optional group may be left out as a whole.
    if (op != TOK_PLUS) store16(graph + graph_layout::bypass_of(index), address_of(graph, e));
    if (op == TOK_QUEST) return true;
    if (*p == TOK_CLOSE) {
        std::uint16_t open = group_top(graph);
        return open != 0 && follow.append(open);
    }
    if (*p != TOK_OPEN) return follow.append(address_of(graph, p));
    return true;
}

// An opening position leads to the start of each of its group's alternatives; an empty last
// alternative is reached through the group's closing position.
int open_group(std::uint8_t* graph, std::uint8_t* p, follow_builder& follow) {
    if (!push_group(graph, address_of(graph, p))) return RE_LIMIT;
    if (!follow.append(address_of(graph, p + 1))) return RE_LIMIT;
    for (std::uint8_t* q = p + 1; (q = next_alternative(q)) != nullptr;) {
        if (!follow.append(address_of(graph, q))) return RE_LIMIT;
        if (*q == TOK_CLOSE) break;
    }
    *p = TOK_EMPTY;
    return 1;
}

// A bar leads to the end of its group: the group's closing position, or the end position when
// the group is the outermost one.
int leave_alternative(std::uint8_t* graph, std::uint8_t* p, follow_builder& follow) {
    std::uint8_t* q = p + 1;
    while (std::uint8_t* r = next_alternative(q))
        q = r;
    std::uint8_t* close = skip_alternative(q);
    if (*close != 0 && close[1] == 0) ++close;
    *p = TOK_EMPTY;
    return follow.append(address_of(graph, close)) ? 1 : RE_LIMIT;
}

}  // namespace

int build_position(regex_engine& engine, std::uint8_t* graph, std::size_t index) {
    std::uint8_t* p = tokens_of(graph) + index;
    follow_builder follow{graph + graph_layout::follow_of(index)};
    store16(graph + graph_layout::bypass_of(index), 0);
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
            if (!pop_group(graph)) return RE_SYNTAX;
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
    if (!follow.append(address_of(graph, e))) return RE_LIMIT;
    follow.finish();
    return taken;
}

bool build_graph(regex_engine& engine, std::uint8_t* graph) {
    store16(graph + graph_layout::class_count, 0);
    store16(graph + graph_layout::class_next, graph_layout::class_text);
    store16(graph + graph_layout::group_depth, 0);
    const std::uint8_t* tokens = tokens_of(graph);
    for (std::size_t i = 0; tokens[i] != 0;) {
        int taken = build_position(engine, graph, i);
        if (taken < 0) {
            engine.re_error = static_cast<std::int16_t>(taken);
            return false;
        }
        i += static_cast<std::size_t>(taken);
    }
    return true;
}

void drop_first(std::uint8_t* list) {
    std::size_t n = 0;
    while (load16(list + 2 * n) != 0)
        ++n;
    if (n == 0) return;
    std::memmove(list, list + 2, 2 * n);
}

bool close_list(std::uint8_t* list, std::size_t capacity, const std::uint8_t* graph) {
    const std::uint8_t* tokens = tokens_of(graph);
    const std::size_t length = string_length(graph);
    const std::uint16_t end_address =
        static_cast<std::uint16_t>(graph_layout::position_address(length));
    bool met[graph_layout::max_positions + 1] = {};
    // Whether a position is already in the list (waiting or kept) or was expanded: appending it
    // again could only add an entry that the walk removes, so it is not appended.
    bool listed[graph_layout::max_positions + 1] = {};

    std::size_t count = 0;
    for (; load16(list + 2 * count) != 0; ++count) {
        listed[load16(list + 2 * count) - graph_layout::tokens] = true;
    }
    auto append = [&](std::uint16_t address) {
        std::size_t index = address - graph_layout::tokens;
        if (listed[index]) return true;
        if (count + 1 >= capacity) return false;
        listed[index] = true;
        store16(list + 2 * count++, address);
        store16(list + 2 * count, 0);
        return true;
    };

    for (std::size_t i = 0; i < count;) {
        std::uint16_t address = load16(list + 2 * i);
        std::size_t index = address - graph_layout::tokens;
        if (met[index]) {
            drop_first(list + 2 * i);
            --count;
            continue;
        }
        met[index] = true;
        if (address == end_address) {
            ++i;
            continue;
        }
        std::uint16_t bypass = load16(graph + graph_layout::bypass_of(index));
        if (bypass != 0 && !append(bypass)) return false;
        if (tokens[index] != TOK_EMPTY) {
            ++i;
            continue;
        }
        const std::uint8_t* follow = graph + graph_layout::follow_of(index);
        for (std::size_t f = 0; f < follow_capacity && load16(follow + 2 * f) != 0; ++f) {
            if (!append(load16(follow + 2 * f))) return false;
        }
        drop_first(list + 2 * i);
        --count;
    }
    return true;
}

std::uint8_t* write_list(std::uint8_t* out, const std::uint8_t* limit, const std::uint8_t* list,
                         const std::uint8_t* graph) {
    const std::uint8_t* tokens = tokens_of(graph);
    for (; load16(list) != 0; list += 2) {
        std::size_t index = load16(list) - graph_layout::tokens;
        std::size_t size = takes_two_bytes(tokens + index) ? 2 : 1;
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
void copy_classes(std::uint8_t* work, const std::uint8_t* graph) {
    std::size_t count = load16(graph + graph_layout::class_count);
    for (std::size_t k = 0; k < graph_layout::max_classes; ++k) {
        std::uint16_t moved = 0;
        if (k < count) {
            moved = static_cast<std::uint16_t>(load16(graph + graph_layout::class_entry(k)) -
                                               graph_layout::class_text + work_layout::class_text);
        }
        store16(work + work_layout::class_entry(k), moved);
    }
    std::memcpy(work + work_layout::class_text, graph + graph_layout::class_text,
                graph_layout::class_text_size);
}

// The closure of position x's follow list, written at `out`.
std::uint8_t* write_follow_list(std::uint8_t* work, std::uint8_t* out, const std::uint8_t* limit,
                                const std::uint8_t* graph, std::size_t x) {
    std::uint8_t* scratch = work + work_layout::scratch;
    const std::uint8_t* follow = graph + graph_layout::follow_of(x);
    std::memcpy(scratch, follow, 2 * graph_layout::follow_entries);
    if (!close_list(scratch, work_layout::scratch_size / 2, graph)) return nullptr;
    return write_list(out, limit, scratch, graph);
}

// End marks become 0, the end position TOK_ACCEPT, every other index its token byte.
void convert_lists(std::uint8_t* area, const std::uint8_t* end, const std::uint8_t* graph) {
    const std::uint8_t* tokens = tokens_of(graph);
    const std::size_t length = string_length(graph);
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

std::uint8_t* build_states(regex_engine& engine, std::uint8_t* work, std::uint8_t* graph) {
    const std::uint8_t* tokens = tokens_of(graph);
    const std::size_t length = string_length(graph);
    copy_classes(work, graph);
    for (std::size_t x = 0; x <= length; ++x)
        store16(work + work_layout::list_of(x), 0);

    std::uint8_t* area = work + work_layout::state_lists;
    const std::uint8_t* limit = area + work_layout::state_lists_size;
    std::uint8_t* end = write_follow_list(work, area, limit, graph, 0);
    for (std::uint8_t* b = area; end != nullptr && b < end;) {
        if (*b == end_mark) {
            ++b;
            continue;
        }
        std::size_t x = *b;
        std::uint8_t* slot = work + work_layout::follow_slot_of(static_cast<std::size_t>(b - work));
        std::uint16_t list = load16(work + work_layout::list_of(x));
        if (list == 0 && x != length) {
            list = static_cast<std::uint16_t>(end - work);
            store16(work + work_layout::list_of(x), list);
            end = write_follow_list(work, end, limit, graph, x);
        }
        store16(slot, list);  // an accept entry is never followed: its slot stays 0
        b += takes_two_bytes(tokens + x) ? 2 : 1;
    }
    if (end == nullptr) {
        engine.re_error = RE_NO_ROOM;
        return nullptr;
    }
    convert_lists(area, end, graph);
    return end;
}

}  // namespace sjgrep
