// Choosing the prefilter's needles for a run: see prefilter.h for the rules and why each is
// safe. At most 7 literal needles are used, as many as the candidate table holds literals, and
// at most 64 prefixes.
#include "scan/prefilter.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.h"
#include "regex/match_steps.h"

namespace sjgrep {
namespace {

// Prefixes of at least four bytes (two double-byte characters, which in Japanese text are far
// rarer than one) where there are few enough of them, else shorter ones.
constexpr std::size_t longest_prefix = 4;
constexpr std::size_t shortest_prefix = 2;

bool take_prefixes(const chain_entry& first, line_prefilter& plan) {
    std::size_t length = longest_prefix;
    while (!find_match_prefixes(first.compiled, length, plan.prefixes)) {
        if (--length < shortest_prefix) return false;
    }
    for (int i = 0; i < plan.prefixes.count; ++i)
        plan.needles[i] = plan.prefixes.text[i];
    plan.count = plan.prefixes.count;
    plan.exact = true;
    return true;
}

bool take_start_strings(const chain_entry& first, line_prefilter& plan) {
    if (!find_match_starts(first.compiled, plan.starts)) return false;
    for (int i = 0; i < plan.starts.count; ++i)
        plan.needles[i] = plan.starts.text[i];
    plan.count = plan.starts.count;
    return true;
}

void plan_and_joined(const scan_context& ctx, line_prefilter& plan) {
    const scan_request& request = ctx.request;
    const chain_entry& first = request.chain[0];
    if (!first.literals.empty() && (!request.invert || whole_literal(first.compiled))) {
        for (const std::string& literal : first.literals)
            plan.needles[plan.count++] = literal.c_str();
        return;
    }
    if (!take_prefixes(first, plan)) take_start_strings(first, plan);
}

// The chain's needles when every expression has some: up to seven searched one by one (as
// literals, so that -i finds them in any case), more by the set.
void plan_or_joined(const scan_context& ctx, line_prefilter& plan) {
    const chain_needles* chain = ctx.request.needles.get();
    if (chain == nullptr || !chain->unfiltered.empty() || !chain->set) return;
    if (chain->texts.size() <= match_starts::max_count) {
        for (const std::string& text : chain->texts)
            plan.needles[plan.count++] = text.c_str();
        return;
    }
    plan.set = &*chain->set;
    plan.count = 1;
}

// The whole needle, where the plan's one literal is the one expression (see line_prefilter).
void take_whole_needle(const scan_request& request, line_prefilter& plan) {
    if (plan.exact || plan.count != 1 || request.chain.size() != 1 || request.matching.word_mode)
        return;
    const char* text = whole_literal(request.chain[0].compiled);
    if (text == nullptr || std::strcmp(text, plan.needles[0]) != 0) return;
    plan.whole = text;
    plan.whole_length = std::strlen(text);
}

}  // namespace

void plan_prefilter(const scan_context& ctx, line_prefilter& plan) {
    if (!ctx.request.prefilter) return;
    if (ctx.request.all_and_joined) {
        plan_and_joined(ctx, plan);
    } else {
        plan_or_joined(ctx, plan);
    }
    if (plan.count == 0) plan.exact = false;
    take_whole_needle(ctx.request, plan);
}

bool whole_needle_settles(const line_prefilter& plan, const std::uint8_t* line_start,
                          const std::uint8_t* candidate, const std::uint8_t* line_feed) {
    const std::size_t length = plan.whole_length;
    if (static_cast<std::size_t>(line_feed - candidate) < length ||
        std::memcmp(candidate, plan.whole, length) != 0)
        return false;
    return !(candidate > line_start && is_trail_byte(candidate[0]) && is_lead_byte(candidate[-1]) &&
             inside_double_byte(line_start, candidate));
}

candidate_table prefilter_candidates(const literal_search& finder, const line_prefilter& plan) {
    if (plan.set != nullptr) return candidate_table(*plan.set);
    if (plan.exact) return candidate_table(candidate_table::exact_set{}, plan.needles, plan.count);
    return candidate_table(finder, plan.needles, plan.count);
}

namespace {

// The needles of one expression of an OR-joined chain, and how many of them there are.
class entry_needles {
  public:
    entry_needles(chain_needles& chain, std::uint32_t entry) : chain_(chain), entry_(entry) {}

    // Adds a needle; one that holds a line feed, which no line holds, is left out.
    void add(std::string text, chain_needles::role kind) {
        if (text.find('\n') != std::string::npos) return;
        if (text.empty()) empty_ = true;
        chain_.texts.push_back(std::move(text));
        chain_.needles.push_back(chain_needles::needle{entry_, kind});
        ++added_;
    }
    // The expression has needles, none empty (an empty one rules no line out).
    bool usable() const { return added_ > 0 && !empty_; }
    // Takes the needles added back.
    void drop() {
        chain_.texts.resize(chain_.texts.size() - added_);
        chain_.needles.resize(chain_.needles.size() - added_);
        added_ = 0;
        empty_ = false;
    }

