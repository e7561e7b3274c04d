// Archiver benchmark: our -lh5-/-lh6-/-lh7- against gzip -6, gzip -9 and jlha on the corpus,
// one archive per file class; peak memory on the largest file; determinism; and the cost of
// one-target `u` calls into a growing archive.
//
// bench_lzh_run --corpus DIR --unlha PATH --work DIR [--repeat N] [--updates N]
// Runs pinned to two CPUs (children inherit the mask), one process at a time.

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    int code = -1;
    double seconds = 0;
    double cpuSeconds = 0; // user + system time of the child
    long maxRssKiB = 0;
    double writtenKiB = 0; // what the child wrote to files (block output operations, 512 bytes)
};

// Runs argv with stdout going to `out` (or /dev/null) and stderr to /dev/null; wall time and
// the child's peak resident size come from wait4.
Run spawn(const std::vector<std::string> &argv, const std::string &out = {}, const std::string &cwd = {}) {
    Run r;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        int o = out.empty() ? open("/dev/null", O_WRONLY) : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDWR);
        if (o < 0 || n < 0)
            _exit(126);
        dup2(n, 0);
        dup2(o, 1);
        dup2(n, 2);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.maxRssKiB = ru.ru_maxrss;
    r.writtenKiB = double(ru.ru_oublock) / 2;
    r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

bool onPath(const std::string &tool) {
    const char *path = getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

struct FileClass {
    std::string name;
    std::vector<std::string> files; // absolute paths, C-sorted, one per member name
    std::string stage;              // a flat folder holding `names`, linked to `files`
    std::vector<std::string> names; // file names only, as the members store them
    uint64_t bytes = 0;
    size_t dropped = 0; // files whose name an earlier file of the class already had
};

// An LZH member keeps the file name only, and `a` replaces a member whose name matches
// without regard to case: keep the first of such files, as the archive would.
std::vector<FileClass> loadClasses(const fs::path &corpus) {
    std::vector<FileClass> classes;
    std::vector<fs::path> dirs;
    for (const auto &e : fs::directory_iterator(corpus))
        if (e.is_directory())
            dirs.push_back(e.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto &d : dirs) {
        FileClass c;
        c.name = d.filename().string();
        std::vector<std::string> all;
        for (const auto &e : fs::recursive_directory_iterator(d))
            if (e.is_regular_file() && !e.is_symlink())
                all.push_back(e.path().string());
        std::sort(all.begin(), all.end());
        std::set<std::string> seen;
        for (const auto &f : all) {
            if (!seen.insert(lower(fs::path(f).filename().string())).second) {
                ++c.dropped;
                continue;
            }
            c.files.push_back(f);
            c.bytes += fs::file_size(f);
        }
        classes.push_back(std::move(c));
    }
    return classes;
}

struct Tool {
    std::string label;
    // argv for one archive `out` of `files`; `toStdout`: the archive is the tool's stdout
    std::vector<std::string> (*argv)(const Tool &, const std::string &out, const std::vector<std::string> &files);
    std::string arg;
    bool toStdout = false;
    bool ours = false;
};

std::vector<std::string> gzipArgv(const Tool &t, const std::string &, const std::vector<std::string> &files) {
    std::vector<std::string> a = {"gzip", t.arg, "-c"};
    a.insert(a.end(), files.begin(), files.end());
    return a;
}
std::vector<std::string> jlhaArgv(const Tool &t, const std::string &out, const std::vector<std::string> &files) {
    std::vector<std::string> a = {"jlha", t.arg, out};
    a.insert(a.end(), files.begin(), files.end());
    return a;
}
std::string g_unlha;
std::vector<std::string> unlhaArgv(const Tool &t, const std::string &out, const std::vector<std::string> &files) {
    std::vector<std::string> a = {g_unlha, "a", t.arg, out};
    a.insert(a.end(), files.begin(), files.end());
    return a;
}

std::string readAll(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pct(uint64_t part, uint64_t whole) {
    char b[32];
    snprintf(b, sizeof b, "%.2f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
    return b;
}

std::string fmt(const char *f, double v) {
    char b[48];
    snprintf(b, sizeof b, f, v);
    return b;
}

std::string withCommas(uint64_t v) {
    std::string s = std::to_string(v);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(size_t(i), ",");
    return s;
}

// Two CPUs of those we may use, so the measurement takes at most two cores whatever the
// children (the JVM of jlha) would spawn.
std::string pinToTwoCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "not pinned";
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set))
            cpus.push_back(i);
    if (cpus.size() <= 2)
        return "cpus " + std::to_string(cpus.size());
    // the last two: the first ones tend to take the system's interrupts
    cpu_set_t two;
    CPU_ZERO(&two);
    int a = cpus[cpus.size() - 2], b = cpus.back();
    CPU_SET(a, &two);
    CPU_SET(b, &two);
    if (sched_setaffinity(0, sizeof two, &two) != 0)
        return "not pinned";
    return "pinned to cpus " + std::to_string(a) + "," + std::to_string(b);
}

