// Members of 4 GiB and more: `unlha` writes them with 64-bit sizes (0x42, level 2) while a
// member just under 4 GiB keeps the 32-bit fields alone; bsdtar and jlha, the readers that
// know 0x42, must give back every byte. The inputs are sparse files (zeros with a few blocks
// of data, so that the CRC and the position of every block count), and nothing is extracted
// to disk: each reader's output is compared as it streams.
//
// Opt-in: it reads and compresses 9 GB and each reader decodes them again (about two minutes),
// so it runs only with UNLHA_LARGE_TESTS=1 (`UNLHA_LARGE_TESTS=1 ctest -L large`).

#include "peers.h"

#include <chrono>
#include <cinttypes>
#include <functional>
#include <future>
#include <iostream>

using namespace interop;

namespace {

constexpr uint64_t kBig = 5000000000ull; // needs 0x42
constexpr uint64_t kMid = 3900000000ull; // still fits 32 bits
constexpr uint64_t k4GiB = 4294967296ull;

// A sparse file: zeros, with a 4 KiB block of seeded bytes at each offset.
struct Sparse {
    std::string name;
    uint64_t size;
    std::vector<uint64_t> blocks;
    static constexpr size_t kBlock = 4096;

    std::string blockAt(size_t i) const { return makeData(Kind::Random, kBlock, 1000 + i); }

    // Writes the file; false when the file system cannot hold it sparse.
    bool write(const fs::path &p) const {
        const int fd = open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        bool ok = ftruncate(fd, off_t(size)) == 0;
        for (size_t i = 0; ok && i < blocks.size(); ++i) {
            const std::string b = blockAt(i);
            ok = pwrite(fd, b.data(), b.size(), off_t(blocks[i])) == ssize_t(b.size());
        }
        struct stat st {};
        ok = ok && fstat(fd, &st) == 0 && uint64_t(st.st_blocks) * 512 < 64ull << 20;
        timespec ts[2] = {{1614834368, 0}, {1614834368, 0}};
        futimens(fd, ts);
        close(fd);
        return ok;
    }

