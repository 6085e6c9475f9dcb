// grep's everyday options against GNU grep itself: each command in grep style must give the
// bytes and the exit status that `grep` gives in a code page 932 locale, on small Shift-JIS
// files with LF line ends. The locale is made for the test in a folder of its own (localedef);
// without grep or localedef the test says so and is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

// A folder that holds the ja_JP.CP932 locale, made once; empty when it cannot be made.
const std::string& cp932_locale_folder() {
    static test::temp_folder folder;
    static const std::string made = [] {
        const std::string target = (folder.path() / "ja_JP.CP932").string();
        const std::string command = "localedef -f WINDOWS-31J -i ja_JP '" + target +
                                    "' >/dev/null 2>&1; test -e '" + target + "/LC_CTYPE'";
        return std::system(command.c_str()) == 0 ? folder.path().string() : std::string();
    }();
    return made;
}

// `args` run by GNU grep in the code page 932 locale of `locale` and by sjgrep in grep style, on
// the files of `run`: grep's result, then ours.
std::pair<test::program_result, test::program_result> grep_and_ours(test::program_run run,
                                                                    const std::string& locale,
                                                                    const strings& args) {
    run.env = {{"LOCPATH", locale}, {"LC_CTYPE", "ja_JP.CP932"}, {"LC_MESSAGES", "C"}};
    run.program = "grep";
    run.args = args;
    test::program_result grep = test::run_sjgrep(run);
    run.program.clear();
    run.args.insert(run.args.begin(), "--grep-style");
    return {std::move(grep), test::run_sjgrep(run)};
}

bool grep_is_there() {
    return std::system("command -v grep >/dev/null 2>&1") == 0;
}

// 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of a backslash; テ, ト in bytes of letters.
const std::map<std::string, std::string> fixtures = {
    {"a.txt",
     "one\ntwo ERROR x\nthree\nfour\nfive ERROR\nsix\nseven\neight\nnine\nten ERROR\n"
     "\x95\x5c\x8e\xa6 \x83\x65\x83\x58\x83\x67\n\x8f\x49\x82\xed\x82\xe8\n"},
    {"b.txt", "ERROR first\nsecond\nthird ERROR\n"},
    {"c.txt", "nothing here\n"},
    {"d/e.txt", "deep ERROR\nline\n"},
    {"sp.txt", "a.b\na*b\n[x]\nab\n(ERROR)\n\x95\x5c\x8e\xa6\n\x83\x5c\x81\x5b\x83\x58\n"},
    {"case.txt", "Linux\nlinux\nLINUX\nunix\n"},
    // 0 bytes, which grep -a takes for characters like any other.
    {"nul.txt", std::string("abc\0def\nxyz\n\0\nfoo\0bar\0\nFOO\0BAR\n\x95\x5c\0\x8e\xa6\n", 37)},
    {"nul.pat", std::string("c\0d\nr\0$\n", 8)},
};

const std::string hyouji = "\x95\x5c\x8e\xa6";  // 表示

