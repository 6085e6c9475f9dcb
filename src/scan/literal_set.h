// Many byte strings searched at once, in one pass over the text: an Aho-Corasick automaton over
// bytes, for lists of hundreds or thousands of literals where a search per literal would pass
// over the text once for each.
//
// The strings' bytes are mapped to classes (every byte no string holds shares class 0), so that
// a state's row of next states has one entry per class. The states nearest the start, where a
// search spends nearly all its time, have such a full row; past a memory budget the deeper
// states keep only their own edges and the state to fall back to, and a step there follows the
// fall-back states until one has the edge or a full row. A search costs one step per byte of
// text whatever the number of strings.
//
// The automaton knows bytes only: an occurrence may start on the second byte of a double-byte
// character, and under fold_ascii a byte of a double-byte character in the range of an ASCII
// letter is folded like the letter. Callers that need the character rule check each occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sjgrep {

class literal_set {
  public:
    // The bytes the full rows may take together by default.
    static constexpr std::size_t default_row_budget = std::size_t{4} << 20;

    // Over `strings`, none of them empty (they need not be distinct). Under fold_ascii the
    // ASCII letters of the text and of the strings compare without regard to case.
    literal_set(const std::vector<std::string_view>& strings, bool fold_ascii,
                std::size_t row_budget = default_row_budget);

    // The last byte of the occurrence that ends first in [from, end), or null when there is
    // none. Only occurrences wholly inside the range count.
    const std::uint8_t* find_end(const std::uint8_t* from, const std::uint8_t* end) const {
        std::uint32_t state = start_state;
        for (const std::uint8_t* p = from; p < end; ++p) {
            state = step(state, *p);
            if (state >= first_output_ && has_output(state)) return p;
        }
        return nullptr;
    }

    // Calls visit(start, string) for every occurrence lying wholly inside [from, end), in the
    // order of their ends (at one end the longer string first), `string` being its index in
    // the list the set was made of. Stops, returning false, when visit returns false.
    template <class Visit>
    bool for_each(const std::uint8_t* from, const std::uint8_t* end, Visit&& visit) const {
        std::uint32_t state = start_state;
        for (const std::uint8_t* p = from; p < end; ++p) {
            state = step(state, *p);
            if (state < first_output_ || !has_output(state)) continue;
            for (std::uint32_t s = number_of(state); s != no_state; s = output_link_[s]) {
                for (std::uint32_t i = first_string_[s]; i != no_string; i = next_string_[i]) {
                    if (!visit(p + 1 - lengths_[i], i)) return false;
                }
            }
        }
        return true;
    }

    std::size_t string_count() const { return lengths_.size(); }
    std::size_t state_count() const { return first_string_.size(); }
    std::size_t full_row_states() const { return full_rows_; }
    // The bytes the automaton's tables take.
    std::size_t memory_bytes() const;

  private:
    static constexpr std::uint32_t no_state = UINT32_MAX;
    static constexpr std::uint32_t no_string = UINT32_MAX;
    static constexpr std::uint32_t start_state = 0;

    struct edge {
        std::uint32_t target;
        std::uint16_t byte_class;
    };

    // A state is held as its value: a state with a full row as that row's offset in rows_ (the
    // states without outputs first, so that the states whose value reaches first_output_ are
    // those with outputs and those without a full row), any other as deep_base_ plus its index
    // among those. number_of gives a state's index in the per-state tables.
    std::uint32_t step(std::uint32_t state, std::uint8_t byte) const {
        const std::uint16_t c = class_of_[byte];
        return state < deep_base_ ? rows_[state + c] : deep_step(state, c);
    }
    // The state after a state without a full row: its edge of the class, or else that of its
    // fall-back states, up to one with a full row.
    std::uint32_t deep_step(std::uint32_t state, std::uint16_t c) const {
        while (state >= deep_base_) {
            const std::uint32_t deep = state - deep_base_;
            for (std::uint32_t e = first_edge_[deep]; e < first_edge_[deep + 1]; ++e) {
                if (edges_[e].byte_class == c) return edges_[e].target;
            }
            state = fall_back_[deep];
        }
        return rows_[state + c];
    }
    bool has_output(std::uint32_t state) const {
        return state < deep_base_ || deep_has_output_[state - deep_base_] != 0;
    }
    std::uint32_t number_of(std::uint32_t state) const {
        return state < deep_base_ ? state / class_count_ : full_rows_ + (state - deep_base_);
    }

    std::uint16_t class_of_[256] = {};
    std::uint32_t class_count_ = 1;
    std::uint32_t full_rows_ = 0;      // states with a full row
    std::uint32_t deep_base_ = 0;      // full_rows_ x class_count_
    std::uint32_t first_output_ = 0;   // the value of the first full-row state with outputs
    std::vector<std::uint32_t> rows_;  // class_count_ next states per full-row state
    // The states without a full row, by their index among those: their edges, sorted by
    // class, from first_edge_[i] to first_edge_[i + 1]; their fall-back state (the longest
    // proper suffix of theirs that is a state); whether a string ends at them or at a suffix.
    std::vector<std::uint32_t> first_edge_;
    std::vector<edge> edges_;
    std::vector<std::uint32_t> fall_back_;
    std::vector<std::uint8_t> deep_has_output_;
    // Per state, by number_of: the strings ending at it (the first, then next_string_ from one
    // to the next), and the nearest suffix state at which strings end, or no_state.
    std::vector<std::uint32_t> first_string_;
    std::vector<std::uint32_t> next_string_;
    std::vector<std::uint32_t> output_link_;
    std::vector<std::uint32_t> lengths_;
};

}  // namespace sjgrep
