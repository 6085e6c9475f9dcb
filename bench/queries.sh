# The benchmark queries, sourced by run.sh. Each line is written as a user would type the
# sjgrep command, in UTF-8 (run.sh converts every argument to Shift-JIS), followed by
# settings before the "--":
#   base=NAME    compare with sjgrep's own run of query NAME (the same word searched plainly)
#   limit=X      the most time this query may take, as a multiple of its base
#   bytes=RE     the byte-level pattern for the raw-byte peers, with \xHH escapes, where the
#                automatic one (every byte of a double-byte character escaped) will not do
#   limits=P:X,... this query's own peer limits in place of the common ones: for each peer P,
#                the most time sjgrep may take as a multiple of P's
#   catlimit=X   the most time this query may take, as a multiple of `cat` of the file to
#                /dev/null (for searches that should cost little more than reading the file)
#   check=KIND   how the outputs are compared: lines (selected lines, byte for byte), count
#                (the number of -c), tags (line-number tags, byte for byte), tagcount (number
#                of tagged lines), area (the matched areas), subst (the replaced text, against
#                a replacement over the CP932-decoded text), none (no peer shares the
#                semantics); by default it follows from the options
# The peers take the same search with their own options: -c, -v, -i, -w and -n as they are,
# -t as a tagged listing with the file name, -m -g as printing only the matches (-o).
# Queries that no peer can express (-z, -s) run for sjgrep only and are judged against base.

bench_queries() {
    q rare_ascii "rare ASCII literal" catlimit=1.3 -- Kerberos
    q common_ascii "common ASCII literal" -- the
    q rare_kanji "rare kanji word" catlimit=1.3 -- 紫陽花
    q common_kanji "common kanji word" -- 表示
    q katakana "katakana word" -- ディレクトリ
    q alt3 "alternation of three words" -- 'エラー|警告|失敗'
    q terms3 "three -e terms" -- -e エラー -e 警告 -e 失敗
    q year "digits and a kanji" -- '[0-9]+年'
    q class_only "class only, no literal" 'bytes=(\x83[\x40-\x96])+' -- '[ァ-ヶ]+'
    q class_cho "class and a katakana" 'bytes=(\x83[\x40-\x96])+\x81\x5b' -- '[ァ-ヶ]+ー'
    q word_error "ASCII word" -- error
    q icase "-i of an ASCII word" base=word_error limit=1.5 -- -i error
    q count "-c of a common literal" -- -c the
    q invert_count "-v -c of a common literal" -- -v -c the
    q tag_t "-t of a common literal" -- -t the
    q tag_n "-n of a common literal" -- -n the
    q area_global "-m -g of a common word" base=common_ascii limit=1.5 -- -m -g the
    q subst "-s of a common word" base=common_kanji limit=1.5 -- -s 表示 表記
    q hira_plain "hiragana word" -- ください
    q fuzzy_hira "-z of a hiragana word" base=hira_plain limit=2 -- -z ください
    q wide_plain "full-width ASCII word" -- ＵＮＩＸ
    q fuzzy_wide "-z of a full-width ASCII word" base=wide_plain limit=2 -- -z ＵＮＩＸ
    q word_w "-w of an ASCII word" -- -w file
    # A gap of any length between parts: the search walks the rest of the line after the first
    # part, and on lines of hundreds of kilobytes (the long-line mode) it must stay linear.
    q the_of "two ASCII words, any gap" "$GAP_LIMITS" -- 'the.*of'
    q no_wo "two hiragana, any gap" "$GAP_LIMITS" -- 'の.*を'
    q e_e "one letter twice, any gap" "$GAP_LIMITS" -- 'e.*e'
    q a_b_c "three letters, gaps of one or more" "$GAP_LIMITS" -- 'a.+b.+c'
    q error_fail "ASCII word, any gap, kanji word" "$GAP_LIMITS" -- 'ERROR.*失敗'
}

# The gap queries are held to GNU grep and the raw-byte ripgrep only.
GAP_LIMITS=limits=grep_cp932:1.0,rg_raw:1.5

# Expressions that a backtracking matcher can take exponential or quadratic time over, run by
# the pathological mode on single lines of "a" of growing length. With -c, so that the output
# check compares counts.
bench_pathological_queries() {
    q alt_star "alternation under a star" -- -c '(a|aa)*b'
    q star_star "star of a star" -- -c '(a*)*b'
}

# The queries that the linearity and memory modes run.
bench_scaling_queries=(rare_ascii common_kanji count class_only tag_n)

# The queries that the long-line and long-line memory modes run.
bench_longline_queries=(the_of no_wo e_e a_b_c error_fail)
