#include "regex/reference_matcher.h"

#include <algorithm>

namespace sjgrep::test {
namespace {

constexpr std::uint16_t cr = 13;
constexpr std::uint16_t lf = 10;

bool lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// One character of the text. A lead byte that ends the text is a broken character that
// nothing takes.
struct character {
    std::size_t offset = 0;
    std::size_t size = 1;
    std::uint16_t code = 0;
    bool broken = false;
};

std::vector<character> decode(const std::string& text) {
    std::vector<character> chars;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        character c;
        c.offset = i;
        if (lead_byte(b) && i + 1 < text.size()) {
            c.size = 2;
            c.code = static_cast<std::uint16_t>(b * 256 + static_cast<unsigned char>(text[i + 1]));
        } else {
            c.code = b;
            c.broken = lead_byte(b);
        }
        chars.push_back(c);
        i += c.size;
    }
    return chars;
}

void put_code(std::string& out, std::uint16_t code) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

std::string render_group(const ref_node& choice) {
    std::string out = "(";
    for (std::size_t i = 0; i < choice.kids.size(); ++i) {
        if (i > 0) out += "|";
        out += render(choice.kids[i]);
    }
    return out + ")";
}

std::string render_atom(const ref_node& n) {
    switch (n.kind) {
        case ref_node::literal: {
            std::string out;
            put_code(out, n.code);
            return out;
        }
        case ref_node::any:
            return ".";
        case ref_node::line_start:
            return "^";
        case ref_node::line_end:
            return "$";
        case ref_node::char_class: {
            std::string out = n.negated ? "[^" : "[";
            for (const ref_member& m : n.members) {
                put_code(out, m.low);
                if (m.high != m.low) {
                    out += "-";
                    put_code(out, m.high);
                }
            }
            return out + "]";
        }
        case ref_node::star:
        case ref_node::plus:
        case ref_node::quest: {
            const char* op = n.kind == ref_node::star ? "*" : n.kind == ref_node::plus ? "+" : "?";
            return render_atom(n.kids[0]) + op;
        }
        case ref_node::choice:
            return render_group(n);
        case ref_node::sequence:
            return render_group(ref_node{ref_node::choice, 0, false, {}, {n}});
    }
    return {};
}

// The set simulation: for a set of start indexes (one flag per character boundary, the last
// one the end of the text), the set of indexes a match of the node can end at.
class simulation {
  public:
    explicit simulation(const std::vector<character>& chars) : chars_(chars) {}

    using index_set = std::vector<char>;

    index_set ends(const ref_node& n, const index_set& starts) const {
        switch (n.kind) {
            case ref_node::literal:
            case ref_node::any:
            case ref_node::char_class:
                return step(n, starts);
            case ref_node::line_start:
                return keep_if(starts, [](std::size_t p) { return p == 0; });
            case ref_node::line_end:
                return keep_if(starts, [this](std::size_t p) { return at_line_end(p); });
            case ref_node::sequence: {
                index_set at = starts;
                for (const ref_node& k : n.kids)
                    at = ends(k, at);
                return at;
            }
            case ref_node::choice: {
                index_set all(starts.size(), 0);
                for (const ref_node& k : n.kids)
                    merge(all, ends(k, starts));
                return all;
            }
            case ref_node::star:
                return closure(n.kids[0], starts);
            case ref_node::plus:
                return closure(n.kids[0], ends(n.kids[0], starts));
            case ref_node::quest: {
                index_set all = starts;
                merge(all, ends(n.kids[0], starts));
                return all;
            }
        }
        return index_set(starts.size(), 0);
    }

    bool at_line_end(std::size_t p) const {
        return p == chars_.size() || (p + 1 == chars_.size() && chars_[p].code == cr);
    }

  private:
    template <typename Test>
    static index_set keep_if(const index_set& starts, Test test) {
        index_set out(starts.size(), 0);
        for (std::size_t p = 0; p < starts.size(); ++p)
            out[p] = starts[p] && test(p);
        return out;
    }

    static void merge(index_set& into, const index_set& from) {
        for (std::size_t p = 0; p < into.size(); ++p)
            into[p] = into[p] || from[p];
    }