TEST(GrepDifferential, EverydayOptionsGiveGrepsBytes) {
    if (!grep_is_there()) GTEST_SKIP() << "GNU grep is not installed";
    const std::string& locale = cp932_locale_folder();
    if (locale.empty()) GTEST_SKIP() << "localedef cannot make the ja_JP.CP932 locale";
    const std::vector<strings> commands = {
        // Context in its combinations.
        {"-A1", "ERROR", "a.txt"},
        {"-B2", "ERROR", "a.txt"},
        {"-C1", "ERROR", "a.txt"},
        {"-C1", "-n", "ERROR", "a.txt"},
        {"-C0", "ERROR", "a.txt"},
        {"-A", "3", "ERROR", "b.txt"},
        {"-C1", "-v", "ERROR", "a.txt"},
        {"-vn", "-A1", "ERROR", "b.txt"},
        {"-n", "-A1", "ERROR", "a.txt", "b.txt"},
        {"-A1", "ERROR", "a.txt", "b.txt", "c.txt"},
        {"-A1", "-B1", "-n", "ERROR", "b.txt", "a.txt"},
        {"-m2", "-A1", "ERROR", "a.txt"},
        {"-n", "-C2", "-m1", "ERROR", "a.txt"},
        {"-A1", "-m1", "ERROR", "b.txt", "a.txt"},
        {"-c", "-A1", "ERROR", "a.txt", "b.txt"},
        {"-l", "-C1", "ERROR", "a.txt", "b.txt", "c.txt"},
        {"-r", "-A1", "ERROR", "d"},
        // -o, alone and with -n and context.
        {"-o", "ERROR", "a.txt"},
        {"-o", "-n", "ERROR", "a.txt", "b.txt"},
        {"-o", "-C1", "ERROR", "a.txt"},
        {"-B1", "-o", "-n", "ERROR", "a.txt"},
        {"-w", "-o", "ERROR", "a.txt"},
        // -x, -F with characters that are special, -q, -L, -H, -h.
        {"-x", "three", "a.txt"},
        {"-x", "thr", "a.txt"},
        {"-x", "-v", "three", "a.txt"},
        {"-F", "a.b", "sp.txt"},
        {"-F", "a*b", "sp.txt"},
        {"-F", "[x]", "sp.txt"},
        {"-F", "(ERROR)", "sp.txt"},
        {"-F", "-x", "(ERROR)", "sp.txt"},
        {"-F", "-e", "a.b", "-e", "[x]", "sp.txt"},
        {"-F", hyouji, "sp.txt"},
        {"-q", "ERROR", "a.txt"},
        {"-q", "zzz", "a.txt"},
        {"-q", "ERROR", "missing", "a.txt"},
        {"-L", "ERROR", "a.txt", "b.txt", "c.txt"},
        {"-L", "zzz", "a.txt"},
        {"-H", "ERROR", "a.txt"},
        {"-Hn", "ERROR", "b.txt"},
        {"-H", "-c", "ERROR", "a.txt"},
        {"-h", "ERROR", "a.txt", "b.txt"},
        // -i, -w, several -e, -m N, -c, -s.
        {"-i", "error", "b.txt"},
        {"-i", "LINUX", "case.txt"},
        {"-w", "ERROR", "a.txt"},
        {"-e", "one", "-e", "six", "a.txt"},
        {"-m1", "ERROR", "a.txt"},
        {"-m1", "-c", "ERROR", "a.txt"},
        {"-m1", "-v", "ERROR", "a.txt"},
        {"-v", "-c", "ERROR", "a.txt"},
        {"-c", "ERROR", "a.txt", "c.txt"},
        {"-n", hyouji, "a.txt", "sp.txt"},
        {"-s", "ERROR", "missing", "a.txt"},
        {"ERROR", "missing"},
        // -a on lines with 0 bytes: text behind one, `.`, a negated class and -w, -i, -x, -o,
        // -c, -v beside them, and a pattern file whose lines hold them.
        {"-a", "def", "nul.txt"},
        {"-a", "-n", "c.d", "nul.txt"},
        {"-a", "-o", "c[^x]d", "nul.txt"},
        {"-a", "^.$", "nul.txt"},
        {"-a", "-x", ".", "nul.txt"},
        {"-a", "-c", ".", "nul.txt"},
        {"-a", "-c", "-v", "o.b", "nul.txt"},
        {"-a", "-w", "bar", "nul.txt"},
        {"-a", "-i", "-o", "foo.bar", "nul.txt"},
        {"-a", "-o", hyouji.substr(0, 2) + ".", "nul.txt"},
        {"-a", "-f", "nul.pat", "nul.txt"},
    };
    for (const strings& args : commands) {
        SCOPED_TRACE(::testing::PrintToString(args));
        test::program_run run;
        run.files = fixtures;
        const auto [grep, ours] = grep_and_ours(run, locale, args);
        std::string grep_err = grep.err;
        for (std::size_t at = 0; (at = grep_err.find("grep: ", at)) != std::string::npos; at += 8)
            grep_err.replace(at, 6, "sjgrep: ");
        EXPECT_EQ(ours.out, grep.out);
        EXPECT_EQ(ours.err, grep_err);
        EXPECT_EQ(ours.status, grep.status);
    }
}

// ---- Word lists ----------------------------------------------------------------------------

// Text as grep sees it in a code page 932 locale, made of words of the kinds that a list holds:
// ASCII words in any case, kana, kanji and full-width letters, and pieces where a byte search
// would find a word that starts on a second byte (テst holds "est", 表示 holds "\示", ソa holds
// "\a").
class list_corpus {
  public:
    explicit list_corpus(unsigned seed) : rng_(seed) {}

