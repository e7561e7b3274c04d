// The check after writing: a bit flipped on its way to the file (the test build's fault
// injection) makes the command fail with UNLHA_ERROR_VERIFY and leaves the archive exactly as
// it was, on every path that writes: a new archive, an append, a rewrite; stored or
// compressed.

#include "public/unlha32.h"
#include "unlha32/support/archive_fixture.h"

#include <cstdlib>

using namespace archive_test;

namespace {

class FlipBit {
public:
    explicit FlipBit(uint64_t bit) { setenv("UNLHA_TEST_FLIP_BIT", std::to_string(bit).c_str(), 1); }
    ~FlipBit() { unsetenv("UNLHA_TEST_FLIP_BIT"); }
};

class VerifyTest : public ArchiveTest {};

TEST_F(VerifyTest, AFlippedBitIsCaughtAndNothingChanges) {
    const std::string textFile = file("prose.txt", text(3000, 2));
    const std::string noiseFile = file("noise.bin", randomBytes(5000, 3)); // stored: noise does not shrink
    const std::string newer = file("newer.txt", text(500, 4));
    struct Case {
        const char *name;
        std::string command; // %A: the archive
        bool existing;       // the archive exists before (then it must stay byte-identical)
        uint64_t bit;
    };
    const std::vector<Case> cases = {
        {"new archive, -lh5-", "a %A " + q(textFile), false, 1000},
        {"new archive, -lh7-, first bit", "a -o7 %A " + q(textFile), false, 0},
        {"new archive, stored member", "a %A " + q(noiseFile), false, 4000 * 8 + 3},
        {"new archive, level 0", "a -h0 %A " + q(textFile), false, 777},
        {"append", "a %A " + q(newer), true, 200},
        {"append, stored", "a -z %A " + q(newer), true, 9},
        {"rewrite (a member replaced)", "a %A " + q(textFile), true, 123},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = path("out.lzh");
        unlink(archive.c_str());
        if (c.existing) {
            ASSERT_EQ(run("a " + q(archive) + " " + q(textFile)).code, 0);
        }
        const std::string before = c.existing ? readFile(archive) : std::string();
        std::string command = c.command;
        command.replace(command.find("%A"), 2, q(archive));
        {
            FlipBit flip(c.bit);
            const auto r = run(command);
            EXPECT_EQ(r.code, UNLHA_ERROR_VERIFY) << r.report;
            EXPECT_NE(r.report.find("does not read back"), std::string::npos) << r.report;
        }
        if (c.existing) {
            EXPECT_EQ(readFile(archive), before);
        } else {
            EXPECT_FALSE(exists(archive));
        }
        EXPECT_TRUE(leftovers(dir).empty());
        // The same command without the fault succeeds.
        EXPECT_EQ(run(command).code, 0);
    }
}

} // namespace
