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

bool trail_byte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// One character of the text, read at an offset.
struct character {
    std::size_t end = 0;  // the offset after it
    std::uint16_t code = 0;
    bool double_byte = false;
};

// The text as the matcher reads it: the character that starts at each offset, which offsets
// are the second byte of a double-byte character (counted from the line start), and the word
// tests. The byte at the end of the text reads as 0, which is no word character.
class text_view {
  public:
    text_view(const std::string& text, const std::uint8_t* word_table)
        : text_(text), word_table_(word_table), second_byte_(text.size() + 1, false) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (lead_byte(byte(i)) && i + 1 < text.size()) {
                second_byte_[i + 1] = trail_byte(byte(i + 1));
                ++i;
            }
        }
    }

    std::size_t size() const { return text_.size(); }
    unsigned char byte(std::size_t p) const {
        return p < text_.size() ? static_cast<unsigned char>(text_[p]) : 0;
    }

    // False at the end of the text and at a lead byte that ends it, which nothing takes.
    bool character_at(std::size_t p, character& c) const {
        if (p >= size()) return false;
        if (!lead_byte(byte(p))) {
            c = character{p + 1, byte(p), false};
            return true;
        }
        if (p + 1 >= size()) return false;
        c = character{p + 2, static_cast<std::uint16_t>(byte(p) * 256 + byte(p + 1)), true};
        return true;
    }

    bool second_byte(std::size_t p) const { return second_byte_[p]; }
    bool at_line_end(std::size_t p) const {
        return p == size() || (p + 1 == size() && byte(p) == cr);
    }
    bool word(std::size_t p) const { return word_table_[byte(p)] != 0; }
    // The byte before p is a word character that is not the trail byte of a double-byte one.
    bool word_before(std::size_t p) const { return p > 0 && word(p - 1) && !second_byte(p - 1); }

  private:
    const std::string& text_;
    const std::uint8_t* word_table_;
    std::vector<bool> second_byte_;
};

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
        case ref_node::word_start:
            return "\\<";
        case ref_node::word_end:
            return "\\>";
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

// A set of text offsets (0 to the text length), ascending and without repeats. Sets are
// lists, not flags, so that every operation costs in proportion to the sizes of the sets it
// reads and makes, not to the text length.
using index_set = std::vector<std::size_t>;

