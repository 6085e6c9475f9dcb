// The reference matcher (see reference_matcher.h): set simulation over an expression tree,
// and the parser from expression text to the tree for the syntax it models.
#include "regex/reference_matcher.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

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

// A set of character indexes (character boundaries; the last one, chars.size(), is the end of
// the text), ascending and without repeats. Sets are lists, not flags, so that every operation
// costs in proportion to the sizes of the sets it reads and makes, not to the text length.
using index_set = std::vector<std::size_t>;

index_set unite(const index_set& a, const index_set& b) {
    index_set out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// The set simulation over the expression tree, in either direction.
//
// ends(n, starts, limit): every index at which a match of n that starts in `starts` can end,
// leaving out those above `limit`.
// starts_reaching(n, ends): every index from which a match of n can end in `ends`; that is
// the same simulation of the mirrored expression (sequences read from the back, a character
// taken from p + 1 back to p), so both directions share one walk.
class simulation {
  public:
    explicit simulation(const std::vector<character>& chars) : chars_(chars) {}

    index_set ends(const ref_node& n, const index_set& starts, std::size_t limit) {
        return walk(n, starts, {true, limit});
    }

    index_set starts_reaching(const ref_node& n, const index_set& ends) {
        return walk(n, ends, {false, chars_.size()});
    }

    bool at_line_end(std::size_t p) const {
        return p == chars_.size() || (p + 1 == chars_.size() && chars_[p].code == cr);
    }

  private:
    struct direction {
        bool forward;
        std::size_t limit;  // no index above this one is kept
    };

    index_set walk(const ref_node& n, const index_set& from, direction dir) {
        switch (n.kind) {
            case ref_node::literal:
            case ref_node::any:
            case ref_node::char_class:
                return step(n, from, dir);
            case ref_node::line_start:
                return keep_if(from, [](std::size_t p) { return p == 0; });
            case ref_node::line_end:
                return keep_if(from, [this](std::size_t p) { return at_line_end(p); });
            case ref_node::sequence: {
                index_set at = from;
                if (dir.forward) {
                    for (auto k = n.kids.begin(); k != n.kids.end(); ++k)
                        at = walk(*k, at, dir);
                } else {
                    for (auto k = n.kids.rbegin(); k != n.kids.rend(); ++k)
                        at = walk(*k, at, dir);
                }
                return at;
            }
            case ref_node::choice: {
                index_set all;
                for (const ref_node& k : n.kids)
                    all = unite(all, walk(k, from, dir));
                return all;
            }
            case ref_node::star:
                return closure(n, from, dir);
            case ref_node::plus:
                return closure(n, walk(n.kids[0], from, dir), dir);
            case ref_node::quest:
                return unite(from, walk(n.kids[0], from, dir));
        }
        return {};
    }

    template <typename Test>
    static index_set keep_if(const index_set& from, Test test) {
        index_set out;
        for (std::size_t p : from) {
            if (test(p)) out.push_back(p);
        }
        return out;
    }

    // `from` and everything any number of matches of the operand of n lead to from there. A
    // worklist: only the indexes not seen before go round again, so each index is walked from
    // once per call, however many rounds the loop takes.
    index_set closure(const ref_node& n, const index_set& from, direction dir) {
        // A node's own closure never runs inside itself (it only walks its operand), so one
        // table per node with a fresh mark per call tells the indexes this call has seen.
        std::vector<std::uint32_t>& seen = seen_tables_[&n];
        if (seen.empty()) seen.assign(chars_.size() + 1, 0);
        const std::uint32_t mark = ++last_mark_;
        index_set all = from;
        for (std::size_t p : from)
            seen[p] = mark;
        index_set frontier = from;
        while (!frontier.empty()) {
            index_set next;
            for (std::size_t p : walk(n.kids[0], frontier, dir)) {
                if (seen[p] == mark) continue;
                seen[p] = mark;
                next.push_back(p);
            }
            all.insert(all.end(), next.begin(), next.end());
            frontier = std::move(next);
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    index_set step(const ref_node& n, const index_set& from, direction dir) const {
        index_set out;
        for (std::size_t p : from) {
            if (dir.forward) {
                if (p < chars_.size() && p + 1 <= dir.limit && takes(n, chars_[p]))
                    out.push_back(p + 1);
            } else {
                if (p > 0 && takes(n, chars_[p - 1])) out.push_back(p - 1);
            }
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
    // Values of an unordered_map stay where they are when it grows, so a table stays valid
    // while the walk of an operand adds the tables of inner nodes.
    std::unordered_map<const ref_node*, std::vector<std::uint32_t>> seen_tables_;
    std::uint32_t last_mark_ = 0;
};

bool starts_with_any_star(const ref_node& alternative) {
    return !alternative.kids.empty() && alternative.kids[0].kind == ref_node::star &&
           alternative.kids[0].kids[0].kind == ref_node::any;
}

// The runs of word characters of a text. Under word_mode a match from d to e must be one whole
// word: the characters from d to e are single-byte word characters, the character before d is
// not one (the trail byte of a double-byte character does not count) and the one at e is not
// one either. So d starts a run and e is where that run ends.
class word_runs {
  public:
    word_runs(const std::vector<character>& chars, const std::uint8_t* word_table)
        : chars_(chars), word_table_(word_table) {}

    bool word(std::size_t i) const {
        return i < chars_.size() && chars_[i].size == 1 && word_table_[chars_[i].code] != 0;
    }
    bool starts_run(std::size_t d) const { return word(d) && !(d > 0 && word(d - 1)); }
    bool ends_run(std::size_t e) const { return e > 0 && word(e - 1) && !word(e); }
    std::size_t run_end(std::size_t d) const {
        while (word(d))
            ++d;
        return d;
    }

  private:
    const std::vector<character>& chars_;
    const std::uint8_t* word_table_;
};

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

// Finds the leftmost start in two passes. The backward simulation gives, in one walk per
// alternative, every index from which some acceptable end (any index; under word_mode the end
// of a word) can be reached. Only from those, in ascending order, the forward simulation runs
// and the rules on starts and lengths are applied to what it reaches, until a start keeps a
// match. Under word_mode a start is tried only where a word begins, and no end beyond the end
// of that word is kept, since a whole-word match cannot pass it.
ref_result reference_match(const ref_node& expr, const std::string& text, std::size_t search_offset,
                           bool word_mode, const std::uint8_t* word_table) {
    const std::vector<character> chars = decode(text);
    const word_runs words(chars, word_table);
    simulation sim(chars);
    auto byte_offset = [&](std::size_t i) {
        return i < chars.size() ? chars[i].offset : text.size();
    };

    index_set acceptable_ends;
    for (std::size_t e = 0; e <= chars.size(); ++e) {
        if (!word_mode || words.ends_run(e)) acceptable_ends.push_back(e);
    }
    index_set candidates;
    for (const ref_node& alternative : expr.kids) {
        index_set from = sim.starts_reaching(alternative, acceptable_ends);
        if (starts_with_any_star(alternative)) {
            from = !from.empty() && from.front() == 0 ? index_set{0} : index_set{};
        }
        candidates = unite(candidates, from);
    }

    ref_result result;
    for (std::size_t d : candidates) {
        if (byte_offset(d) < search_offset) continue;
        if (word_mode && !words.starts_run(d)) continue;
        const std::size_t limit = word_mode ? words.run_end(d) : chars.size();
        index_set ends;
        for (const ref_node& alternative : expr.kids) {
            if (starts_with_any_star(alternative) && d != 0) continue;
            index_set reached = sim.ends(alternative, index_set{d}, limit);
            const ref_node::kind_t first = alternative.kids.front().kind;
            const ref_node::kind_t last = alternative.kids.back().kind;
            bool anchored = first == ref_node::line_start || starts_with_any_star(alternative) ||
                            last == ref_node::line_end;
            // Without anchors, a zero-length match comes from the first state's accept, which
            // holds only at a single-byte character: not at a double-byte one nor at the end.
            bool single_byte_here = d < chars.size() && chars[d].size == 1 && !chars[d].broken;
            if (!anchored && !single_byte_here && !reached.empty() && reached.front() == d)
                reached.erase(reached.begin());
            ends = unite(ends, reached);
        }
        for (std::size_t e : ends) {
            if (word_mode && !(e > d && words.ends_run(e))) continue;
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

namespace sjgrep::test {
namespace {

// The parser of parse_reference: a recursive descent over the text's bytes that keeps to the
// forms of expression_generator.h and gives up on anything else.
class reference_parser {
  public:
    explicit reference_parser(const std::string& text) : text_(text) {}

    bool parse(ref_node& out) {
        out = ref_node{ref_node::choice, 0, false, {}, {}};
        return choice(out, true) && at_ == text_.size();
    }

  private:
    static bool lead(unsigned char b) {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }
    static bool is_operator(char c) { return c == '*' || c == '+' || c == '?'; }

    bool more() const { return at_ < text_.size(); }
    char peek() const { return more() ? text_[at_] : '\0'; }

    bool choice(ref_node& node, bool top) {
        for (;;) {
            ref_node seq{ref_node::sequence, 0, false, {}, {}};
            if (!sequence(seq, top)) return false;
            node.kids.push_back(std::move(seq));
            if (peek() != '|') return true;
            ++at_;
        }
    }

    bool sequence(ref_node& seq, bool top) {
        while (more() && peek() != '|' && peek() != ')') {
            const bool first = seq.kids.empty();
            if (top && first && peek() == '^') {
                ++at_;
                seq.kids.push_back(ref_node{ref_node::line_start, 0, false, {}, {}});
                if (is_operator(peek())) return false;
                continue;
            }
            if (top && peek() == '$') {
                ++at_;
                seq.kids.push_back(ref_node{ref_node::line_end, 0, false, {}, {}});
                if (more() && peek() != '|') return false;  // `$` ends its alternative
                continue;
            }
            ref_node atom;
            if (!operand(atom, top && first)) return false;
            seq.kids.push_back(std::move(atom));
        }
        if (seq.kids.empty()) return false;
        return !top || leading_dot_star_rule(seq);
    }

    // After a leading `.*` no `.` with an operator and no group follows: the compiler's own
    // rewrites would otherwise make or unmake the `.*` that anchors the alternative.
    static bool leading_dot_star_rule(const ref_node& seq) {
        const ref_node& head = seq.kids.front();
        if (head.kind != ref_node::star || head.kids[0].kind != ref_node::any) return true;
        for (std::size_t i = 1; i < seq.kids.size(); ++i) {
            const ref_node& n = seq.kids[i];
            if (n.kind == ref_node::choice) return false;
            if ((n.kind == ref_node::star || n.kind == ref_node::plus ||
                 n.kind == ref_node::quest) &&
                (n.kids[0].kind == ref_node::any || n.kids[0].kind == ref_node::choice))
                return false;
        }
        return true;
    }

    // An atom with its operator, if any. A leading atom of a top-level alternative is no group,
    // and a `.` there takes no operator but `*`.
    bool operand(ref_node& out, bool leading) {
        ref_node atom;
        const char c = peek();
        bool group = false;
        if (c == '(') {
            if (leading) return false;
            ++at_;
            atom = ref_node{ref_node::choice, 0, false, {}, {}};
            if (!choice(atom, false) || peek() != ')') return false;
            ++at_;
            group = true;
        } else if (c == '[') {
            if (!char_class(atom)) return false;
        } else if (c == '.') {
            ++at_;
            atom = ref_node{ref_node::any, 0, false, {}, {}};
        } else if (!literal(atom)) {
            return false;
        }
        if (!is_operator(peek())) {
            out = std::move(atom);
            return true;
        }
        const char op = text_[at_++];
        if (is_operator(peek())) return false;
        if (group && op != '+') return false;
        if (leading && atom.kind == ref_node::any && op != '*') return false;
        const ref_node::kind_t kind = op == '*'   ? ref_node::star
                                      : op == '+' ? ref_node::plus
                                                  : ref_node::quest;
        out = ref_node{kind, 0, false, {}, {}};
        out.kids.push_back(std::move(atom));
        return true;
    }

    // One character: a byte, or a lead byte and the byte after it.
    bool character(std::uint16_t& code, bool& double_byte) {
        if (!more()) return false;
        const auto b = static_cast<unsigned char>(text_[at_]);
        double_byte = lead(b);
        if (!double_byte) {
            code = b;
            ++at_;
            return true;
        }
        if (at_ + 1 >= text_.size()) return false;
        code = static_cast<std::uint16_t>(b * 256 + static_cast<unsigned char>(text_[at_ + 1]));
        at_ += 2;
        return true;
    }

    bool literal(ref_node& out) {
        const char c = peek();
        if (c == '\\' || c == '^' || c == '$' || c == ')' || c == '|' || is_operator(c) ||
            static_cast<unsigned char>(c) < 0x20)
            return false;
        out = ref_node{ref_node::literal, 0, false, {}, {}};
        bool double_byte = false;
        return character(out.code, double_byte);
    }

    bool char_class(ref_node& out) {
        out = ref_node{ref_node::char_class, 0, false, {}, {}};
        ++at_;  // the '['
        if (peek() == '^') {
            out.negated = true;
            ++at_;
        }
        while (more() && peek() != ']') {
            if (peek() == '\\' || peek() == '-') return false;
            ref_member m;
            if (!character(m.low, m.double_byte)) return false;
            m.high = m.low;
            if (peek() == '-') {
                ++at_;
                bool double_high = false;
                if (peek() == ']' || !character(m.high, double_high)) return false;
                if (double_high != m.double_byte) return false;
            }
            out.members.push_back(m);
        }
        if (!more() || out.members.empty()) return false;
        ++at_;  // the ']'
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

bool parse_reference(const std::string& text, ref_node& out) {
    return reference_parser(text).parse(out);
}

}  // namespace sjgrep::test
