// Building the automaton of a literal set: the byte classes, the trie of the strings, its states
// renumbered breadth first with their fall-back states, and the full rows of the first states.
#include "scan/literal_set.h"

#include <algorithm>

namespace sjgrep {
namespace {

std::uint8_t folded(std::uint8_t b, bool fold_ascii) {
    return fold_ascii && b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
}

// The trie as it is built: each node's edges by byte class, sorted, and the strings that end
// at it.
struct trie {
    struct node {
        std::vector<std::pair<std::uint16_t, std::uint32_t>> edges;
        std::uint32_t first_string = UINT32_MAX;
    };
    std::vector<node> nodes{1};

    std::uint32_t child(std::uint32_t from, std::uint16_t c) const {
        const auto& edges = nodes[from].edges;
        const auto at = std::lower_bound(edges.begin(), edges.end(), std::make_pair(c, 0u));
        return at != edges.end() && at->first == c ? at->second : UINT32_MAX;
    }

    std::uint32_t add_child(std::uint32_t from, std::uint16_t c) {
        if (const std::uint32_t existing = child(from, c); existing != UINT32_MAX) return existing;
        const auto made = static_cast<std::uint32_t>(nodes.size());
        nodes.emplace_back();
        auto& edges = nodes[from].edges;
        edges.insert(std::lower_bound(edges.begin(), edges.end(), std::make_pair(c, 0u)),
                     std::make_pair(c, made));
        return made;
    }
};

}  // namespace

literal_set::literal_set(const std::vector<std::string_view>& strings, bool fold_ascii,
                         std::size_t row_budget) {
    // Byte classes: one per byte value the strings hold (under fold_ascii a capital shares
    // its small letter's), and class 0 for the rest.
    bool held[256] = {};
    for (std::string_view s : strings)
        for (char b : s)
            held[folded(static_cast<std::uint8_t>(b), fold_ascii)] = true;
    for (int b = 0; b < 256; ++b) {
        if (held[b]) class_of_[b] = static_cast<std::uint16_t>(class_count_++);
    }
    for (int b = 'A'; fold_ascii && b <= 'Z'; ++b)
        class_of_[b] = class_of_[b + 0x20];

    trie built;
    next_string_.assign(strings.size(), no_string);
    lengths_.resize(strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::uint32_t node = 0;
        for (char b : strings[i])
            node = built.add_child(node, class_of_[static_cast<std::uint8_t>(b)]);
        // Strings that end at one node keep their list order.
        std::uint32_t* tail = &built.nodes[node].first_string;
        while (*tail != no_string)
            tail = &next_string_[*tail];
        *tail = static_cast<std::uint32_t>(i);
        lengths_[i] = static_cast<std::uint32_t>(strings[i].size());
    }

    // Breadth-first order: order[b] is the b-th node, bfs_of[node] its place. A state's
    // fall-back state, which is shorter, comes before it.
    const std::size_t count = built.nodes.size();
    std::vector<std::uint32_t> order{0};
    std::vector<std::uint32_t> bfs_of(count, 0);
    order.reserve(count);
    for (std::size_t at = 0; at < order.size(); ++at) {
        for (const auto& [c, target] : built.nodes[order[at]].edges) {
            bfs_of[target] = static_cast<std::uint32_t>(order.size());
            order.push_back(target);
        }
    }

    // Fall-back states, and the nearest suffix at which strings end, in breadth-first places.
    std::vector<std::uint32_t> fall_back(count, 0);
    std::vector<std::uint32_t> output_link(count, no_state);
    std::vector<std::uint8_t> output(count, 0);
    for (std::uint32_t b = 0; b < count; ++b) {
        const trie::node& node = built.nodes[order[b]];
        for (const auto& [c, target] : node.edges) {
            std::uint32_t back = 0;
            for (std::uint32_t suffix = fall_back[b]; b != 0;) {
                const std::uint32_t to = built.child(order[suffix], c);
                if (to != UINT32_MAX) {
                    back = bfs_of[to];
                    break;
                }
                if (suffix == 0) break;
                suffix = fall_back[suffix];
            }
            fall_back[bfs_of[target]] = back;
        }
        if (b != 0) {
            const std::uint32_t back = fall_back[b];
            output_link[b] =
                built.nodes[order[back]].first_string != no_string ? back : output_link[back];
        }
        output[b] = node.first_string != no_string || output_link[b] != no_state;
    }

    // The states with full rows are the first ones, as many as the budget holds (the start
    // state always); among them those without outputs come first. number[b] is a state's
    // index in the per-state tables, value[b] the value it is held as.
    const std::size_t row_bytes = class_count_ * sizeof(std::uint32_t);
    full_rows_ =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(row_budget / row_bytes, 1, count));
    deep_base_ = full_rows_ * class_count_;
    std::vector<std::uint32_t> number(count);
    std::uint32_t next_number = 0;
    for (const bool with_output : {false, true}) {
        if (with_output) first_output_ = next_number * class_count_;
        for (std::uint32_t b = 0; b < full_rows_; ++b) {
            if ((output[b] != 0) == with_output) number[b] = next_number++;
        }
    }
    for (std::uint32_t b = full_rows_; b < count; ++b)
        number[b] = b;
    const auto value = [&](std::uint32_t b) {
        return b < full_rows_ ? number[b] * class_count_ : deep_base_ + (b - full_rows_);
    };

    rows_.assign(deep_base_, 0);
    for (std::uint32_t b = 0; b < full_rows_; ++b) {
        std::uint32_t* row = &rows_[value(b)];
        if (b != 0) {
            const std::uint32_t* back = &rows_[value(fall_back[b])];
            std::copy(back, back + class_count_, row);
        }
        for (const auto& [c, target] : built.nodes[order[b]].edges)
            row[c] = value(bfs_of[target]);
    }
    first_edge_.assign(count - full_rows_ + 1, 0);
    fall_back_.resize(count - full_rows_);
    deep_has_output_.resize(count - full_rows_);
    for (std::uint32_t b = full_rows_; b < count; ++b) {
        const std::uint32_t deep = b - full_rows_;
        first_edge_[deep] = static_cast<std::uint32_t>(edges_.size());
        for (const auto& [c, target] : built.nodes[order[b]].edges)
            edges_.push_back(edge{value(bfs_of[target]), c});
        fall_back_[deep] = value(fall_back[b]);
        deep_has_output_[deep] = output[b];
    }
    first_edge_[count - full_rows_] = static_cast<std::uint32_t>(edges_.size());

    first_string_.resize(count);
    output_link_.assign(count, no_state);
    for (std::uint32_t b = 0; b < count; ++b) {
        first_string_[number[b]] = built.nodes[order[b]].first_string;
        if (output_link[b] != no_state) output_link_[number[b]] = number[output_link[b]];
    }
}

std::size_t literal_set::memory_bytes() const {
    return rows_.size() * sizeof(std::uint32_t) + edges_.size() * sizeof(edge) +
           (first_edge_.size() + fall_back_.size() + first_string_.size() + next_string_.size() +
            output_link_.size() + lengths_.size()) *
               sizeof(std::uint32_t) +
           deep_has_output_.size();
}

}  // namespace sjgrep