// Text-like 4 KB files, different from each other, for the update run.
std::string updateFile(uint64_t seed, size_t len) {
    static const char *const words[] = {"member", "archive", "append", "update", "the", "of", "a",
                                        "header", "end",     "mark",   "block",  "time", "name"};
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    std::string out = "file " + std::to_string(seed) + "\n";
    while (out.size() < len) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        out += words[s % 13];
        out += (s >> 8) % 11 == 0 ? "\n" : " ";
    }
    out.resize(len);
    return out;
}

// The archive passes `lhasa t` with every member tested, `7z t`, `lsar -t` and a bsdtar
// extraction to nowhere (each checks the members' CRCs).
bool peersAccept(const std::string &archive, size_t members, const std::string &scratch) {
    if (spawn({"lhasa", "t", archive}, scratch).code != 0)
        return false;
    std::string out = readAll(scratch);
    size_t tested = 0;
    for (size_t p = 0; (p = out.find("\t- Tested", p)) != std::string::npos; ++p)
        ++tested;
    return tested == members && spawn({"7z", "t", archive}).code == 0 && spawn({"lsar", "-t", archive}).code == 0 &&
           spawn({"bsdtar", "-xOf", archive}).code == 0;
}

} // namespace

int main(int argc, char **argv) {
    fs::path corpus, work;
    int repeat = 3, updates = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--corpus")
            corpus = argv[i + 1];
        else if (k == "--unlha")
            g_unlha = argv[i + 1];
        else if (k == "--work")
            work = argv[i + 1];
        else if (k == "--repeat")
            repeat = std::max(1, atoi(argv[i + 1]));
        else if (k == "--updates")
            updates = std::max(200, atoi(argv[i + 1]));
    }
    if (corpus.empty() || g_unlha.empty() || work.empty()) {
        std::cerr << "usage: bench_lzh_run --corpus DIR --unlha PATH --work DIR [--repeat N] [--updates N]\n";
        return 2;
    }
    // the tools run inside the class folders: no relative paths from here on
    work = fs::absolute(work);
    corpus = fs::absolute(corpus);
    if (g_unlha.find('/') != std::string::npos)
        g_unlha = fs::absolute(g_unlha).string();
    for (const char *t : {"gzip", "jlha", "lhasa", "7z", "lsar", "bsdtar"})
        if (!onPath(t)) {
            std::cerr << "bench_lzh: " << t << " not found (scripts/deps.sh installs the peers)\n";
            return 2;
        }
    if (access(g_unlha.c_str(), X_OK) != 0) {
        std::cerr << "bench_lzh: " << g_unlha << " is not built\n";
        return 2;
    }
    const std::string pinned = pinToTwoCpus();
    fs::remove_all(work);
    fs::create_directories(work);

    std::vector<FileClass> classes = loadClasses(corpus);
    if (classes.empty()) {
        std::cerr << "bench_lzh: no file classes under " << corpus << "\n";
        return 2;
    }
    // Every tool runs in a flat folder of the class's files and is given their bare names,
    // so that jlha (which would store the whole path given) and gzip store what our
    // members store: the file name only.
    for (auto &c : classes) {
        c.stage = (work / "stage" / c.name).string();
        fs::create_directories(c.stage);
        for (const auto &f : c.files) {
            std::string name = fs::path(f).filename().string();
            std::error_code ec;
            fs::create_hard_link(f, fs::path(c.stage) / name, ec);
            if (ec)
                fs::copy_file(f, fs::path(c.stage) / name);
            c.names.push_back(name);
        }
    }
    const std::vector<Tool> tools = {
        {"gzip -6", gzipArgv, "-6", true, false},    {"gzip -9", gzipArgv, "-9", true, false},
        {"jlha lh5", jlhaArgv, "a2o5", false, false}, {"jlha lh6", jlhaArgv, "a2o6", false, false},
        {"jlha lh7", jlhaArgv, "a2o7", false, false}, {"ours lh5", unlhaArgv, "-o5", false, true},
        {"ours lh6", unlhaArgv, "-o6", false, true},  {"ours lh7", unlhaArgv, "-o7", false, true},
    };
    const size_t nt = tools.size(), nc = classes.size();
    std::vector<std::vector<uint64_t>> size(nc, std::vector<uint64_t>(nt, 0));
    std::vector<std::vector<double>> best(nc, std::vector<double>(nt, 1e300));
    std::map<std::string, size_t> firstHash; // digests of our archives of the first round
    size_t compared = 0, differing = 0;
    size_t verified = 0, rejected = 0; // our archives of the first round through the peer readers
    std::string rejectedText;
    bool failed = false;

    uint64_t totalBytes = 0;
    size_t totalFiles = 0, totalDropped = 0;
    for (const auto &c : classes) {
        totalBytes += c.bytes;
        totalFiles += c.files.size();
        totalDropped += c.dropped;
    }
    std::cerr << "bench_lzh: " << totalFiles << " files, " << withCommas(totalBytes) << " bytes, " << repeat
              << " rounds, " << pinned << "\n";

    // Rounds interleave the tools, so a slow spell of the machine hits all of them alike.
    for (int round = 0; round < repeat; ++round) {
        for (size_t ci = 0; ci < nc; ++ci) {
            for (size_t ti = 0; ti < nt; ++ti) {
                const Tool &t = tools[ti];
                std::string out = (work / (classes[ci].name + "." + std::to_string(ti) + (t.toStdout ? ".gz" : ".lzh"))).string();
                fs::remove(out);
                Run r = spawn(t.argv(t, out, classes[ci].names), t.toStdout ? out : std::string(),
                              classes[ci].stage);
                if (r.code != 0) {
                    std::cerr << t.label << " failed on " << classes[ci].name << " (exit " << r.code << ")\n";
                    failed = true;
                }
                best[ci][ti] = std::min(best[ci][ti], r.seconds);
                size[ci][ti] = fs::exists(out) ? fs::file_size(out) : 0;
                if (size[ci][ti] == 0) {
                    std::cerr << t.label << " wrote no archive for " << classes[ci].name << "\n";
                    failed = true;
                }
                if (t.ours && round == 0) {
                    if (!peersAccept(out, classes[ci].files.size(), (work / "peer.out").string())) {
                        ++rejected;
                        rejectedText += " " + classes[ci].name + "/" + t.label;
                    }
                    ++verified;
                }
                if (t.ours) {
                    size_t h = std::hash<std::string>{}(readAll(out));
                    if (round == 0) {
                        firstHash[out] = h;
                    } else {
                        ++compared;
                        differing += firstHash[out] != h;
                    }
                }
            }
        }
        std::cerr << "round " << round + 1 << " done\n";
    }

    // Peak memory and determinism on the largest file.
    std::string largest;
    uint64_t largestSize = 0;
    for (const auto &c : classes)
        for (const auto &f : c.files)
            if (fs::file_size(f) > largestSize) {
                largestSize = fs::file_size(f);
                largest = f;
            }
    long peakKiB = 0;
    std::string peakText;
    for (const char *m : {"-o5", "-o6", "-o7"}) {
        std::string a = (work / "largest-a.lzh").string(), b = (work / "largest-b.lzh").string();
        fs::remove(a);
        fs::remove(b);
        Run ra = spawn({g_unlha, "a", m, a, largest});
        Run rb = spawn({g_unlha, "a", m, b, largest});
        if (ra.code != 0 || rb.code != 0)
            failed = true;
        ++compared;
        differing += readAll(a) != readAll(b);
        long kib = std::max(ra.maxRssKiB, rb.maxRssKiB);
        peakKiB = std::max(peakKiB, kib);
        peakText += std::string(peakText.empty() ? "" : ", ") + (m + 1) + " " + fmt("%.1f MiB", double(kib) / 1024);
    }

    // One-target `u` calls into one archive, as mode 1 of the program makes them.
    fs::path upd = work / "updates";
    fs::create_directories(upd);
    std::string archive = (upd / "mode1.lzh").string();
    std::vector<double> perCall, perCallCpu, perCallKiB;
    for (int i = 0; i < updates; ++i) {
        std::string f = (upd / ("f" + std::to_string(i) + ".txt")).string();
        std::ofstream(f, std::ios::binary) << updateFile(uint64_t(i), 4096);
        // the command text mode 1 of the program sends, one target per call
        Run r = spawn({g_unlha, "u", "-+", "-a1", "-w" + upd.string(), "-jx386SPART.PAR", "-jxWIN386.SWP",
                       "-jxPAGEFILE.SYS", archive, f});
        if (r.code != 0) {
            std::cerr << "u call " << i << " failed (exit " << r.code << ")\n";
            failed = true;
            break;
        }
        perCall.push_back(r.seconds);
        perCallCpu.push_back(r.cpuSeconds);
        perCallKiB.push_back(r.writtenKiB / 1000); // as "ms", so medianMs gives KiB
    }
    // Medians: each call syncs twice, and a sync on a shared disk now and then waits much
    // longer than the call's own work.
    auto medianMs = [](const std::vector<double> &v, size_t from, size_t n) {
        if (from + n > v.size() || n == 0)
            return 0.0;
        std::vector<double> w(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + n));
        std::nth_element(w.begin(), w.begin() + std::ptrdiff_t(n / 2), w.end());
        return 1000.0 * w[n / 2];
    };
    const size_t window = 100;
    const size_t lastFrom = perCall.size() >= window ? perCall.size() - window : 0;
    double firstMs = medianMs(perCall, 0, window), lastMs = medianMs(perCall, lastFrom, window);
    double firstCpuMs = medianMs(perCallCpu, 0, window), lastCpuMs = medianMs(perCallCpu, lastFrom, window);
    double firstKiB = medianMs(perCallKiB, 0, window), lastKiB = medianMs(perCallKiB, lastFrom, window);
    uint64_t updArchive = fs::exists(archive) ? fs::file_size(archive) : 0;

    // ---- tables ----
    std::vector<uint64_t> totSize(nt, 0);
    std::vector<double> totTime(nt, 0);
    for (size_t ci = 0; ci < nc; ++ci)
        for (size_t ti = 0; ti < nt; ++ti) {
            totSize[ti] += size[ci][ti];
            totTime[ti] += best[ci][ti];
        }
    auto row = [&](const std::string &name, uint64_t bytes, auto cell) {
        printf("%-11s %12s", name.c_str(), withCommas(bytes).c_str());
        for (size_t ti = 0; ti < nt; ++ti)
            printf(" %16s", cell(ti).c_str());
        printf("\n");
    };
    auto header = [&](const char *title) {
        printf("\n%s\n%-11s %12s", title, "class", "input bytes");
        for (const auto &t : tools)
            printf(" %16s", t.label.c_str());
        printf("\n");
    };
    printf("LZH benchmark: %zu files, %s bytes (%zu files left out: same name as an earlier one); best of "
           "%d rounds, %s\n",
           totalFiles, withCommas(totalBytes).c_str(), totalDropped, repeat, pinned.c_str());
    header("Compressed size: % of input (ratio to gzip -6)");
    for (size_t ci = 0; ci < nc; ++ci)
        row(classes[ci].name, classes[ci].bytes, [&](size_t ti) {
            return pct(size[ci][ti], classes[ci].bytes) +
                   fmt(" (%.3f)", size[ci][0] ? double(size[ci][ti]) / double(size[ci][0]) : 0.0);
        });
    row("total", totalBytes, [&](size_t ti) {
        return pct(totSize[ti], totalBytes) + fmt(" (%.3f)", double(totSize[ti]) / double(totSize[0]));
    });
    header("Time: seconds (ratio to gzip -6)");
    for (size_t ci = 0; ci < nc; ++ci)
        row(classes[ci].name, classes[ci].bytes, [&](size_t ti) {
            return fmt("%.3f", best[ci][ti]) + fmt(" (%.2fx)", best[ci][ti] / best[ci][0]);
        });
    row("total", totalBytes,
        [&](size_t ti) { return fmt("%.3f", totTime[ti]) + fmt(" (%.2fx)", totTime[ti] / totTime[0]); });

    // ---- goals ----
    auto idx = [&](const std::string &label) {
        return size_t(std::find_if(tools.begin(), tools.end(), [&](const Tool &t) { return t.label == label; }) -
                      tools.begin());
    };
    const size_t g6 = idx("gzip -6"), g9 = idx("gzip -9"), j5 = idx("jlha lh5"), o5 = idx("ours lh5"),
                 o7 = idx("ours lh7");
    std::string worseClasses;
    for (size_t ci = 0; ci < nc; ++ci)
        if (size[ci][o5] >= size[ci][j5])
            worseClasses += " " + classes[ci].name;
    size_t tiny = nc;
    for (size_t ci = 0; ci < nc; ++ci)
        if (classes[ci].name == "tiny")
            tiny = ci;
    auto verdict = [](bool ok) { return ok ? "met " : "MISSED"; };
    printf("\nGoals\n");
    printf("  %s -lh5- smaller than jlha -lh5- on every class%s\n", verdict(worseClasses.empty()),
           worseClasses.empty() ? "" : (" (not on:" + worseClasses + ")").c_str());
    printf("  %s -lh7- total at most 98%% of gzip -9: %.2f%%\n", verdict(totSize[o7] <= 0.98 * double(totSize[g9])),
           100.0 * double(totSize[o7]) / double(totSize[g9]));
    printf("  %s -lh5- at least as fast as gzip -6 over the corpus: %.2fx its time\n",
           verdict(totTime[o5] <= totTime[g6]), totTime[o5] / totTime[g6]);
    if (tiny < nc)
        printf("  %s tiny class no larger than jlha -lh5-: %s vs %s bytes\n", verdict(size[tiny][o5] <= size[tiny][j5]),
               withCommas(size[tiny][o5]).c_str(), withCommas(size[tiny][j5]).c_str());
    printf("  %s peak memory under 64 MiB on the largest file (%s, %s bytes): %s\n",
           verdict(peakKiB < 64 * 1024), fs::path(largest).filename().c_str(), withCommas(largestSize).c_str(),
           peakText.c_str());
    printf("  %s every archive of ours passes lhasa t, 7z t, lsar -t and bsdtar: %zu archives, %zu rejected%s\n",
           verdict(rejected == 0 && verified > 0), verified, rejected, rejectedText.c_str());
    printf("  %s same input, same bytes: %zu archive pairs compared, %zu differ\n", verdict(differing == 0 && compared > 0),
           compared, differing);
    // An append writes the new member, whatever the archive's size; a rewrite would write the
    // whole archive, so the bytes written per call tell the two apart better than time.
    printf("  %s %zu one-target u calls into one archive (4 KB files, archive %s bytes), medians per call, "
           "first %zu / last %zu: written %.0f / %.0f KiB, time %.2f / %.2f ms (%.2fx), CPU %.2f / %.2f ms\n",
           verdict(perCall.size() == size_t(updates) && lastKiB <= 1.5 * firstKiB + 8 && lastMs <= 1.5 * firstMs),
           perCall.size(), withCommas(updArchive).c_str(), window, window, firstKiB, lastKiB, firstMs, lastMs,
           firstMs > 0 ? lastMs / firstMs : 0.0, firstCpuMs, lastCpuMs);
    if (failed)
        printf("\nSome runs failed (see above): their figures are not valid.\n");
    return failed ? 1 : 0;
}
