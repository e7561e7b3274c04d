// Times the drive layer on a large folder: listing names and kinds (what the list controls
// need), listing with sizes and times, and lookups that fall back to case-insensitive and
// wildcard matching. Best of several rounds, warm cache.

#include "drives/drives.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 20000;
constexpr int kRounds = 15;

double bestMs(const std::function<void()> &run) {
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
    }
    return best;
}

} // namespace

int main() {
    char tmpl[] = "/tmp/tresvan-bench-drives-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = tmpl;
    // Mostly files, one in ten a folder, a few links: a large download or photo folder.
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(i * 7919 % 100000);
        if (i % 10 == 0)
            fs::create_directory(root / ("Folder " + n));
        else if (i % 997 == 0)
            fs::create_symlink("Folder 0", root / ("link" + n));
        else
            std::ofstream(root / ("Photo_" + n + ".JPG")) << 'x';
    }
    const std::string host = root.string();
    size_t count = 0;

    std::printf("Drive layer, folder of %d entries (best of %d)\n", kEntries, kRounds);
    std::printf("  %-44s %8.2f ms\n", "listFolderKinds (names and kinds, sorted)",
                bestMs([&] { count = drives::listFolderKinds(host)->size(); }));
    std::printf("  %-44s %8.2f ms\n", "listFolder (with sizes and times)",
                bestMs([&] { count = drives::listFolder(host)->size(); }));
    std::printf("  %-44s %8.2f ms\n", "findInFolder, exact name",
                bestMs([&] { count += drives::findInFolder(host, "Photo_7919.JPG").has_value(); }));
    std::printf("  %-44s %8.2f ms\n", "findInFolder, other letter case",
                bestMs([&] { count += drives::findInFolder(host, "photo_7919.jpg").has_value(); }));
    std::printf("  %-44s %8.2f ms\n", "findInFolder, wildcard matching nothing",
                bestMs([&] { count += drives::findInFolder(host, "*.PNG").has_value(); }));
    std::printf("  (%zu)\n", count % 10); // keeps the work from being optimised away

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
