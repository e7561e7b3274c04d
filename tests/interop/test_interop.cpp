// Archives written by `unlha` must pass `lhasa t` and extract byte-identical, with the right
// names and times, in lhasa, 7-Zip, bsdtar and unar.

#include "peers.h"

using namespace interop;

namespace {

constexpr int64_t kTime = 1614834368; // 2021-03-04 05:06:08 UTC, an even second (DOS times)

enum class Update {
    None,      // one `a` call with every input
    Append,    // `a` the first input, then `a` the second into the same archive
    UAdds,     // the same with `u`: a missing member is added
    UNewer,    // `u` with a newer copy of the first input replaces that member
    UOlder,    // `u` with an older copy skips it (result 1), the archive stays as it was
    AReplaces, // `a` replaces a member of the same name whatever its time
    JlhaFirst, // jlha writes the archive with the first input, `a` appends the second
};

struct Input {
    std::string name;
    std::string data;
};

struct Case {
    std::string label;
    std::vector<std::string> switches;
    std::vector<Input> inputs;
    Update update = Update::None;
    std::string method; // expected method of the first member, empty: not checked
    int64_t mtime = kTime;
};

std::string repeat(size_t n, char c) {
    return std::string(n, c);
}

std::vector<Case> cases() {
    const std::string text = makeData(Kind::Text, 30000, 1);
    // more than 65,535 symbols: several blocks per member
    const std::string mixedMb = makeData(Kind::Mixed, 1 << 20, 2);
    const std::string noise = makeData(Kind::Random, 50000, 3);
    const std::string jp = "日本語ファイル名_表ソ.txt"; // 表 = 95 5C, ソ = 83 5C in Shift-JIS
    const std::string outside = "emoji_😀_한국어.txt";
    std::vector<Case> c = {
        {"empty", {}, {{"empty.txt", ""}}, Update::None, "-lh0-"},
        {"one_byte", {}, {{"one.bin", "x"}}, Update::None, "-lh0-"},
        {"repeated_byte", {}, {{"aaaa.txt", repeat(100000, 'a')}}, Update::None, "-lh5-"},
        {"random_stored", {}, {{"noise.bin", noise}}, Update::None, "-lh0-"},
        {"text_lh5", {"-o5"}, {{"text.txt", text}}, Update::None, "-lh5-"},
        {"text_lh6", {"-o6"}, {{"text.txt", text}}, Update::None, "-lh6-"},
        {"text_lh7", {"-o7"}, {{"text.txt", text}}, Update::None, "-lh7-"},
        {"text_stored", {"-z"}, {{"text.txt", text}}, Update::None, "-lh0-"},
        {"blocks_lh5", {}, {{"mixed.txt", mixedMb}}, Update::None, "-lh5-"},
        {"blocks_lh7", {"-o7"}, {{"mixed.txt", mixedMb}}, Update::None, "-lh7-"},
        // 6 MB: the 64 KiB window slides far, dozens of blocks
        {"large_lh7", {"-o7"}, {{"large.bin", makeData(Kind::Mixed, 6 << 20, 4)}}, Update::None, "-lh7-"},
        {"level0", {"-h0"}, {{"text.txt", text}, {"aaaa.txt", repeat(100000, 'a')}}, Update::None, "-lh5-"},
        {"level1_lh6", {"-h1", "-o6"}, {{"text.txt", text}, {"empty.txt", ""}}, Update::None, "-lh6-"},
        {"level2_lh7", {"-h2", "-o7"}, {{"mixed.txt", mixedMb}, {"one.bin", "x"}}, Update::None, "-lh7-"},
        {"japanese_name", {}, {{jp, text}}, Update::None, "-lh5-"},
        {"japanese_name_level1", {"-h1"}, {{jp, text}}, Update::None, "-lh5-"},
        {"japanese_name_level0", {"-h0"}, {{jp, text}}, Update::None, "-lh5-"},
        // all capitals: lhasa lower-cases such names byte by byte (Shift-JIS trail bytes too)
        // unless the OS ID says a system that keeps case
        {"capital_names", {}, {{"アイウ.TXT", text}, {"README.TXT", "x"}}, Update::None, ""},
        {"capital_names_level1", {"-h1"}, {{"アイウ.TXT", text}, {"README.TXT", "x"}}, Update::None, ""},
        {"name_outside_sjis", {}, {{outside, text}}, Update::None, "-lh5-"},
        // two names that differ only outside Shift-JIS must stay two members
        {"names_outside_sjis_distinct", {"-o7"}, {{"😀.txt", text}, {"😁.txt", noise}}, Update::None, ""},
        {"append_second", {}, {{"text.txt", text}, {"mixed.txt", mixedMb}}, Update::Append, "-lh5-"},
        {"append_second_level1", {"-h1", "-o7"}, {{"text.txt", text}, {jp, noise}}, Update::Append, "-lh7-"},
        // an archive another writer made: its member stays as it was, ours follows at our level
        {"append_to_jlha_archive",
         {"-o7"},
         {{"jlha.txt", text}, {"ours.txt", mixedMb}},
         Update::JlhaFirst,
         ""},
        {"u_adds_missing",
         {"-o6"},
         {{"text.txt", text}, {"aaaa.txt", repeat(100000, 'a')}},
         Update::UAdds,
         "-lh6-"},
        {"u_replaces_newer", {}, {{"text.txt", text}, {"mixed.txt", mixedMb}}, Update::UNewer, "-lh5-"},
        {"u_replaces_newer_level0",
         {"-h0", "-o7"},
         {{"text.txt", text}, {jp, noise}},
         Update::UNewer,
         "-lh7-"},
        {"u_skips_older", {}, {{"text.txt", text}, {"mixed.txt", mixedMb}}, Update::UOlder, "-lh5-"},
        {"a_replaces", {"-o7"}, {{"text.txt", text}, {"one.bin", "x"}}, Update::AReplaces, "-lh7-"},
        // unar read past the end: the last token a match whose 1-bit P code ended 6 bits
        // before the end while the P table's longest code had 8 bits (found by the sweep)
        {"unar_last_p_code_a",
         {"-o7"},
         {{"runs.bin", makeData(Kind::Runs, 150280, 37)}},
         Update::None,
         "-lh7-"},
        // levels 0 and 1 keep DOS times (2 s steps, cut down); level 2 keeps the second
        {"odd_second_level2", {}, {{"text.txt", text}}, Update::None, "-lh5-", kTime + 1},
        {"odd_second_level1", {"-h1"}, {{"text.txt", text}}, Update::None, "-lh5-", kTime + 1},
        {"odd_second_level0", {"-h0"}, {{"text.txt", text}}, Update::None, "-lh5-", kTime + 1},
        {"after_2038_level2", {}, {{"text.txt", text}}, Update::None, "-lh5-", 2208988801}, // 2040-01-01
        {"unar_last_p_code_b",
         {"-o7"},
         {{"runs.bin", makeData(Kind::Runs, 188012, 18)}},
         Update::None,
         "-lh7-"},
        // a table tweak tried for the end of the stream gave a used C symbol the length 0 of
        // an unused one: the member did not decode (found by the sweep)
        {"tail_tweak_keeps_codes",
         {"-o6"},
         {{"runs.bin", makeData(Kind::Runs, 121085, 1764362726391594022ull)}},
         Update::None,
         "-lh6-"},
    };
    return c;
}

int levelOf(const std::vector<std::string> &switches) {
    for (const auto &s : switches)
        if (s.size() == 3 && s[0] == '-' && s[1] == 'h')
            return s[2] - '0';
    return 2;
}

ProcResult unlha(const std::string &command, const std::vector<std::string> &switches,
                 const fs::path &archive, const std::vector<fs::path> &targets) {
    std::vector<std::string> argv = {unlhaPath(), command};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.push_back(archive.string());
    for (const auto &t : targets)
        argv.push_back(t.string());
    return run(argv);
}

// The method column of `lhasa v` for the line that names `name` (ASCII names only).
std::string methodOf(const fs::path &archive, const std::string &name) {
    ProcResult r = run({"lhasa", "v", archive.string()});
    std::stringstream ss(r.output);
    for (std::string line; std::getline(ss, line);) {
        if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
            line[line.size() - name.size() - 1] == ' ') {
            size_t p = line.find("-lh");
            return p == std::string::npos ? "?" : line.substr(p, 5);
        }
    }
    return "not listed";
}