    // Compares a stream with the file, chunk by chunk; `skip` bytes of the stream come first
    // (jlha's banner).
    ::testing::AssertionResult matches(int in, size_t skip) const {
        std::vector<char> got(1 << 20), want(1 << 20);
        uint64_t pos = 0;
        std::string prefix;
        while (true) {
            ssize_t n = read(in, got.data(), got.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size_t at = 0;
            while (prefix.size() < skip && at < size_t(n))
                prefix += got[at++];
            const size_t len = size_t(n) - at;
            if (pos + len > size)
                return ::testing::AssertionFailure() << name << ": more than " << size << " bytes";
            std::memset(want.data(), 0, len);
            for (size_t i = 0; i < blocks.size(); ++i) {
                const uint64_t from = std::max(pos, blocks[i]), to = std::min(pos + len, blocks[i] + kBlock);
                if (from < to) {
                    const std::string b = blockAt(i);
                    std::memcpy(want.data() + (from - pos), b.data() + (from - blocks[i]), size_t(to - from));
                }
            }
            if (std::memcmp(got.data() + at, want.data(), len) != 0)
                return ::testing::AssertionFailure()
                       << name << ": bytes differ in [" << pos << ", " << pos + len << ")";
            pos += len;
        }
        if (pos != size)
            return ::testing::AssertionFailure() << name << ": " << pos << " bytes, expected " << size;
        return ::testing::AssertionSuccess();
    }
};

// Runs a reader with its standard output into `check`, its messages into /dev/null.
::testing::AssertionResult streamed(const std::vector<std::string> &argv,
                                    const std::function<::testing::AssertionResult(int)> &check) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 2);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    auto result = check(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (result && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return ::testing::AssertionFailure() << argv[0] << " exited with status " << status;
    return result;
}

uint64_t le(const std::string &s, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | (unsigned char)s[at + size_t(i)];
    return v;
}

// One level-2 member header as stored: the 32-bit fields and the 0x42 sizes, if any.
struct RawHeader {
    uint64_t offset = 0, total = 0, packed32 = 0, original32 = 0;
    std::optional<std::pair<uint64_t, uint64_t>> wide;
    uint64_t packed() const { return wide ? wide->first : packed32; }
};

std::vector<RawHeader> rawHeaders(const fs::path &archive) {
    std::vector<RawHeader> out;
    const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t pos = 0;
    std::string h(65536, '\0');
    while (fd >= 0 && pread(fd, h.data(), 2, off_t(pos)) == 2 && (h[0] || h[1])) {
        RawHeader r;
        r.offset = pos;
        r.total = le(h, 0, 2);
        if (pread(fd, h.data(), r.total, off_t(pos)) != ssize_t(r.total) || h[20] != 2)
            break;
        r.packed32 = le(h, 7, 4);
        r.original32 = le(h, 11, 4);
        for (size_t cur = 26, next = le(h, 24, 2); next != 0 && cur + next <= r.total;
             cur += next, next = le(h, cur - 2, 2))
            if ((unsigned char)h[cur] == 0x42 && next == 19)
                r.wide = std::make_pair(le(h, cur + 1, 8), le(h, cur + 9, 8));
        out.push_back(r);
        pos += r.total + r.packed();
    }
    if (fd >= 0)
        close(fd);
    return out;
}

TEST(PeerLarge, MembersOf4GiBAndMoreComeBackFromBsdtarAndJlha) {
    if (!getenv("UNLHA_LARGE_TESTS"))
        GTEST_SKIP() << "9 GB of sparse input, about two minutes: run with UNLHA_LARGE_TESTS=1";
    for (const char *tool : {"bsdtar", "jlha", "lsar"})
        ASSERT_TRUE(onPath(tool)) << tool << " not installed (scripts/deps.sh test)";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::vector<Sparse> inputs = {
        {"big.bin", kBig, {0, k4GiB - Sparse::kBlock / 2, k4GiB + 12345, kBig - Sparse::kBlock}},
        {"mid.bin", kMid, {0, kMid / 2, kMid - Sparse::kBlock}}};
    std::vector<fs::path> targets;
    for (const Sparse &s : inputs) {
        targets.push_back(dir / s.name);
        if (!s.write(targets.back()))
            GTEST_SKIP() << "this file system cannot hold a sparse " << s.size << "-byte file";
    }
    targets.push_back(dir / "after.txt");
    writeFile(targets.back(), "the member after the large ones\n", 1614834368);

    const fs::path archive = dir / "large.lzh";
    const auto start = std::chrono::steady_clock::now();
    ProcResult r = run([&] {
        std::vector<std::string> argv = {unlhaPath(), "a", "-o5", archive.string()};
        for (const auto &t : targets)
            argv.push_back(t.string());
        return argv;
    }());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.code, 0) << r.output;
    std::cout << "unlha a -o5: " << kBig + kMid << " bytes in " << seconds << " s, archive "
              << fs::file_size(archive) << " bytes\n";

    // 0x42 for the 5 GB member only, the 32-bit fields beside it saturated.
    const auto headers = rawHeaders(archive);
    ASSERT_EQ(headers.size(), 3u);
    ASSERT_TRUE(headers[0].wide.has_value());
    EXPECT_EQ(headers[0].wide->second, kBig);
    EXPECT_EQ(headers[0].original32, 0xFFFFFFFFu);
    EXPECT_EQ(headers[0].packed32, std::min<uint64_t>(headers[0].wide->first, 0xFFFFFFFFu));
    EXPECT_FALSE(headers[1].wide.has_value()) << "a 3.9 GB member needs no 64-bit sizes";
    EXPECT_EQ(headers[1].original32, kMid);
    EXPECT_FALSE(headers[2].wide.has_value());

    ProcResult listed = run({"bsdtar", "-tvf", archive.string()});
    EXPECT_NE(listed.output.find(std::to_string(kBig) + " "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(std::to_string(kMid) + " "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("after.txt"), std::string::npos) << listed.output;

    // Both readers at once, each member streamed and compared.
    const auto reader = [&](bool jlha) {
        ::testing::AssertionResult all = ::testing::AssertionSuccess();
        for (const Sparse &s : inputs) {
            const auto t0 = std::chrono::steady_clock::now();
            // jlha p prints "::::::::\n<name>\n::::::::\n" before the data
            auto got = jlha ? streamed({"jlha", "p", archive.string(), s.name},
                                       [&](int fd) { return s.matches(fd, 19 + s.name.size()); })
                            : streamed({"bsdtar", "-xOf", archive.string(), s.name},
                                       [&](int fd) { return s.matches(fd, 0); });
            std::cout << (jlha ? "jlha p " : "bsdtar -xO ") << s.name << ": "
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
                      << " s\n";
            if (!got)
                all = ::testing::AssertionFailure() << (jlha ? "jlha: " : "bsdtar: ") << got.message();
        }
        return all;
    };
    auto viaJlha = std::async(std::launch::async, reader, true);
    EXPECT_TRUE(reader(false));
    EXPECT_TRUE(viaJlha.get());
    // jlha t checks each member's CRC ("<name>\t- Tested"); it exits 0 either way.
    ProcResult tested = run({"jlha", "t", archive.string()});
    size_t passed = 0;
    for (size_t at = tested.output.find("- Tested"); at != std::string::npos;
         at = tested.output.find("- Tested", at + 1))
        ++passed;
    EXPECT_EQ(passed, 3u) << tested.output;

    // unar knows 0x42 and refuses it, whole archive and all (said so in the README).
    ProcResult unar = run({"lsar", archive.string()});
    EXPECT_NE(unar.output.find("not fully supported"), std::string::npos) << unar.output;
}

} // namespace