    index_set closure(const ref_node& n, const index_set& starts) const {
        index_set all = starts;
        index_set frontier = starts;
        for (;;) {
            index_set next = ends(n, frontier);
            bool grew = false;
            for (std::size_t p = 0; p < next.size(); ++p) {
                next[p] = next[p] && !all[p];
                if (next[p]) all[p] = grew = true;
            }
            if (!grew) return all;
            frontier = next;
        }
    }

    index_set step(const ref_node& n, const index_set& starts) const {
        index_set out(starts.size(), 0);
        for (std::size_t p = 0; p < chars_.size(); ++p) {
            if (starts[p] && takes(n, chars_[p])) out[p + 1] = 1;
        }
        return out;
    }

    static bool takes(const ref_node& n, const character& c) {
        if (c.broken) return false;
        if (n.kind == ref_node::literal) return c.code == n.code;
        if (n.kind == ref_node::any) return c.code != cr && c.code != lf;
        bool member = std::any_of(n.members.begin(), n.members.end(), [&](const ref_member& m) {
            return m.double_byte == (c.size == 2) && m.low <= c.code && c.code <= m.high;
        });
        if (!n.negated) return member;
        return !member && c.code != cr;
    }

    const std::vector<character>& chars_;
};

bool starts_with_any_star(const ref_node& alternative) {
    return !alternative.kids.empty() && alternative.kids[0].kind == ref_node::star &&
           alternative.kids[0].kids[0].kind == ref_node::any;
}

// Under word_mode: the characters from d to e are single-byte word characters, the character
// before d is not one (the trail byte of a double-byte character does not count) and the one
// at e is not one either.
bool whole_word(const std::vector<character>& chars, std::size_t d, std::size_t e,
                const std::uint8_t* word_table) {
    auto word = [&](std::size_t i) {
        return i < chars.size() && chars[i].size == 1 && word_table[chars[i].code] != 0;
    };
    if (e == d) return false;
    for (std::size_t i = d; i < e; ++i) {
        if (!word(i)) return false;
    }
    return !(d > 0 && word(d - 1)) && !word(e);
}

}  // namespace

std::string render(const ref_node& node) {
    if (node.kind == ref_node::choice) {
        std::string out;
        for (std::size_t i = 0; i < node.kids.size(); ++i) {
            if (i > 0) out += "|";
            out += render(node.kids[i]);
        }
        return out;
    }
    if (node.kind == ref_node::sequence) {
        std::string out;
        for (const ref_node& k : node.kids)
            out += render_atom(k);
        return out;
    }
    return render_atom(node);
}

ref_result reference_match(const ref_node& expr, const std::string& text, std::size_t search_offset,
                           bool word_mode, const std::uint8_t* word_table) {
    std::vector<character> chars = decode(text);
    simulation sim(chars);
    auto byte_offset = [&](std::size_t i) {
        return i < chars.size() ? chars[i].offset : text.size();
    };
    ref_result result;
    for (std::size_t d = 0; d <= chars.size(); ++d) {
        if (byte_offset(d) < search_offset) continue;
        simulation::index_set starts(chars.size() + 1, 0);
        starts[d] = 1;
        simulation::index_set ends(chars.size() + 1, 0);
        for (const ref_node& alternative : expr.kids) {
            if (starts_with_any_star(alternative) && d != 0) continue;
            simulation::index_set reached = sim.ends(alternative, starts);
            const ref_node::kind_t first = alternative.kids.front().kind;
            const ref_node::kind_t last = alternative.kids.back().kind;
            bool anchored = first == ref_node::line_start || starts_with_any_star(alternative) ||
                            last == ref_node::line_end;
            // Without anchors, a zero-length match comes from the first state's accept, which
            // holds only at a single-byte character: not at a double-byte one nor at the end.
            bool single_byte_here = d < chars.size() && chars[d].size == 1 && !chars[d].broken;
            if (!anchored && !single_byte_here) reached[d] = 0;
            for (std::size_t e = 0; e < reached.size(); ++e)
                ends[e] = ends[e] || reached[e];
        }
        for (std::size_t e = d; e < ends.size(); ++e) {
            if (!ends[e]) continue;
            if (word_mode && !whole_word(chars, d, e, word_table)) continue;
            result.lengths.push_back(byte_offset(e) - byte_offset(d));
        }
        if (!result.lengths.empty()) {
            result.found = true;
            result.position = byte_offset(d);
            return result;
        }
    }
    return result;
}

}  // namespace sjgrep::test
