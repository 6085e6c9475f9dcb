// The start strings of a record, read from its first state the way the matcher's candidate scan
// reads it (see match.cpp): a record of kind 2 starts a candidate only at a byte whose first-state
// entry holds a position, a record of kind 3 only at a byte whose skip entry is 0, and at a lead
// byte only with a trail byte that one of the positions takes. Bounds: the table of the first
// state and its double-byte item lists lie inside the record; at most max_count strings are kept.
#include "regex/match_starts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

bool add(match_starts& out, std::uint8_t first, std::uint8_t second) {
    for (int i = 0; i < out.count; ++i) {
        const auto* t = reinterpret_cast<const std::uint8_t*>(out.text[i]);
        if (t[0] == first && t[1] == second) return true;
    }
    if (out.count == match_starts::max_count) return false;
    out.text[out.count][0] = static_cast<char>(first);
    out.text[out.count][1] = static_cast<char>(second);
    out.text[out.count][2] = 0;
    ++out.count;
    return true;
}

// The double-byte characters of a class position, when its list is plain (not negated, no
// ranges): each one with its lead byte `lead` is added. False when the list is not plain.
bool add_class_characters(compiled_expr record, state_table_view table, unsigned position,
                          std::uint8_t lead, match_starts& out) {
    const db_item_list items = record.db_items(table, position);
    if (!items.plain()) return false;
    for (db_item item : items) {
        if (item.lead() == lead && !add(out, item.bytes()[0], item.bytes()[1])) return false;
    }
    return true;
}

// At a lead byte the positions of a first state that take it hold only with the trail byte of
// a double-byte literal or of a class character; for any other position the lead byte alone
// is the start string.
bool add_lead_byte(compiled_expr record, state_table_view table, std::uint8_t lead,
                   match_starts& out) {
    unsigned set = table.bits(lead);
    const int before = out.count;
    for (unsigned i = 0; i < table_layout::max_positions; ++i) {
        if ((set & (1u << i)) == 0) continue;
        const std::uint8_t kind = table.kind(i);
        bool plain = is_trail_byte_kind(kind)
                         ? add(out, lead, kind)
                         : kind == TOK_CLASS && add_class_characters(record, table, i, lead, out);
        if (!plain) {
            out.count = before;
            return add(out, lead, 0);
        }
    }
    return true;
}

bool table_first_starts(compiled_expr record, match_starts& out) {
    const state_table_view table = record.state_table(0);
    for (unsigned i = 0; i < table_layout::max_positions; ++i) {
        const std::uint8_t kind = table.kind(i);
        if (kind == TOK_BOL || kind == TOK_EOL || kind == TOK_WORD_END) return false;
    }
    for (unsigned b = 1; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (table.bits(byte) == 0) continue;
        bool kept =
            is_lead_byte(byte) ? add_lead_byte(record, table, byte, out) : add(out, byte, 0);
        if (!kept) return false;
    }
    return true;
}

// A class scan stops at the bytes whose entry is 0; at a lead byte it goes on unless the
// character is one of the class's (never a range: those keep the table state).
bool class_scan_starts(compiled_expr record, match_starts& out) {
    const state_table_view table = record.state_table(0);
    for (unsigned b = 1; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (table.bits(byte) != 0 || is_lead_byte(byte)) continue;
        if (!add(out, byte, 0)) return false;
    }
    for (db_item item : record.db_items(table, 0)) {
        if (!add(out, item.bytes()[0], item.bytes()[1])) return false;
    }
    return true;
}

// The prefixes of a record: a walk over its states from the first, one way for each position
// and character it can take, until a way holds min_length bytes or reaches accept. A way that
// meets a position taking no byte (accept, an anchor, a word boundary) ends there. Under the
// goal of whole matches a way goes on to accept, however long, and each way that reaches it is
// one match; a position of an anchor or a word boundary ends the walk without an answer. (Then
// min_length is the longest match wanted.)
class prefix_walk {
  public:
    enum class goal { prefixes, whole_matches };

    // Prefixes into `prefixes`, or whole matches (of at most max_length bytes, at most
    // max_count of them) into `matches`.
    prefix_walk(compiled_expr record, goal aim, std::size_t min_length, std::size_t max_ways,
                match_prefixes* prefixes, std::vector<std::string>* matches = nullptr,
                std::size_t max_count = 0)
        : record_(record),
          aim_(aim),
          min_length_(min_length),
          max_ways_(max_ways),
          prefixes_(prefixes),
          matches_(matches),
          max_count_(max_count) {}