    // A word of 2 to 8 ASCII letters, or of 1 to 4 double-byte characters; `plain_trails`: no
    // character whose second byte is an ASCII letter (GNU grep's -i takes those for letters).
    std::string word(bool plain_trails) {
        std::string w;
        if (rng_() % 2 == 0) {
            for (int n = 2 + static_cast<int>(rng_() % 7); n > 0; --n)
                w += static_cast<char>('a' + rng_() % 26);
            return w;
        }
        for (int n = 1 + static_cast<int>(rng_() % 4); n > 0; --n) {
            const std::string c = character();
            if (plain_trails && letter_trail(c)) continue;
            w += c;
        }
        return w.empty() ? "\x82\xa0" : w;
    }

    // Lines of words, one in eight from `listed` and the others from `unlisted`, in random
    // case under `case_mix`, joined by blanks or (`blanks_only` off) by nothing and by the traps.
    std::string text(const std::vector<std::string>& listed,
                     const std::vector<std::string>& unlisted, std::size_t lines, bool blanks_only,
                     bool case_mix) {
        std::string t;
        for (std::size_t i = 0; i < lines; ++i) {
            for (int n = 1 + static_cast<int>(rng_() % 10); n > 0; --n) {
                const std::vector<std::string>& from = rng_() % 8 == 0 ? listed : unlisted;
                std::string w = from[rng_() % from.size()];
                if (case_mix && rng_() % 3 == 0) to_capitals(w);
                t += w;
                t += blanks_only || rng_() % 3 != 0 ? " " : trap();
            }
            t += "\n";
        }
        return t;
    }

    const std::vector<std::string> trap_words = {"est", "\\\x8e\xa6", "\\a"};

    // ASCII and full-width letters as capitals.
    static void to_capitals(std::string& w) {
        for (std::size_t i = 0; i < w.size(); ++i) {
            const auto b = static_cast<unsigned char>(w[i]);
            if (b >= 'a' && b <= 'z') w[i] = static_cast<char>(b - 0x20);
            const bool lead = (b >= 0x81 && b <= 0x9f) || b >= 0xe0;
            if (!lead || i + 1 == w.size()) continue;
            const auto trail = static_cast<unsigned char>(w[++i]);
            if (b == 0x82 && trail >= 0x81 && trail <= 0x9a)
                w[i] = static_cast<char>(trail - 0x81 + 0x60);
        }
    }

  private:
    std::string character() {
        switch (rng_() % 5) {
            case 0:  // hiragana
                return {'\x82', static_cast<char>(0x9f + rng_() % 83)};
            case 1:  // katakana
                return {'\x83', static_cast<char>(0x40 + rng_() % 63)};
            case 2:  // full-width letters
                return {'\x82',
                        static_cast<char>(rng_() % 2 ? 0x60 + rng_() % 26 : 0x81 + rng_() % 26)};
            default: {  // kanji
                static const char* const kanji[] = {"\x93\xfa", "\x96\x7b", "\x95\x5c", "\x8e\xa6",
                                                    "\x93\x8c", "\x8b\x9e", "\x8c\xea", "\x8c\x9f",
                                                    "\x8d\xf5", "\x94\x5c", "\x88\xea", "\x89\xba"};
                return kanji[rng_() % std::size(kanji)];
            }
        }
    }
    static bool letter_trail(const std::string& c) {
        const auto trail = static_cast<unsigned char>(c[1]);
        return (trail >= 'A' && trail <= 'Z') || (trail >= 'a' && trail <= 'z');
    }
    std::string trap() {
        static const char* const traps[] = {"\x83\x65st", "\x95\x5c\x8e\xa6",
                                            "\x83\x5c"
                                            "a",
                                            ""};
        return traps[rng_() % std::size(traps)];
    }

    std::mt19937 rng_;
};

// `count` distinct words, and as many others, none of them holding one of the first: the words
// of a list and the other words of a text.
struct word_sets {
    std::vector<std::string> listed;
    std::vector<std::string> unlisted;
};