void checkWithAllReaders(const fs::path &archive, const std::vector<Member> &members, int level,
                         const TempDir &dir) {
    EXPECT_TRUE(lhasaTests(archive, members.size()));
    EXPECT_TRUE(listedCleanly(archive, members.size(), level));
    for (Reader r : kReaders)
        EXPECT_TRUE(readerGivesBack(r, archive, members, level, dir.path()));
}

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.label;
}

class PeerCases : public ::testing::TestWithParam<Case> {};

TEST_P(PeerCases, ReadersGiveBackEveryMember) {
    ASSERT_TRUE(peersInstalled());
    const Case &c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::create_directories(dir / "in");
    const fs::path archive = dir / "out.lzh";
    const int level = levelOf(c.switches);

    std::vector<fs::path> paths;
    std::vector<Member> members;
    const int64_t stored = level < 2 ? c.mtime & ~int64_t(1) : c.mtime;
    for (const Input &in : c.inputs) {
        paths.push_back(dir.path() / "in" / fs::u8path(in.name));
        writeFile(paths.back(), in.data, c.mtime);
        members.push_back({in.name, in.data, stored});
    }

    switch (c.update) {
    case Update::None: {
        ProcResult r = unlha("a", c.switches, archive, paths);
        ASSERT_EQ(r.code, 0) << r.output;
        break;
    }
    case Update::Append:
    case Update::UAdds:
    case Update::JlhaFirst: {
        const std::string cmd = c.update == Update::UAdds ? "u" : "a";
        ProcResult r;
        if (c.update == Update::JlhaFirst) {
            ASSERT_TRUE(onPath("jlha")) << "jlha not installed (scripts/deps.sh test installs jlha-utils)";
            // bare name from inside the folder: jlha stores the path as given
            r = run({"jlha", "a2", archive.string(), paths[0].filename().string()}, (dir / "in").string());
        } else {
            r = unlha(cmd, c.switches, archive, {paths[0]});
        }
        ASSERT_EQ(r.code, 0) << r.output;
        const std::string before = readFile(archive);
        r = unlha(cmd, c.switches, archive, {paths[1]});
        ASSERT_EQ(r.code, 0) << r.output;
        // the first member is kept byte for byte: only its end mark is overwritten
        const std::string after = readFile(archive);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(after.compare(0, before.size() - 1, before, 0, before.size() - 1), 0)
            << "the existing member was rewritten";
        break;
    }
    case Update::UNewer:
    case Update::UOlder:
    case Update::AReplaces: {
        ProcResult r = unlha("a", c.switches, archive, paths);
        ASSERT_EQ(r.code, 0) << r.output;
        const std::string before = readFile(archive);
        const int64_t t = c.update == Update::UOlder ? kTime - 3600 : kTime + 3600;
        const std::string changed = makeData(Kind::Mixed, 20000, 99);
        writeFile(paths[0], changed, t);
        r = unlha(c.update == Update::AReplaces ? "a" : "u", c.switches, archive, {paths[0]});
        if (c.update == Update::UOlder) {
            EXPECT_EQ(r.code, 1) << "an older target must be skipped and counted\n" << r.output;
            EXPECT_TRUE(readFile(archive) == before) << "a skipped update changed the archive";
        } else {
            ASSERT_EQ(r.code, 0) << r.output;
            members[0] = {c.inputs[0].name, changed, t};
        }
        break;
    }
    }

    if (!c.method.empty() && isAscii(c.inputs[0].name)) {
        EXPECT_EQ(methodOf(archive, c.inputs[0].name), c.method);
    }
    checkWithAllReaders(archive, members, level, dir);
}

