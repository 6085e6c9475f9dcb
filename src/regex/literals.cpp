// Required literals: for each top-level alternative of a token string (not yet wrapped), the
// longest run of literal bytes that every match of it must contain. On the way the walk
// rewrites the token string in place: groups without `|` and without an operator lose their
// parentheses, `(x)*` becomes `x*`, and neighbouring starred copies of one atom are merged.
// A literal is text of the expression alone: an operator that stands as an atom holds no text
// and ends the run, and one that a rewrite moves behind a literal takes that literal out of it.
//
// Bounds: the walk never leaves the token string (every step goes through skip_atom, which
// stops at the NUL). Candidates are kept as runs of the token string itself: a run is
// contiguous because anything that is not a literal closes it, and the rewrites only move
// bytes at or after the walk's position, so a closed run never moves. A literal is never
// longer than its alternative, so the literals of all alternatives with their NULs fit in the
// token string's length plus one byte.
#include "regex/literals.h"

#include <cstring>

#include "regex/tokens.h"

namespace sjgrep {

namespace {

// Whether the group from `open` to `close` (its TOK_CLOSE) holds a bar: classes are stepped
// over, nested groups are not, so a bar in a nested group counts.
bool group_holds_bar(std::uint8_t* open, const std::uint8_t* close) {
    std::uint8_t* q = open + 1;
    while (q < close) {
        if (*q == TOK_ALT) return true;
        q = *q == TOK_CLASS ? skip_class(q) : next_unit(q);
    }
    return false;
}

// The walk over one alternative: the open candidate, the best closed one, and the last
// one-byte atom that carried an operator, for the merge of neighbouring starred atoms.
class literal_walk {
  public:
    explicit literal_walk(std::uint8_t* start) : candidate_(start) {}

    // Closes the open candidate at `at`; the next one starts at `next`. Of equally long
    // candidates the last wins.
    void close_candidate(std::uint8_t* at, std::uint8_t* next) {
        const std::size_t length = static_cast<std::size_t>(at - candidate_);
        if (length > 0 && length >= best_length_) {
            best_ = candidate_;
            best_length_ = length;
        }
        candidate_ = next;
    }

    void forget_starred() { starred_atom_ = 0; }

    // An operator at `op` directly after the literal at `literal` (null when none is there) was
    // moved there by a rewrite: the group it opened was dissolved (ab(?c) is ab?c), or it was
    // the atom of (x)* (a(*)*b is a**b). It is that literal's operator now, which repeats it or
    // makes it optional, so the literal leaves the candidate.
    void leave_operated_literal(std::uint8_t* literal, std::uint8_t* op) {
        if (literal != nullptr && is_operator_token(*op)) close_candidate(literal, op);
    }

    // The atom [p, end) carries the operator at end. Returns where the walk goes on.
    std::uint8_t* starred(std::uint8_t* p, std::uint8_t* end) {
        std::uint8_t* next = end + 1;
        if (end - p != 1 || is_operator_token(*p)) {
            // An operator standing as an atom (`*+*+`) is not merged: taking an operator out
            // between two of them would pair the rest differently from how the graph reads
            // them, and the literal found would no longer be required.
            forget_starred();
        } else if (*p == starred_atom_) {
            next = merge(p);
        } else {
            starred_atom_ = *p;
            starred_op_ = *end;
        }
        close_candidate(p, next);
        return next;
    }

    int write_best(std::uint8_t* out) const {
        if (best_length_ > 0) std::memmove(out, best_, best_length_);
        out[best_length_] = 0;
        return best_length_ > 0 ? 1 : 0;
    }

  private:
    // The one-byte atom at p with its operator at p + 1 directly follows the same atom with
    // its operator at p - 2. Merges the pair and returns the position after what remains.
    std::uint8_t* merge(std::uint8_t* p) {
        const std::uint8_t first = starred_op_;
        const std::uint8_t second = p[1];
        if (first == TOK_QUEST && second == TOK_QUEST) return p + 2;  // x?x? stays
        if (first == TOK_PLUS && second == TOK_PLUS) {                // x+x+ is xx+
            erase_bytes(p - 1, 1);
            return p + 1;
        }
        if (second != TOK_PLUS && first != TOK_QUEST) {
            // x*x* x*x? x+x* x+x?: the second adds nothing.
            erase_bytes(p, 2);
            return p;
        }
        // x*x+ x?x* x?x+: the second covers the first.
        erase_bytes(p - 2, 2);
        starred_op_ = second;
        return p;
    }