    bool from_first_state() {
        const way start{};
        if (record_.kind() == KIND_TABLE_STATE) return table_ways(start, 0, true);
        if (record_.kind() == KIND_CLASS_SCAN) return class_scan_ways(start);
        // A record that starts with a literal run has its required literals for prefixes.
        return aim_ == goal::whole_matches && record_.kind() == KIND_LITERAL_RUN &&
               state_ways(start, 0);
    }

  private:
    static constexpr std::size_t way_capacity = 64;
    static_assert(way_capacity >= match_prefixes::max_length);
    struct way {
        std::uint8_t bytes[way_capacity] = {};
        std::size_t length = 0;
    };

    // The bytes a way may hold: a prefix's, or the longest whole match wanted (min_length).
    std::size_t capacity() const {
        return aim_ == goal::prefixes ? match_prefixes::max_length : min_length_;
    }

    static bool takes_no_byte(std::uint8_t kind) {
        return kind == TOK_ACCEPT || kind == TOK_BOL || kind == TOK_EOL || kind == TOK_WORD_START ||
               kind == TOK_WORD_END;
    }

    bool finish(const way& w) {
        if (aim_ == goal::whole_matches) {
            const std::string match(reinterpret_cast<const char*>(w.bytes), w.length);
            if (std::find(matches_->begin(), matches_->end(), match) != matches_->end())
                return true;
            if (match.empty() || matches_->size() == max_count_) return false;
            matches_->push_back(match);
            return true;
        }
        for (int i = 0; i < prefixes_->count; ++i) {
            if (std::memcmp(prefixes_->text[i], w.bytes, w.length) == 0 &&
                prefixes_->text[i][w.length] == 0)
                return true;
        }
        if (prefixes_->count == match_prefixes::max_count) return false;
        std::memcpy(prefixes_->text[prefixes_->count], w.bytes, w.length);
        prefixes_->text[prefixes_->count][w.length] = 0;
        ++prefixes_->count;
        return true;
    }

    // One way on from `w`: the bytes `more`, then the state `target` (0: accept). A line feed
    // never reaches the matcher (it sees the 0 byte that ends the line), so such a way is dead.
    bool take(const way& w, const std::uint8_t* more, std::size_t n, std::uint16_t target) {
        if (++ways_ > max_ways_ || n == 0) return false;
        if (std::memchr(more, '\n', n) != nullptr) return true;
        way next = w;
        const std::size_t kept = std::min(n, capacity() - next.length);
        std::memcpy(next.bytes + next.length, more, kept);
        next.length += kept;
        if (aim_ == goal::whole_matches) {
            if (kept < n) return false;  // longer than the longest wanted
            return target == 0 ? finish(next) : state_ways(next, target);
        }
        if (target == 0 || next.length >= min_length_ || kept < n) return finish(next);
        return state_ways(next, target);
    }

    // The ways from a state. A way to a whole match that comes back to a state on it has a
    // loop, so more matches than any number: the walk ends there.
    bool state_ways(const way& w, std::uint16_t state) {
        if (aim_ == goal::prefixes) return ways_from(w, state);
        std::uint16_t* const path_end = path_ + depth_;
        if (depth_ == way_capacity || std::find(path_, path_end, state) != path_end) return false;
        path_[depth_++] = state;
        const bool walked = ways_from(w, state);
        --depth_;
        return walked;
    }

    bool ways_from(const way& w, std::uint16_t state) {
        if (state >= record_layout::state_code_limit) return false;
        if (record_.code(state) == KIND_TABLE_STATE) return table_ways(w, state, false);
        if (record_.code(state) != KIND_LITERAL_RUN) return false;
        const literal_run_view run = record_.literal_run(state);
        return take(w, run.text(), run.length(), record_.target(state));
    }