INSTANTIATE_TEST_SUITE_P(Table, PeerCases, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.label; });

// Hundreds of seeded inputs of many lengths and shapes per method and header level. unar
// rejects streams whose last code ends close to the end of the data, so a few files prove
// nothing there; every member must come back from unar, 7-Zip, bsdtar and lhasa.
struct Sweep {
    std::string method; // switch
    int level;
    uint64_t seed;
    int files;
    bool repetitive = false; // only records (4-64 KB) and long runs (64-200 KB): few, long matches
};

void PrintTo(const Sweep &s, std::ostream *os) {
    *os << s.method << " -h" << s.level << ", " << s.files << (s.repetitive ? " repetitive" : "")
        << " files, seed " << s.seed;
}

class PeerSweep : public ::testing::TestWithParam<Sweep> {};

// Lengths from 1 byte to 200 KB, spread evenly over four ranges (short streams end in their
// first block, long ones after several).
size_t sweepLength(Rng &rng, int i) {
    static const size_t bounds[][2] = {{1, 64}, {65, 4096}, {4097, 65536}, {65537, 204800}};
    const auto &b = bounds[i % 4];
    return b[0] + rng.below(b[1] - b[0] + 1);
}

TEST_P(PeerSweep, EveryMemberComesBack) {
    ASSERT_TRUE(peersInstalled());
    const Sweep &s = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::create_directories(dir / "in");
    // INTEROP_SWEEP_SCALE=n runs n times the files, INTEROP_SWEEP_SEED=k other inputs (soak runs)
    const char *scale = getenv("INTEROP_SWEEP_SCALE");
    const char *reseed = getenv("INTEROP_SWEEP_SEED");
    const int files = s.files * std::max(1, scale ? atoi(scale) : 1);
    Rng rng(s.seed + (reseed ? strtoull(reseed, nullptr, 10) * 1000003 : 0));
    std::vector<fs::path> paths;
    std::vector<Member> members;
    for (int i = 0; i < files; ++i) {
        Kind kind = kKinds[size_t(i / 4) % std::size(kKinds)];
        size_t len = sweepLength(rng, i);
        if (s.repetitive) {
            kind = i % 2 ? Kind::Runs : Kind::Records; // runs get the longer lengths
            len = sweepLength(rng, 2 + i % 2);
        }
        std::string name =
            "s" + std::to_string(i) + "_" + kindName(kind) + "_" + std::to_string(len) + ".bin";
        std::string data = makeData(kind, len, rng.next());
        int64_t t = kTime + 2 * int64_t(i);
        paths.push_back(dir.path() / "in" / name);
        writeFile(paths.back(), data, t);
        members.push_back({name, std::move(data), t});
    }
    const fs::path archive = dir / "sweep.lzh";
    ProcResult r = unlha("a", {s.method, "-h" + std::to_string(s.level)}, archive, paths);
    ASSERT_EQ(r.code, 0) << r.output;
    checkWithAllReaders(archive, members, s.level, dir);
}