    std::uint8_t* candidate_;
    const std::uint8_t* best_ = nullptr;
    std::size_t best_length_ = 0;
    std::uint8_t starred_atom_ = 0;
    std::uint8_t starred_op_ = 0;
};

// A line anchor anywhere in the token string, groups and later alternatives included.
bool holds_line_anchor(std::uint8_t* tokens) {
    for (std::uint8_t* q = tokens; *q != 0; q = next_unit(q)) {
        if (*q == TOK_BOL || *q == TOK_EOL) return true;
    }
    return false;
}

// The start of the top-level alternative after the one that starts at `alternative`, or null
// when that one is the last.
std::uint8_t* next_alternative(std::uint8_t* alternative) {
    std::uint8_t* next = skip_alternative(alternative);
    return next > alternative && next[-1] == TOK_ALT ? next : nullptr;
}

}  // namespace

int extract_literal(regex_engine& engine, std::uint8_t* alt, std::uint8_t* out) {
    literal_walk walk(alt);
    std::uint8_t* p = alt;
    // The start of the literal byte or character just before p, when the open candidate ends
    // with it.
    std::uint8_t* last_literal = nullptr;
    while (*p != 0 && *p != TOK_ALT) {
        std::uint8_t* end = skip_atom(engine, p);
        if (end == nullptr) {
            *out = 0;
            return 0;
        }
        std::uint8_t* const literal_before = last_literal;
        last_literal = nullptr;
        if (is_operator_token(*end)) {
            // An optional or repeated atom contributes no literal.
            if (*p == TOK_OPEN && end - p == 2) {
                engine.re_error = RE_SYNTAX;  // an empty group before an operator
                *out = 0;
                return RE_SYNTAX;
            }
            if (*p == TOK_OPEN && end - p == 3 && p[1] != TOK_ALT) {
                // (x)* is x*: a group of one atom needs no parentheses. A lone bar keeps them,
                // it would otherwise split the alternative.
                erase_bytes(p + 2, 1);
                erase_bytes(p, 1);
                end = p + 1;
            }
            walk.leave_operated_literal(literal_before, p);
            p = walk.starred(p, end);
            continue;
        }
        walk.forget_starred();
        switch (*p) {
            case TOK_BOL:
            case TOK_EOL:
                engine.has_line_anchor = true;
                walk.close_candidate(p, p + 1);
                ++p;
                break;
            case TOK_ANY:
            case TOK_WORD_START:
            case TOK_WORD_END:
            case TOK_WORD_CHAR:
            case TOK_CLASS:
            // An operator standing as an atom (after no atom, a bar or another operator) is no
            // text: no match passes through it, so it only ends the run.
            case TOK_STAR:
            case TOK_PLUS:
            case TOK_QUEST:
                walk.leave_operated_literal(literal_before, p);
                walk.close_candidate(p, end);
                p = end;
                break;
            case TOK_CLASS_END:
            case TOK_CLOSE:
                engine.re_error = RE_SYNTAX;  // where an atom should start
                *out = 0;
                return RE_SYNTAX;
            case TOK_OPEN:
                if (group_holds_bar(p, end - 1)) {
                    walk.close_candidate(p, end);
                    p = end;
                } else {
                    // The group's content joins the alternative: ab(cd)ef is abcdef.
                    erase_bytes(end - 1, 1);
                    erase_bytes(p, 1);
                    last_literal = literal_before;
                }
                break;
            default:
                last_literal = p;
                p = end;  // a literal byte or double-byte character: the candidate grows
                break;
        }
    }
    walk.close_candidate(p, p);
    return walk.write_best(out);
}

int collect_literals(regex_engine& engine, std::uint8_t* tokens, std::uint8_t* literal_buffer) {
    constexpr int max_literals = 7;
    if (holds_line_anchor(tokens)) engine.has_line_anchor = true;
    int count = 0;
    int last = 0;
    std::uint8_t* out = literal_buffer;
    for (std::uint8_t* alternative = tokens; alternative != nullptr;) {
        last = extract_literal(engine, alternative, out);
        if (last <= 0) break;
        ++count;
        alternative = next_alternative(alternative);
        out += std::strlen(reinterpret_cast<const char*>(out)) + 1;
    }
    if (count > max_literals) engine.re_error = RE_LIMIT;
    if (engine.re_error != 0) return -1;
    // One alternative without a literal means no prefilter is possible.
    return last > 0 ? count : 0;
}

}  // namespace sjgrep