    bool table_ways(const way& w, std::uint16_t state, bool first) {
        const state_table_view table = record_.state_table(state);
        unsigned used = table.positions_with_bits();
        // The first state's `^` and `$` act without a byte entry (at the line start and at the
        // 0 byte), so there every position counts.
        if (first) used = (1u << table_layout::max_positions) - 1;
        // A way holds no 0 byte (the strings are 0-terminated): a state that takes one as a
        // character gives no strings.
        const unsigned nul = first ? record_.first_state_nul() : table.bits(0);
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if ((nul & (1u << i)) != 0 && !takes_no_byte(table.kind(i))) return false;
        }
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if ((used & (1u << i)) == 0 || !takes_no_byte(table.kind(i))) continue;
            if (aim_ == goal::prefixes) return !first && finish(w);
            // A whole match ends at accept, and the way may go on from the other positions.
            if (table.kind(i) != TOK_ACCEPT || first || !finish(w)) return false;
        }
        for (unsigned b = 1; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            for (unsigned set = table.bits(byte); set != 0; set &= set - 1) {
                const auto i = static_cast<unsigned>(std::countr_zero(set));
                if (takes_no_byte(table.kind(i))) continue;  // accept, met above
                if (!position_ways(w, table, byte, i, record_.target(state + i))) return false;
            }
        }
        return true;
    }
    // The ways of position i from the byte `byte`: at a lead byte only a double-byte literal or
    // the characters of a plain class, at any other byte the byte itself.
    bool position_ways(const way& w, state_table_view table, std::uint8_t byte, unsigned i,
                       std::uint16_t target) {
        const std::uint8_t kind = table.kind(i);
        if (!is_lead_byte(byte)) return take(w, &byte, 1, target);
        if (is_trail_byte_kind(kind)) {
            const std::uint8_t pair[2] = {byte, kind};
            return take(w, pair, 2, target);
        }
        if (kind == TOK_ANY) return false;
        if (kind != TOK_CLASS) return true;
        return class_character_ways(w, record_.db_items(table, i), byte, target);
    }

    // The characters of a plain class item list with the lead byte `lead` (every one when
    // `lead` is 0).
    bool class_character_ways(const way& w, db_item_list items, std::uint8_t lead,
                              std::uint16_t target) {
        if (!items.plain()) return false;
        for (db_item item : items) {
            if ((lead == 0 || item.lead() == lead) && !take(w, item.bytes(), 2, target))
                return false;
        }
        return true;
    }

    // A class scan starts at the bytes whose entry is 0 and at the characters of its list.
    bool class_scan_ways(const way& w) {
        if (record_.first_state_nul() != 0) return false;  // a class that takes the 0 byte
        const state_table_view table = record_.state_table(0);
        const std::uint16_t target = record_.target(0);
        for (unsigned b = 1; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            if (table.bits(byte) != 0 || is_lead_byte(byte)) continue;
            if (!take(w, &byte, 1, target)) return false;
        }
        return class_character_ways(w, record_.db_items(table, 0), 0, target);
    }

    compiled_expr record_;
    goal aim_;
    std::size_t min_length_;
    std::size_t max_ways_;
    std::size_t ways_ = 0;
    match_prefixes* prefixes_;
    std::vector<std::string>* matches_;
    std::size_t max_count_;
    // The states on the way being walked to a whole match (every step takes a byte, so there
    // are no more of them than a way holds).
    std::uint16_t path_[way_capacity] = {};
    std::size_t depth_ = 0;
};

// The walk's own cost bound: past it the record has too many prefixes to be of use.
constexpr std::size_t max_prefix_ways = 512;

}  // namespace

bool find_match_prefixes(compiled_expr record, std::size_t min_length, match_prefixes& out) {
    out = match_prefixes{};
    prefix_walk walk(record, prefix_walk::goal::prefixes,
                     std::min<std::size_t>(min_length, match_prefixes::max_length), max_prefix_ways,
                     &out);
    const bool found = walk.from_first_state() && out.count > 0;
    if (!found) out = match_prefixes{};
    return found;
}

bool find_whole_matches(compiled_expr record, std::size_t max_count, std::size_t max_length,
                        std::vector<std::string>& out) {
    out.clear();
    // A way is one step of a character or a literal run: matches of up to 16 of those each cost
    // no more than this together.
    const std::size_t max_ways = 16 * max_count + max_length;
    prefix_walk walk(record, prefix_walk::goal::whole_matches,
                     std::min<std::size_t>(max_length, 64), max_ways, nullptr, &out, max_count);
    const bool found = walk.from_first_state() && !out.empty();
    if (!found) out.clear();
    return found;
}

bool find_match_starts(compiled_expr record, match_starts& out) {
    out = match_starts{};
    // A start string holds no 0 byte: a first state that takes one has none to give.
    if (record.first_state_nul() != 0) return false;
    bool found = false;
    if (record.kind() == KIND_TABLE_STATE) found = table_first_starts(record, out);
    if (record.kind() == KIND_CLASS_SCAN) found = class_scan_starts(record, out);
    if (!found) out = match_starts{};
    return found && out.count > 0;
}

const char* whole_literal(compiled_expr record) {
    if (record.kind() != KIND_LITERAL_RUN || record.target(0) != 0) return nullptr;
    return record.literal_run(0).c_str();
}

}  // namespace sjgrep