INSTANTIATE_TEST_SUITE_P(Methods, PeerSweep,
                         ::testing::Values(Sweep{"-o5", 2, 501, 150}, Sweep{"-o5", 1, 502, 150},
                                           Sweep{"-o5", 0, 503, 150}, Sweep{"-o6", 2, 601, 150},
                                           Sweep{"-o6", 1, 602, 150}, Sweep{"-o6", 0, 603, 150},
                                           Sweep{"-o7", 2, 701, 150}, Sweep{"-o7", 1, 702, 150},
                                           Sweep{"-o7", 0, 703, 150}, Sweep{"-z", 2, 1, 40},
                                           Sweep{"-o5", 2, 511, 80, true}, Sweep{"-o6", 2, 611, 80, true},
                                           Sweep{"-o7", 2, 711, 80, true}),
                         [](const auto &info) {
                             return info.param.method.substr(1) + "_h" + std::to_string(info.param.level) +
                                    (info.param.repetitive ? "_repetitive" : "");
                         });

} // namespace

namespace {

// What a reader shows for a name: the name itself, its Shift-JIS bytes as they are, or a
// given text (measured).
struct Shown {
    enum How { Exact, SjisBytes, As } how = Exact;
    std::string as;
};
const Shown kExact{};
const Shown kSjis{Shown::SjisBytes, {}};
Shown shownAs(std::string s) {
    return {Shown::As, std::move(s)};
}

struct NameRow {
    std::string name;
    Shown lhasa, sevenZip, bsdtar, unar; // bsdtar alike with and without hdrcharset=CP932
};

// The names table of src/unlha32/README.md, one archive per level with every row. Outside
// Shift-JIS a name is stored as UTF-8 (0x01) beside UTF-16 (0x44); "cafﾃｩ.txt" is Shift-JIS
// with the very bytes of "café.txt" in UTF-8, so the accented name, added after it, steps to
// the field "café~1.txt" and no reader merges the two. unar guesses one encoding for all the
// names of an archive: here, with UTF-8 in most of them, it takes UTF-8 and escapes the one
// Shift-JIS name that is not also valid UTF-8 (with other names its guess differs).
std::vector<NameRow> nameRows() {
    return {
        {"한국어.txt", kExact, kExact, kExact, kExact},
        {"日本語と한국어.txt", kExact, kExact, kExact, kExact},
        {"emoji_😀.txt", kExact, kExact, kExact, kExact},
        {"Café Crème.txt", kExact, kExact, kExact, kExact},
        {"中文简体.txt", kExact, kExact, kExact, kExact},
        {"表ソ_한.txt", kExact, kExact, kExact, kExact}, // UTF-8 has no 0x5C trail bytes to split at
        {"日本語.txt", kSjis, kSjis, kExact, shownAs("%93%fa%96{%8c%ea.txt")}, // unar took UTF-8
        {"cafﾃｩ.txt", kSjis, kSjis, kExact, shownAs("café.txt")},
        {"café.txt", shownAs("café~1.txt"), shownAs("café~1.txt"), kExact, shownAs("café~1.txt")},
    };
}

class PeerNames : public ::testing::TestWithParam<int> {};

TEST_P(PeerNames, EveryReaderShowsTheTableName) {
    ASSERT_TRUE(peersInstalled());
    const int level = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::create_directories(dir / "in");
    const std::vector<NameRow> rows = nameRows();
    std::vector<fs::path> paths;
    for (size_t i = 0; i < rows.size(); ++i) {
        paths.push_back(dir.path() / "in" / fs::u8path(rows[i].name));
        writeFile(paths.back(), "member " + std::to_string(i) + "\n", kTime);
    }
    const fs::path archive = dir / "names.lzh";
    ProcResult r = unlha("a", {"-h" + std::to_string(level)}, archive, paths);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(lhasaTests(archive, rows.size()));
    EXPECT_TRUE(listedCleanly(archive, rows.size(), level));

    struct Pass {
        Reader reader;
        bool cp932;
        Shown NameRow::*column;
        const char *label;
    };
    const Pass passes[] = {{Reader::Lhasa, false, &NameRow::lhasa, "lhasa"},
                           {Reader::SevenZip, false, &NameRow::sevenZip, "7z"},
                           {Reader::Bsdtar, false, &NameRow::bsdtar, "bsdtar"},
                           {Reader::Bsdtar, true, &NameRow::bsdtar, "bsdtar hdrcharset=CP932"},
                           {Reader::Unar, false, &NameRow::unar, "unar"}};
    int n = 0;
    for (const Pass &pass : passes) {
        const fs::path dest = dir / ("x" + std::to_string(n++));
        ProcResult pr = extractWith(pass.reader, archive, dest, pass.cp932);
        EXPECT_EQ(pr.code, 0) << pass.label << ": " << pr.output;
        auto files = collect(dest);
        for (size_t i = 0; i < rows.size(); ++i) {
            const Shown &shown = rows[i].*pass.column;
            const std::string expected = shown.how == Shown::Exact       ? rows[i].name
                                         : shown.how == Shown::SjisBytes ? toCp932(rows[i].name).value_or("?")
                                                                         : shown.as;
            auto it = files.find(expected);
            if (it == files.end()) {
                ADD_FAILURE() << pass.label << " at level " << level << ": " << rows[i].name
                              << " not shown as " << expected;
                continue;
            }
            EXPECT_EQ(it->second.data, "member " + std::to_string(i) + "\n")
                << pass.label << ": " << expected;
            files.erase(it);
        }
        for (const auto &f : files)
            ADD_FAILURE() << pass.label << " at level " << level << ": unexpected file " << f.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PeerNames, ::testing::Values(1, 2),
                         [](const auto &info) { return "level" + std::to_string(info.param); });

// Level 0 has no extended header for the exact name: names outside Shift-JIS are refused
// (0x800E), Shift-JIS names are written as they always were.
TEST(PeerNamesLevel0, OutsideNamesAreRefusedShiftJisNamesKept) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path korean = dir / "한국어.txt", japanese = dir / "日本語.txt";
    writeFile(korean, "k", kTime);
    writeFile(japanese, "j", kTime);
    ProcResult r = unlha("a", {"-h0"}, dir / "l0.lzh", {korean});
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find("32782"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "l0.lzh"));
    r = unlha("a", {"-h0"}, dir / "l0.lzh", {japanese});
    ASSERT_EQ(r.code, 0) << r.output;
    const std::string bytes = readFile(dir / "l0.lzh");
    EXPECT_NE(bytes.find(*toCp932("日本語.txt")), std::string::npos);
}

} // namespace