  private:
    chain_needles& chain_;
    std::uint32_t entry_;
    std::size_t added_ = 0;
    bool empty_ = false;
};

// Full-width letters Ａ to Ｚ (0x82 0x60..) and ａ to ｚ (0x82 0x81..), which -i matches in
// either case.
constexpr std::uint8_t full_width_lead = 0x82;
constexpr std::uint8_t full_width_capital_a = 0x60;
constexpr std::uint8_t full_width_small_a = 0x81;
constexpr int letters = 26;
// The forms of a plain string taken under -i: 2 to the number of its full-width letters, at
// most 64 (six letters); a string with more is prefiltered as a regular expression.
constexpr std::size_t max_full_width_letters = 6;

// The trail byte of the other case of a full-width letter, or 0 when the character is none.
std::uint8_t other_case_trail(std::uint8_t lead, std::uint8_t trail) {
    if (lead != full_width_lead) return 0;
    if (trail >= full_width_capital_a && trail < full_width_capital_a + letters)
        return static_cast<std::uint8_t>(trail - full_width_capital_a + full_width_small_a);
    if (trail >= full_width_small_a && trail < full_width_small_a + letters)
        return static_cast<std::uint8_t>(trail - full_width_small_a + full_width_capital_a);
    return 0;
}

// The forms of a plain string under -i that differ in the case of its full-width letters (the
// case of ASCII letters is the literal set's to fold); none when there would be too many.
std::vector<std::string> case_forms(const std::string& plain) {
    std::vector<std::string> forms{plain};
    std::vector<std::size_t> letter_trails;
    const auto* text = reinterpret_cast<const std::uint8_t*>(plain.c_str());
    for (std::size_t i = 0; text[i] != 0; ++i) {
        if (!is_lead_byte(text[i]) || text[i + 1] == 0) continue;
        if (other_case_trail(text[i], text[i + 1]) != 0) letter_trails.push_back(i + 1);
        ++i;
    }
    if (letter_trails.size() > max_full_width_letters) return {};
    for (std::size_t at : letter_trails) {
        const std::size_t made = forms.size();
        for (std::size_t k = 0; k < made; ++k) {
            std::string other = forms[k];
            other[at] = static_cast<char>(other_case_trail(full_width_lead, text[at]));
            forms.push_back(std::move(other));
        }
    }
    return forms;
}

bool add_plain(const chain_entry& entry, bool fold_case, chain_needles::role kind,
               entry_needles& out) {
    if (!entry.plain) return false;
    // A line feed ends every line: a string that holds one matches nowhere.
    if (entry.plain->find('\n') != std::string::npos) return true;
    std::vector<std::string> forms =
        fold_case ? case_forms(*entry.plain) : std::vector<std::string>{*entry.plain};
    for (std::string& form : forms)
        out.add(std::move(form), kind);
    return out.usable();
}

// The strings an expression matches, when there are few and short ones (under -z the forms of
// a word, or an alternation of words); under whole-word mode the record's word bounds rule
// this out.
constexpr std::size_t max_whole_matches = 64;
constexpr std::size_t max_whole_match_length = 64;

bool add_whole_matches(const chain_entry& entry, entry_needles& out) {
    std::vector<std::string> matches;
    if (!find_whole_matches(entry.compiled, max_whole_matches, max_whole_match_length, matches))
        return false;
    for (std::string& match : matches)
        out.add(std::move(match), chain_needles::role::whole);
    return out.usable();
}

bool add_first_state(const chain_entry& entry, entry_needles& out) {
    line_prefilter strings;
    if (!take_prefixes(entry, strings) && !take_start_strings(entry, strings)) return false;
    for (int i = 0; i < strings.count; ++i)
        out.add(strings.needles[i], chain_needles::role::required);
    return out.usable();
}

// The needles of one entry, by the rules of plan_chain_needles; false when it has none.
bool add_entry_needles(const scan_request& request, bool fold_case, const chain_entry& entry,
                       entry_needles& out) {
    const auto plain_role =
        request.matching.word_mode ? chain_needles::role::required : chain_needles::role::plain;
    if (add_plain(entry, fold_case, plain_role, out)) return true;
    out.drop();
    if (add_whole_matches(entry, out)) return true;
    out.drop();
    if (!entry.literals.empty() && !request.invert) {
        for (const std::string& literal : entry.literals)
            out.add(literal, chain_needles::role::required);
        if (out.usable()) return true;
        out.drop();
    }
    if (add_first_state(entry, out)) return true;
    out.drop();
    return false;
}

}  // namespace

std::shared_ptr<const chain_needles> plan_chain_needles(const scan_request& request,
                                                        bool fold_case) {
    const std::vector<chain_entry>& chain = request.chain;
    if (!request.prefilter || chain.size() < 2) return nullptr;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (chain[i].and_joined) return nullptr;
    }
    auto plan = std::make_shared<chain_needles>();
    plan->fold_case = fold_case;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const auto entry = static_cast<std::uint32_t>(i);
        entry_needles needles(*plan, entry);
        if (!add_entry_needles(request, fold_case, chain[i], needles))
            plan->unfiltered.push_back(entry);
    }
    if (!plan->texts.empty()) {
        const std::vector<std::string_view> texts(plan->texts.begin(), plan->texts.end());
        plan->set.emplace(texts, fold_case);
    }
    return plan;
}

}  // namespace sjgrep
