// The needles of a chain of OR-joined expressions: byte strings that a line must hold for an
// expression to match it, all searched at once by one literal set, so that a line costs one pass
// of the automaton and a matcher call only for the expressions whose needle it holds, however
// many expressions the chain has (plan_chain_needles in prefilter.h makes them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/literal_set.h"

namespace sjgrep {

struct chain_needles {
    // What an occurrence of a needle tells of its expression.
    enum class role : std::uint8_t {
        // The needle is the expression, a plain string: an occurrence that starts a character
        // is a match, and its area; under fold_case in any case of its ASCII letters.
        plain,
        // The needle is one of the few strings the expression matches: an occurrence that
        // starts a character, byte for byte the needle, is a match, and its area.
        whole,
        // A match holds one of the expression's needles: the matcher runs for the expression
        // on a line that holds one, and need not on any other line.
        required,
    };
    struct needle {
        std::uint32_t entry;  // in the chain
        role kind;
    };

    std::vector<std::string> texts;  // one per needle, none empty or holding a line feed
    std::vector<needle> needles;
    // The entries that have no needle: the matcher runs for them on every line.
    std::vector<std::uint32_t> unfiltered;
    // ASCII letters are found in any case (-i): an occurrence of a plain needle is checked
    // character by character, double-byte characters compared exactly, and one of a whole
    // needle byte for byte. The full-width letters of a plain needle are given in both cases
    // as needles of their own.
    bool fold_case = false;
    std::optional<literal_set> set;  // over texts, when there is a needle
};

}  // namespace sjgrep