word_sets distinct_words(list_corpus& corpus, std::size_t count, bool plain_trails,
                         bool ascii_only) {
    std::set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < 2 * count) {
        std::string w = corpus.word(plain_trails);
        if (ascii_only && static_cast<unsigned char>(w[0]) >= 0x80) continue;
        if (seen.insert(w).second) words.push_back(std::move(w));
    }
    word_sets sets;
    sets.listed.assign(words.begin(), words.begin() + count);
    for (auto w = words.begin() + count; w != words.end(); ++w) {
        const bool holds_listed =
            std::any_of(sets.listed.begin(), sets.listed.end(),
                        [&](const std::string& l) { return w->find(l) != std::string::npos; });
        if (!holds_listed) sets.unlisted.push_back(*w);
    }
    return sets;
}

std::string lines_of(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += w + "\n";
    return text;
}

// Lists of 1,000 and 10,000 words, as grep -F -f reads them, select the lines that GNU grep
// selects, with the same bytes for each output form: the lines, numbered lines, the matching
// parts (-o, the earliest and longest match of the list each time), counts of the other lines,
// the names of files, the first few lines (-m), a missing file kept quiet (-s), -i on text whose
// double-byte characters have no ASCII letter as their second byte, and -w on ASCII words
// between blanks (grep counts Japanese letters as word characters, sjgrep does not).
TEST(GrepDifferential, WordListsSelectGrepsLines) {
    if (!grep_is_there()) GTEST_SKIP() << "GNU grep is not installed";
    const std::string& locale = cp932_locale_folder();
    if (locale.empty()) GTEST_SKIP() << "localedef cannot make the ja_JP.CP932 locale";
    for (const std::size_t count : {1000u, 10000u}) {
        SCOPED_TRACE(::testing::Message() << count << " words");
        list_corpus corpus(static_cast<unsigned>(count));
        // Lists of which about half stands in the texts, the traps in the first.
        word_sets all = distinct_words(corpus, count, false, false);
        const word_sets cased = distinct_words(corpus, count, true, false);
        const word_sets ascii = distinct_words(corpus, count, true, true);
        const auto half = [](const std::vector<std::string>& words) {
            return std::vector<std::string>(words.begin(), words.begin() + words.size() / 2);
        };
        const std::vector<std::string> in_text = half(all.listed);
        all.listed.insert(all.listed.end(), corpus.trap_words.begin(), corpus.trap_words.end());
        test::program_run run;
        run.files = {
            {"list.txt", lines_of(all.listed)},
            {"cased.txt", lines_of(cased.listed)},
            {"ascii.txt", lines_of(ascii.listed)},
            {"a.txt", corpus.text(in_text, all.unlisted, 2000, false, false)},
            {"b.txt", corpus.text(in_text, all.unlisted, 500, false, false)},
            {"c.txt", corpus.text(all.unlisted, all.unlisted, 10, false, false)},
            {"case.txt", corpus.text(half(cased.listed), cased.unlisted, 2000, true, true)},
            {"words.txt", corpus.text(half(ascii.listed), ascii.unlisted, 2000, true, false)},
        };
        const std::vector<strings> commands = {
            {"-F", "-f", "list.txt", "a.txt"},
            {"-F", "-n", "-f", "list.txt", "a.txt", "b.txt"},
            {"-F", "-o", "-f", "list.txt", "a.txt"},
            {"-F", "-c", "-v", "-f", "list.txt", "a.txt", "b.txt", "c.txt"},
            {"-F", "-l", "-f", "list.txt", "a.txt", "b.txt", "c.txt"},
            {"-F", "-m", "5", "-f", "list.txt", "a.txt", "b.txt"},
            {"-F", "-s", "-f", "list.txt", "missing", "b.txt"},
            {"-F", "-i", "-f", "cased.txt", "case.txt"},
            {"-F", "-i", "-o", "-f", "cased.txt", "case.txt"},
            {"-F", "-w", "-f", "ascii.txt", "words.txt"},
            {"-F", "-w", "-c", "-v", "-f", "ascii.txt", "words.txt"},
            // Without -F: the words hold no operator, and say the same.
            {"-i", "-f", "cased.txt", "case.txt"},
        };
        for (const strings& args : commands) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const auto [grep, ours] = grep_and_ours(run, locale, args);
            EXPECT_TRUE(ours.out == grep.out)
                << ours.out.size() << " bytes, grep's " << grep.out.size();
            EXPECT_EQ(ours.status, grep.status);
        }
    }
}

}  // namespace
}  // namespace sjgrep