index_set unite(const index_set& a, const index_set& b) {
    index_set out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

void make_set(index_set& s) {
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
}

// Where a forward walk from the candidate start d has got: the offsets reached after passing
// something (a character or a zero-width atom), and whether d is still reached with nothing
// passed, where the zero-width tests are those of the start.
struct reach {
    index_set at;
    bool bare = false;
};

// The set simulation over the expression tree, in either direction.
//
// ends(n, d, limit): every offset at which a match of n from d can end, leaving out those
// above `limit`, with whether n can be passed from d with nothing passed.
// starts_reaching(n, ends): every offset from which a match of n can end in `ends`. It may
// give a few more than there are (a zero-width atom holds there under the start's test or the
// later one), since only its candidates are walked forwards, exactly.
class simulation {
  public:
    explicit simulation(const text_view& text) : text_(text) {}

    reach ends(const ref_node& n, const reach& from, std::size_t start, std::size_t limit) {
        start_ = start;
        limit_ = limit;
        return forward(n, from);
    }

    index_set starts_reaching(const ref_node& n, const index_set& ends) {
        return backward(n, ends);
    }

    // The test of a zero-width atom at the candidate start, before anything is passed: `\<`
    // and `\>` do not take the trail byte of a double-byte character before it for a word
    // character, and none holds at a lead byte. `$` and `\>` at the end of the text hold
    // because they end their alternative (the parser keeps them there).
    bool holds_at_start(ref_node::kind_t kind, std::size_t d) const {
        switch (kind) {
            case ref_node::line_start:
                return d == 0;
            case ref_node::line_end:
                return text_.at_line_end(d);
            case ref_node::word_start:
                return text_.word(d) && !text_.word_before(d);
            case ref_node::word_end:
                return !lead_byte(text_.byte(d)) && !text_.word(d) && text_.word_before(d);
            default:
                return false;
        }
    }

    // The test after the start: the bytes on either side as they are (the byte before the line
    // start is no word character).
    bool holds_after_start(ref_node::kind_t kind, std::size_t p) const {
        switch (kind) {
            case ref_node::line_start:
                return p == 0;
            case ref_node::line_end:
                return text_.at_line_end(p);
            case ref_node::word_start:
                return text_.word(p) && !(p > 0 && text_.word(p - 1));
            case ref_node::word_end:
                return p > 0 && text_.word(p - 1) && !text_.word(p);
            default:
                return false;
        }
    }

  private:
    reach forward(const ref_node& n, const reach& from) {
        switch (n.kind) {
            case ref_node::literal:
            case ref_node::any:
            case ref_node::char_class: {
                index_set at = from.at;
                if (from.bare) at = unite(at, index_set{start_});
                return reach{step_forward(n, at), false};
            }
            case ref_node::line_start:
            case ref_node::line_end:
            case ref_node::word_start:
            case ref_node::word_end: {
                index_set at =
                    keep_if(from.at, [&](std::size_t p) { return holds_after_start(n.kind, p); });
                if (from.bare && holds_at_start(n.kind, start_)) at = unite(at, index_set{start_});
                return reach{at, false};
            }
            case ref_node::sequence: {
                reach at = from;
                for (const ref_node& k : n.kids)
                    at = forward(k, at);
                return at;
            }
            case ref_node::choice: {
                reach all;
                for (const ref_node& k : n.kids) {
                    reach one = forward(k, from);
                    all.at = unite(all.at, one.at);
                    all.bare = all.bare || one.bare;
                }
                return all;
            }
            case ref_node::star:
                return forward_closure(n, from);
            case ref_node::plus:
                return forward_closure(n, forward(n.kids[0], from));
            case ref_node::quest: {
                reach once = forward(n.kids[0], from);
                return reach{unite(from.at, once.at), from.bare};
            }
        }
        return {};
    }

    index_set backward(const ref_node& n, const index_set& from) {
        switch (n.kind) {
            case ref_node::literal:
            case ref_node::any:
            case ref_node::char_class:
                return step_backward(n, from);
            case ref_node::line_start:
            case ref_node::line_end:
            case ref_node::word_start:
            case ref_node::word_end:
                return keep_if(from, [&](std::size_t p) {
                    return holds_at_start(n.kind, p) || holds_after_start(n.kind, p);
                });
            case ref_node::sequence: {
                index_set at = from;
                for (auto k = n.kids.rbegin(); k != n.kids.rend(); ++k)
                    at = backward(*k, at);
                return at;
            }
            case ref_node::choice: {
                index_set all;
                for (const ref_node& k : n.kids)
                    all = unite(all, backward(k, from));
                return all;
            }
            case ref_node::star:
                return backward_closure(n, from);
            case ref_node::plus:
                return backward_closure(n, backward(n.kids[0], from));
            case ref_node::quest:
                return unite(from, backward(n.kids[0], from));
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
    // worklist: only the offsets not seen before go round again, so each offset is walked
    // from once per call, however many rounds the loop takes. Only the first round can start
    // with nothing passed; a bare way round the operand leaves the start as bare as before.
    template <typename Walk>
    index_set closure(const ref_node& n, const index_set& from, Walk walk_operand) {
        // A node's own closure never runs inside itself (it only walks its operand), so one
        // table per node with a fresh mark per call tells the offsets this call has seen.
        std::vector<std::uint32_t>& seen = seen_tables_[&n];
        if (seen.empty()) seen.assign(text_.size() + 1, 0);
        const std::uint32_t mark = ++last_mark_;
        index_set all = from;
        for (std::size_t p : from)
            seen[p] = mark;
        index_set frontier = from;
        for (bool first_round = true; first_round || !frontier.empty(); first_round = false) {
            index_set next;
            for (std::size_t p : walk_operand(frontier, first_round)) {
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

    reach forward_closure(const ref_node& n, const reach& from) {
        index_set all = closure(n, from.at, [&](const index_set& frontier, bool first_round) {
            return forward(n.kids[0], reach{frontier, first_round && from.bare}).at;
        });
        return reach{all, from.bare};
    }

    index_set backward_closure(const ref_node& n, const index_set& from) {
        return closure(n, from, [&](const index_set& frontier, bool) {
            return backward(n.kids[0], frontier);
        });
    }

    index_set step_forward(const ref_node& n, const index_set& from) const {
        index_set out;
        character c;
        for (std::size_t p : from) {
            if (text_.character_at(p, c) && c.end <= limit_ && takes(n, c)) out.push_back(c.end);
        }
        make_set(out);
        return out;
    }

    // The characters that end at an offset: the single byte before it, or the double-byte one
    // two bytes before (both at the byte after a broken pair).
    index_set step_backward(const ref_node& n, const index_set& from) const {
        index_set out;
        character c;
        for (std::size_t e : from) {
            for (std::size_t back = 1; back <= 2 && back <= e; ++back) {
                const std::size_t p = e - back;
                if (text_.character_at(p, c) && c.end == e && takes(n, c)) out.push_back(p);
            }
        }
        make_set(out);
        return out;
    }

    static bool takes(const ref_node& n, const character& c) {
        if (n.kind == ref_node::literal) return c.code == n.code;
        if (n.kind == ref_node::any) return c.code != cr && c.code != lf;
        bool member = std::any_of(n.members.begin(), n.members.end(), [&](const ref_member& m) {
            return m.double_byte == c.double_byte && m.low <= c.code && c.code <= m.high;
        });
        if (!n.negated) return member;
        return !member && c.code != cr;
    }

    const text_view& text_;
    std::size_t start_ = 0;
    std::size_t limit_ = 0;
    // Values of an unordered_map stay where they are when it grows, so a table stays valid
    // while the walk of an operand adds the tables of inner nodes.
    std::unordered_map<const ref_node*, std::vector<std::uint32_t>> seen_tables_;
    std::uint32_t last_mark_ = 0;
};

// The expression as the compiler runs it: a top-level alternative that begins with `.*` is
// anchored, since a match of it may as well start at the line start.
ref_node with_anchored_dot_stars(const ref_node& expr) {
    ref_node out = expr;
    for (ref_node& alternative : out.kids) {
        const bool any_star = !alternative.kids.empty() &&
                              alternative.kids[0].kind == ref_node::star &&
                              alternative.kids[0].kids[0].kind == ref_node::any;
        if (any_star) {
            alternative.kids.insert(alternative.kids.begin(),
                                    ref_node{ref_node::line_start, 0, false, {}, {}});
        }
    }
    return out;
}

// The runs of word characters of a text. Under word_mode a match from d to e must be one whole
// word: the bytes from d to e are word characters, the byte before d is not one (the trail
// byte of a double-byte character does not count) and the one at e is not one either. So d
// starts a run and e is where that run ends.
class word_runs {
  public:
    explicit word_runs(const text_view& text) : text_(text) {}

    bool starts_run(std::size_t d) const {
        return text_.word(d) && !text_.word_before(d) && !text_.second_byte(d);
    }
    bool ends_run(std::size_t e) const { return e > 0 && text_.word(e - 1) && !text_.word(e); }
    std::size_t run_end(std::size_t d) const {
        while (d < text_.size() && text_.word(d))
            ++d;
        return d;
    }

  private:
    const text_view& text_;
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
// alternative, every offset from which some acceptable end (any offset; under word_mode the
// end of a word) can be reached. Only from those, in ascending order, the forward simulation
// runs and the rules on starts and lengths are applied to what it reaches, until a start keeps
// a match. Under word_mode a start is tried only where a word begins, and no end beyond the end
// of that word is kept, since a whole-word match cannot pass it; the expression is then
// entered after the `\<` that whole-word mode puts before it, so none of its own zero-width
// atoms meets the start's tests.
ref_result reference_match(const ref_node& expr, const std::string& text, std::size_t search_offset,
                           bool word_mode, const std::uint8_t* word_table) {
    const text_view view(text, word_table);
    const word_runs words(view);
    simulation sim(view);

    index_set acceptable_ends;
    for (std::size_t e = 0; e <= view.size(); ++e) {
        if (!word_mode || words.ends_run(e)) acceptable_ends.push_back(e);
    }
    const ref_node run = with_anchored_dot_stars(expr);
    index_set candidates;
    for (const ref_node& alternative : run.kids)
        candidates = unite(candidates, sim.starts_reaching(alternative, acceptable_ends));

    ref_result result;
    for (std::size_t d : candidates) {
        if (d < search_offset || view.second_byte(d)) continue;
        if (word_mode && !words.starts_run(d)) continue;
        const std::size_t limit = word_mode ? words.run_end(d) : view.size();
        const reach entry = word_mode ? reach{{d}, false} : reach{{}, true};
        index_set ends;
        for (const ref_node& alternative : run.kids) {
            const reach reached = sim.ends(alternative, entry, d, limit);
            ends = unite(ends, reached.at);
            // Passed with nothing passed, the alternative is the start's own accept, which
            // holds only at a single-byte character: not at a lead byte nor at the end.
            if (reached.bare && d < view.size() && !lead_byte(view.byte(d)))
                ends = unite(ends, index_set{d});
        }
        for (std::size_t e : ends) {
            if (word_mode && !(e > d && words.ends_run(e))) continue;
            result.lengths.push_back(e - d);
        }
        if (!result.lengths.empty()) {
            result.found = true;
            result.position = d;
            return result;
        }
    }
    return result;
}

}  // namespace sjgrep::test

namespace sjgrep::test {
namespace {

// The parser of parse_reference: a recursive descent over the text's bytes that keeps to the
// forms the reference models and gives up on anything else.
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
    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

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
            if (top && ends_alternative(seq)) continue;
            ref_node atom;
            if (!operand(atom, top && first)) return false;
            seq.kids.push_back(std::move(atom));
        }
        if (seq.kids.empty()) return false;
        return !top || leading_dot_star_rule(seq);
    }

    // `$` or `\>`, which only end a top-level alternative: there each holds at the end of the
    // text only when nothing but the end follows it.
    bool ends_alternative(ref_node& seq) {
        ref_node::kind_t kind;
        std::size_t length = 0;
        if (peek() == '$') {
            kind = ref_node::line_end;
            length = 1;
        } else if (peek() == '\\' && peek(1) == '>') {
            kind = ref_node::word_end;
            length = 2;
        } else {
            return false;
        }
        if (at_ + length < text_.size() && peek(length) != '|') return false;
        at_ += length;
        seq.kids.push_back(ref_node{kind, 0, false, {}, {}});
        return true;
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

    // Whether a group's first atom, looking into the groups it opens with, is `.`: as the
    // leading atom of an alternative the compiler may dissolve it into a leading `.*`.
    bool group_starts_with_dot() const {
        std::size_t p = at_;
        while (p < text_.size() && text_[p] == '(')
            ++p;
        return p < text_.size() && text_[p] == '.';
    }

    // An atom with its operator, if any. A leading atom of a top-level alternative is no group
    // that starts with `.`, and a `.` there takes no operator but `*`.
    bool operand(ref_node& out, bool leading) {
        ref_node atom;
        const char c = peek();
        if (c == '(') {
            if (leading && group_starts_with_dot()) return false;
            ++at_;
            atom = ref_node{ref_node::choice, 0, false, {}, {}};
            if (!choice(atom, false) || peek() != ')') return false;
            ++at_;
        } else if (c == '[') {
            if (!char_class(atom)) return false;
        } else if (c == '.') {
            ++at_;
            atom = ref_node{ref_node::any, 0, false, {}, {}};
        } else if (c == '^') {
            ++at_;
            atom = ref_node{ref_node::line_start, 0, false, {}, {}};
        } else if (c == '\\' && peek(1) == '<') {
            at_ += 2;
            atom = ref_node{ref_node::word_start, 0, false, {}, {}};
        } else if (!literal(atom)) {
            return false;
        }
        if (!is_operator(peek())) {
            out = std::move(atom);
            return true;
        }
        const char op = text_[at_++];
        if (is_operator(peek())) return false;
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
        // Of the control bytes only the 0 byte stands for itself; the others are token codes
        // or escapes' results.
        if (c == '\\' || c == '^' || c == '$' || c == ')' || c == '|' || is_operator(c) ||
            (static_cast<unsigned char>(c) < 0x20 && c != '\0'))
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
