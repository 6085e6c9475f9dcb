// Inputs in other encodings than Shift-JIS, end to end (--encoding): a tree of the same lines in
// every encoding, each file found by one expression and its lines written in its own bytes (in
// UTF-8 under -u); the files at the edges of classification; match areas, colour and the
// replacement on the right bytes; and every form of output agreeing with a search of the same
// text in Shift-JIS without the option.
#include "common/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/same_lines.h"
#include "common/text_encodings.h"
#include "support/run_program.h"

namespace sjgrep::test {
namespace {

const std::string utf8_mark = "\xEF\xBB\xBF";
const std::string utf16le_mark = "\xFF\xFE";
const std::string utf16be_mark = "\xFE\xFF";
const std::string tokyo_sjis = "\x93\x8C\x8B\x9E";
const std::string tokyo_utf8 = "東京";

// A file of the tree: its text as the file holds it, and the bytes of its byte-order mark.
struct encoded_file {
    std::string name;
    std::string text;
    std::size_t mark;
    std::size_t unit;     // bytes of a code unit: 2 in UTF-16
    bool big_endian;      // in UTF-16
    std::size_t kanji;    // bytes of a kanji
    const char* read_as;  // the name --debug-encoding gives
};

const std::vector<encoded_file>& tree() {
    static const std::vector<encoded_file> files = {
        {"eucjp.txt", same_lines_eucjp, 0, 1, false, 2, "EUC-JP"},
        {"sjis.txt", same_lines_sjis, 0, 1, false, 2, "Shift-JIS"},
        {"utf16be.txt", utf16be_mark + same_lines_utf16be, 2, 2, true, 2,
         "UTF-16BE with a byte-order mark"},
        {"utf16le.txt", utf16le_mark + same_lines_utf16le, 2, 2, false, 2,
         "UTF-16LE with a byte-order mark"},
        {"utf8.txt", same_lines_utf8, 0, 1, false, 3, "UTF-8"},
        {"utf8_bom.txt", utf8_mark + same_lines_utf8, 3, 1, false, 3,
         "UTF-8 with a byte-order mark"},
    };
    return files;
}

// The lines of a file's text after its mark, each with its line feed.
std::vector<std::string> lines_of(const encoded_file& file) {
    std::vector<std::string> lines;
    std::size_t start = file.mark;
    for (std::size_t at = file.mark; at + file.unit <= file.text.size(); at += file.unit) {
        const std::size_t low = file.unit == 2 && file.big_endian ? at + 1 : at;
        const bool line_feed =
            file.text[low] == '\n' && (file.unit == 1 || file.text[low ^ 1 ^ (at & 1)] == 0);
        if (!line_feed) continue;
        lines.push_back(file.text.substr(start, at + file.unit - start));
        start = at + file.unit;
    }
    return lines;
}

std::string walked(const std::string& name) {
    return std::string("t") + path_separator + name;
}

program_result run_on(std::vector<std::string> args, std::map<std::string, std::string> files,
                      const std::string& input = "") {
    program_run run;
    run.args = std::move(args);
    run.files = std::move(files);
    run.input = input;
    return run_sjgrep(run);
}

TEST(Encodings, EachFileOfATreeIsFoundInItsOwnEncoding) {
    std::map<std::string, std::string> files;
    for (const encoded_file& file : tree())
        files["t/" + file.name] = file.text;
    const std::vector<std::string> utf8_lines = lines_of(tree().back());
    std::string own, utf8, listed;
    for (const encoded_file& file : tree()) {
        const std::vector<std::string> lines = lines_of(file);
        ASSERT_EQ(lines.size(), 11u) << file.name;
        for (const int number : {1, 5, 8}) {
            const std::string tag = walked(file.name) + ":" + std::to_string(number) + ":";
            own += tag + lines[number - 1];
            utf8 += tag + utf8_lines[number - 1];
        }
        listed += "sjgrep: " + walked(file.name) + ": read as " + file.read_as + "\n";
    }
    const std::vector<std::string> common = {"--grep-style",    "-j", "1",
                                             "--encoding=auto", "-r", "-n"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {tokyo_sjis, "t"});
    program_result r = run_on(args, files);
    EXPECT_EQ(r.out, own);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    args = common;
    args.insert(args.end(), {"-u", "--debug-encoding", as_typed(tokyo_utf8), "t"});
    r = run_on(args, files);
    EXPECT_EQ(r.out, utf8);
    EXPECT_EQ(r.err, listed);
    EXPECT_EQ(r.status, 0);

    // Without the option every file is Shift-JIS: only that one is found, and UTF-16 is passed
    // over for its NUL bytes.
    r = run_on({"--grep-style", "-j", "1", "-r", "-c", tokyo_sjis, "t"}, files);
    EXPECT_EQ(r.out, walked("eucjp.txt") + ":0\n" + walked("sjis.txt") + ":3\n" +
                         walked("utf8.txt") + ":0\n" + walked("utf8_bom.txt") + ":0\n");
}

std::string utf16le(const std::string& ascii) {
    std::string out;
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

TEST(Encodings, FilesAtTheEdgesOfClassification) {
    struct edge_case {
        const char* what;
        std::vector<std::string> args;
        std::string text;  // of the file f, or standard input without one
        std::string out;
        std::string err;
        int status;
    };
    const std::string tokyo_le = "\x71\x67\xAC\x4E";
    const std::string ascii_block(70000, 'a');
    const std::string half_width = "\xC3\xBD\xC4\xBD";  // ﾃｽﾄｽ, and ýĽ in UTF-8
    const std::string g = "--grep-style", a = "--encoding=auto", d = "--debug-encoding";
    const edge_case cases[] = {
        {"CR LF, no last line feed",
         {g, a, "-n", tokyo_sjis, "f"},
         "abc\r\n東京x",
         "2:東京x\r\n",
         "",
         0},
        {"UTF-16 with CR LF, no last line feed",
         {g, a, "-n", tokyo_sjis, "f"},
         utf16le_mark + utf16le("abc\r\n") + tokyo_le + utf16le("x"),
         "2:" + tokyo_le + utf16le("x\r\n"),
         "",
         0},
        {"a UTF-16 last line ending in a Ctrl-Z",
         {g, a, "-c", "x", "f"},
         utf16le_mark + utf16le("a\nx\x1A"),
         "1\n",
         "",
         0},
        {"an odd last byte of UTF-16 is dropped",
         {g, a, "-n", "x", "f"},
         utf16le_mark + utf16le("a\nx") + "\x3D",
         "2:" + utf16le("x\n"),
         "",
         0},
        {"a byte-order mark alone",
         {g, a, d, "-c", "^", "f"},
         utf8_mark,
         "0\n",
         "sjgrep: f: read as UTF-8 with a byte-order mark\n",
         1},
        {"a byte-order mark is no text", {g, a, "^BOM", "f"}, utf8_mark + "BOM\n", "BOM\n", "", 0},
        {"an empty file",
         {g, a, d, "-c", "^", "f"},
         "",
         "0\n",
         "sjgrep: f: read as Shift-JIS\n",
         1},
        {"ASCII alone",
         {g, a, d, "only", "f"},
         "ascii only\n",
         "ascii only\n",
         "sjgrep: f: read as Shift-JIS\n",
         0},
        {"UTF-8 with a broken byte, written as it is",
         {g, a, d, tokyo_sjis + ".\x93\x73", "f"},
         "東京\xFF都\n東京です\n",
         "東京\xFF都\n",
         "sjgrep: f: read as UTF-8\n",
         0},
        {"UTF-8 with a broken byte, under -u",
         {g, a, "-u", as_typed("東京"), "f"},
         "東京\xFF都\nです\n",
         "東京\xEF\xBF\xBD都\n",
         "",
         0},
        {"Shift-JIS half-width katakana among kanji",
         {g, a, d, half_width, "f"},
         half_width + tokyo_sjis + "\n",
         half_width + tokyo_sjis + "\n",
         "sjgrep: f: read as Shift-JIS\n",
         0},
        {"Shift-JIS after a first block of ASCII",
         {g, a, "-c", tokyo_sjis, "f"},
         ascii_block + "\n" + tokyo_sjis + "\n",
         "1\n",
         "",
         0},
        {"what CP932 lacks is matched by . alone",
         {g, a, "-o", "f. .", "f"},
         "caf\xC3\xA9 \xF0\x9F\x98\x80 ok\n",
         "f\xC3\xA9 \xF0\x9F\x98\x80\n",
         "",
         0},
        {"a wave dash of UTF-8 is CP932's full-width tilde",
         {g, a, "-c", "a\x81\x60", "f"},
         "a\xE3\x80\x9C\n",
         "1\n",
         "",
         0},
        {"and by a negated class", {g, a, "-c", "caf[^e]", "f"}, "caf\xC3\xA9\n", "1\n", "", 0},
        {"but by no letter", {g, a, "-c", "cafe", "f"}, "caf\xC3\xA9\n", "0\n", "", 1},
        {"standard input",
         {g, a, d, "-n", tokyo_sjis},
         "x\n東京\n",
         "2:東京\n",
         "sjgrep: (standard input): read as UTF-8\n",
         0},
        {"one encoding for all: UTF-16 without a mark",
         {g, "--encoding=utf16", "-c", tokyo_sjis, "f"},
         tokyo_le + utf16le("\n"),
         "1\n",
         "",
         0},
        {"one encoding for all: EUC-JP",
         {g, "--encoding=eucjp", "-c", tokyo_sjis, "f"},
         "\xC5\xEC\xB5\xFE\n",
         "1\n",
         "",
         0},
        {"one encoding for all: UTF-8 misreads Shift-JIS",
         {g, "--encoding=utf8", "-c", tokyo_sjis, "f"},
         tokyo_sjis + "\n",
         "0\n",
         "",
         1},
        {"an unknown encoding",
         {"--encoding=latin1", "x", "f"},
         "x\n",
         "",
         "Error: option --encoding takes sjis, utf8, eucjp, utf16 or auto\r\r\n",
         2},
    };
    for (const edge_case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(arg == "f" ? arg : as_typed(arg));
        const bool named = c.args.back() == "f";
        const program_result r = named ? run_on(args, {{"f", c.text}}) : run_on(args, {}, c.text);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

// A file of a walk with a NUL byte is passed over in any encoding, but UTF-16, whose text is
// full of them, is not.
TEST(Encodings, BinaryFilesOfAWalk) {
    const program_result r =
        run_on({"--grep-style", "-j", "1", "--encoding=auto", "-r", "-l", tokyo_sjis, "t"},
               {{"t/bin.txt", std::string("東京\0x\n", 9)},
                {"t/le.txt", utf16le_mark + "\x71\x67\xAC\x4E" + utf16le("\n")}});
    EXPECT_EQ(r.out, walked("le.txt") + "\n");
    EXPECT_EQ(r.status, 0);
}

// Files large enough to be read from the system's mapping, with a line longer than a block:
// UTF-16 is read in blocks that may end within a code unit.
TEST(Encodings, LargeFilesAndLongLines) {
    std::string lines;
    for (int i = 0; i < 60000; ++i)
        lines += "line " + std::to_string(i % 10) + " 東京\n";
    lines += std::string(300000, 'a') + "東京 end\n";
    for (int i = 0; i < 60000; ++i)
        lines += "line\r\n";
    lines += "last 東京";
    std::string le;
    std::string cp932;
    ASSERT_TRUE(append_utf8_as_cp932(lines, cp932));
    append_cp932_as(text_encoding::utf16le, cp932, le);
    const std::pair<std::string, std::string> files[] = {{"utf8", lines},
                                                         {"utf16le", utf16le_mark + le}};
    for (const auto& [what, text] : files) {
        const std::map<std::string, std::string> file = {{"f", text}};
        program_result r = run_on({"--grep-style", "--encoding=auto", "-c", tokyo_sjis, "f"}, file);
        EXPECT_EQ(r.out, "60002\n") << what;
        r = run_on({"--grep-style", "--encoding=auto", "-c", "-v", tokyo_sjis, "f"}, file);
        EXPECT_EQ(r.out, "60000\n") << what;
        r = run_on({"--grep-style", "--encoding=auto", "-u", "-n", "end|last", "f"}, file);
        EXPECT_EQ(r.out, "60001:" + std::string(300000, 'a') + "東京 end\n120002:last 東京\r\n")
            << what;
    }
}

// The text of `count` kanji from the `first`, in line `number` (1 on) of the file.
std::string kanji(const encoded_file& file, int number, std::size_t first, std::size_t count) {
    return lines_of(file)[number - 1].substr(first * file.kanji, count * file.kanji);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

TEST(Encodings, AreasColourAndReplacementFallOnTheFilesBytes) {
    // 東京 and 大阪 in each file of the tree but Shift-JIS.
    const std::map<std::string, std::pair<std::string, std::string>> words = {
        {"eucjp.txt", {"\xC5\xEC\xB5\xFE", "\xC2\xE7\xBA\xE5"}},
        {"utf16be.txt", {"\x67\x71\x4E\xAC", "\x59\x27\x96\x2A"}},
        {"utf16le.txt", {"\x71\x67\xAC\x4E", "\x27\x59\x2A\x96"}},
        {"utf8.txt", {tokyo_utf8, "大阪"}},
    };
    for (const encoded_file& file : tree()) {
        const auto word = words.find(file.name);
        if (word == words.end()) continue;
        const std::map<std::string, std::string> files = {{"f", file.text}};
        const std::string g = "--grep-style", a = "--encoding=auto";
        program_result r = run_on({g, a, "-o", tokyo_sjis + ".", "f"}, files);
        const std::string lf =
            file.unit == 2 ? std::string(file.big_endian ? "\0\n" : "\n\0", 2) : "\n";
        EXPECT_EQ(r.out, kanji(file, 1, 7, 3) + "\n" + kanji(file, 5, 0, 3) + "\n" +
                             kanji(file, 8, 0, 3) + "\n" + kanji(file, 8, 4, 3) + "\n")
            << file.name;

        r = run_on({g, a, "--color=always", tokyo_sjis + "[\x93\x73\x98\x70]", "f"}, files);
        const std::string on = "\x1B[01;31m\x1B[K", off = "\x1B[m\x1B[K";
        EXPECT_EQ(r.out, on + kanji(file, 8, 0, 3) + off + kanji(file, 8, 3, 1) + on +
                             kanji(file, 8, 4, 3) + off + lf)
            << file.name;

        // The replacement in the file's encoding; every line is written, but the mark.
        r = run_on({"--encoding=auto", "-g", "-s", tokyo_sjis, "\x91\xE5\x8D\xE3", "f"}, files);
        EXPECT_EQ(r.out,
                  replaced(file.text.substr(file.mark), word->second.first, word->second.second))
            << file.name;
    }
}

// Under auto a file in any encoding selects what its Shift-JIS form selects without the
// option, in every output form; with -u both are written in UTF-8, so the bytes agree.
TEST(Encodings, EveryFormAgreesWithTheShiftJisSearch) {
    const std::vector<std::vector<std::string>> forms = {
        {"-n", "東京"},
        {"-c", "京"},
        {"-v", "-n", "東京"},
        {"-w", "-n", "tokyo"},
        {"-i", "-n", "tokyo"},
        {"-z", "-n", "カタカナ"},
        {"-x", "-n", "ABC abc 123"},
        {"-m", "東京."},
        {"-g", "-m", "東京"},
        {"-g", "-c", "-m", "京"},
        {"-s", "東京", "大阪"},
        {"-n", "-s", "東京", "大阪"},
        {"-n", "^$"},
        {"-n", "湾$"},
        {"-n", "^東京"},
        {"-n", "(東|大)[京阪]"},
        {"-n", "[^東]京"},
        {"-l", "ｸﾓﾘ"},
        {"-t", "。"},
        {"-n", "-a", "-e", "東京", "-e", "湾"},
        {"--grep-style", "-C", "1", "-n", "文"},
        {"--grep-style", "-o", "-n", "[ぁ-ん]+"},
        {"--grep-style", "-m", "2", "-n", "日"},
        {"--grep-style", "--color=always", "-n", "東京|ｸﾓﾘ"},
    };
    for (const encoded_file& file : tree()) {
        if (file.name == "sjis.txt") continue;
        for (const std::vector<std::string>& form : forms) {
            std::vector<std::string> typed = {"-u"};
            for (const std::string& arg : form)
                typed.push_back(as_typed(arg));
            typed.push_back("f");
            std::vector<std::string> converted = typed;
            converted.insert(converted.begin(), "--encoding=auto");
            const program_result expected = run_on(typed, {{"f", same_lines_sjis}});
            const program_result r = run_on(converted, {{"f", file.text}});
            const std::string what = file.name + " " + form.front() + " " + form.back();
            EXPECT_EQ(r.out, expected.out) << what;
            EXPECT_EQ(r.err, expected.err) << what;
            EXPECT_EQ(r.status, expected.status) << what;
        }
    }
}

// Under auto a pattern file is read as an input is: UTF-8 (with or without a mark) or EUC-JP
// without -u.
TEST(Encodings, PatternFilesInTheirOwnEncoding) {
    struct pattern_case {
        const char* what;
        std::string patterns;
        std::string out;
        std::string err;
        int status;
    };
    const pattern_case cases[] = {
        {"UTF-8 with a mark", utf8_mark + "東京\n大阪\n", "File f:\r\n3 lines match\r\n", "", 0},
        {"EUC-JP", "\xC2\xE7\xBA\xE5\n", "File f:\r\n1 lines match\r\n", "", 0},
        {"Shift-JIS", "\x91\xE5\x8D\xE3\n", "File f:\r\n1 lines match\r\n", "", 0},
        {"a character that CP932 lacks", "x\xF0\x9F\x98\x80\n", "",
         "Error: \"x\xF0\x9F\x98\x80\" is not UTF-8 text that code page 932 can hold\r\r\n", 2},
    };
    for (const pattern_case& c : cases) {
        const program_result r = run_on({"--encoding=auto", "-c", "-f", "p", "f"},
                                        {{"p", c.patterns}, {"f", same_lines_sjis}});
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

}  // namespace
}  // namespace sjgrep::test
