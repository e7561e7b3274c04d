#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace unlha {

void UniqueFd::reset() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int writeAllAt(int fd, uint64_t offset, const void *data, size_t n) {
    auto p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t put = pwrite(fd, p, n, off_t(offset));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (put == 0)
            return EIO;
        p += put;
        n -= size_t(put);
        offset += uint64_t(put);
    }
    return 0;
}

int syncFd(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncFolder(const std::string &folder) {
    UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    const int err = syncFd(fd.get());
    // Some file systems cannot sync a folder; the rename itself is done by then.
    return err == EINVAL ? 0 : err;
}

int copyRange(int inFd, uint64_t inOffset, int outFd, uint64_t outOffset, uint64_t len) {
    bool kernelCopy = true;
    std::vector<uint8_t> buf;
    while (len > 0) {
        if (kernelCopy) {
            loff_t in = loff_t(inOffset);
            loff_t out = loff_t(outOffset);
            const size_t chunk = size_t(std::min<uint64_t>(len, 1u << 30));
            const ssize_t got = copy_file_range(inFd, &in, outFd, &out, chunk, 0);
            if (got > 0) {
                inOffset += uint64_t(got);
                outOffset += uint64_t(got);
                len -= uint64_t(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                return EIO; // the source ended early
            if (errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EROFS || errno == EFBIG)
                return errno;
            kernelCopy = false; // not supported between these files: copy through a buffer
            buf.resize(256 * 1024);
        }
        const size_t chunk = size_t(std::min<uint64_t>(len, buf.size()));
        const ssize_t got = pread(inFd, buf.data(), chunk, off_t(inOffset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO;
        if (const int err = writeAllAt(outFd, outOffset, buf.data(), size_t(got)))
            return err;
        inOffset += uint64_t(got);
        outOffset += uint64_t(got);
        len -= uint64_t(got);
    }
    return 0;
}

namespace {

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

tv::Expected<TempFile, int> TempFile::create(const std::string &folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = folder + (folder.ends_with('/') ? "" : "/") + kTempPrefix + "XXXXXX";
        UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd.valid())
            return tv::unexpected(errno);
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            unlink(pattern.c_str());
            return tv::unexpected(err);
        }
        // A cleaner in another process may have taken the file for stale in the moment
        // between its creation and our lock; then it is gone and we make another.
        struct stat mine {
        }, named{};
        if (fstat(fd.get(), &mine) == 0 && stat(pattern.c_str(), &named) == 0 && sameFile(mine, named)) {
            TempFile t;
            t.m_fd = std::move(fd);
            t.m_path = std::move(pattern);
            t.m_folder = folder;
            t.m_owned = true;
            return t;
        }
    }
    return tv::unexpected(EAGAIN);
}

TempFile::~TempFile() {
    if (m_owned && !m_path.empty())
        unlink(m_path.c_str());
}

int TempFile::renameTo(const std::string &destination) {
    // The name must still be our file: in a folder others may write, it could have been
    // removed (or replaced) since it was made.
    struct stat mine {
    }, named{};
    if (fstat(m_fd.get(), &mine) != 0 || lstat(m_path.c_str(), &named) != 0)
        return errno;
    if (!sameFile(mine, named))
        return ESTALE;
    if (rename(m_path.c_str(), destination.c_str()) != 0)
        return errno;
    m_owned = false;
    return 0;
}

void removeStaleTemps(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    const size_t prefixLen = std::strlen(kTempPrefix);
    std::vector<std::string> candidates;
    while (const dirent *e = readdir(dir)) {
        if (std::strncmp(e->d_name, kTempPrefix, prefixLen) == 0 && std::strlen(e->d_name) == prefixLen + 6)
            candidates.emplace_back(e->d_name);
    }
    closedir(dir);
    for (const std::string &name : candidates) {
        const std::string path = folder + "/" + name;
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A living writer holds its lock; only an abandoned file can be locked here.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named {};
        if (stat(path.c_str(), &named) == 0 && sameFile(st, named))
            unlink(path.c_str());
    }
}

std::string lockPathFor(const std::string &folder, const std::string &name) {
    std::string folded = name;
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // A file name has at most 255 bytes: a long archive name keeps its start and a hash.
    if (folded.size() > 200) {
        uint64_t hash = 1469598103934665603ull;
        for (char c : folded)
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        char hex[24];
        std::snprintf(hex, sizeof hex, "-%016llx", (unsigned long long)hash);
        size_t keep = 180;
        while (keep > 0 && (uint8_t(folded[keep]) & 0xC0) == 0x80)
            --keep; // not inside a UTF-8 sequence
        folded = folded.substr(0, keep) + hex;
    }
    return folder + (folder.ends_with('/') ? "" : "/") + ".unlha-lock-" + folded;
}

int lockWaitMs() {
    if (const char *v = std::getenv("UNLHA_LOCK_WAIT_MS")) {
        char *end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        if (end != v && ms >= 0 && ms < 600000)
            return int(ms);
    }
    return 10000;
}

tv::Expected<ArchiveLock, ArchiveLock::Error> ArchiveLock::acquire(const std::string &folder,
                                                                   const std::string &name, int waitMs) {
    const std::string path = lockPathFor(folder, name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        bool writable = true;
        UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid() && errno == EACCES) {
            // Another user's lock file (left by a crash, or in use): it still locks, but it
            // cannot carry our journal, so this call cannot append in place.
            fd = UniqueFd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            writable = false;
            if (!fd.valid())
                errno = EACCES;
        }
        if (!fd.valid())
            return tv::unexpected(Error{Failure::CannotCreate, errno});
        while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return tv::unexpected(Error{Failure::CannotCreate, errno});
            if (std::chrono::steady_clock::now() >= deadline)
                return tv::unexpected(Error{Failure::TimedOut, EWOULDBLOCK});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The previous holder removes the file on release: a lock on a removed file guards
        // nothing, so start over with whatever the path names now.
        struct stat mine {
        }, named{};
        if (fstat(fd.get(), &mine) == 0 && stat(path.c_str(), &named) == 0 && sameFile(mine, named)) {
            ArchiveLock lock;
            lock.m_fd = std::move(fd);
            lock.m_path = path;
            lock.m_writable = writable;
            return lock;
        }
    }
}

ArchiveLock::~ArchiveLock() {
    if (!m_fd.valid())
        return;
    // A journal still here means an append could not be undone: keep it for the next call.
    if (!readJournal())
        unlink(m_path.c_str());
    // Closing the descriptor releases the lock.
}

namespace {
constexpr const char *kJournalTag = "unlha-append";
}

std::optional<AppendJournal> ArchiveLock::readJournal() const {
    char buf[256];
    const ssize_t got = pread(m_fd.get(), buf, sizeof buf - 1, 0);
    if (got <= 0)
        return std::nullopt;
    buf[got] = '\0';
    AppendJournal j;
    unsigned long long dev = 0, ino = 0, len = 0, mark = 0, print = 0;
    char tag[32] = {}, end[8] = {};
    const int fields =
        std::sscanf(buf, "%31s %llu %llu %llu %llu %llx %7s", tag, &dev, &ino, &len, &mark, &print, end);
    if (fields != 7 || std::strcmp(tag, kJournalTag) != 0 || std::strcmp(end, "end") != 0)
        return std::nullopt; // empty, or torn by a crash before the archive was touched
    j.device = dev;
    j.inode = ino;
    j.originalLength = len;
    j.endMarkOffset = mark;
    j.fingerprint = print;
    return j;
}

int ArchiveLock::writeJournal(const AppendJournal &j) {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, "%s %llu %llu %llu %llu %016llx end\n", kJournalTag,
                                (unsigned long long)j.device, (unsigned long long)j.inode,
                                (unsigned long long)j.originalLength, (unsigned long long)j.endMarkOffset,
                                (unsigned long long)j.fingerprint);
    if (ftruncate(m_fd.get(), 0) != 0)
        return errno;
    if (const int err = writeAllAt(m_fd.get(), 0, buf, size_t(n)))
        return err;
    if (const int err = syncFd(m_fd.get()))
        return err;
    // The lock file may be new: make its name durable too, or a power cut could lose the
    // journal and leave the append's bytes unexplained.
    const size_t slash = m_path.rfind('/');
    return syncFolder(slash == 0 ? "/" : m_path.substr(0, slash));
}

int ArchiveLock::clearJournal() {
    if (!m_writable)
        return EBADF;
    if (ftruncate(m_fd.get(), 0) != 0)
        return errno;
    return 0;
}

std::optional<uint64_t> journalFingerprint(int fd, uint64_t length) {
    constexpr uint64_t kSpan = 4096;
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    const auto mix = [&](uint64_t from, uint64_t to) {
        std::vector<uint8_t> buf(size_t(to - from));
        if (pread(fd, buf.data(), buf.size(), off_t(from)) != ssize_t(buf.size()))
            return false;
        for (uint8_t b : buf)
            hash = (hash ^ b) * 1099511628211ull;
        return true;
    };
    const uint64_t head = std::min(length, kSpan);
    if (!mix(0, head) || !mix(length - std::min(length, kSpan), length))
        return std::nullopt;
    return hash ^ length;
}

void crashPoint(const char *step) {
    const char *want = std::getenv("UNLHA_TEST_CRASH_AT");
    if (want && std::strcmp(want, step) == 0)
        _exit(86);
    // Stands in for another program (a cleaner of the work folder) that deletes our
    // temporary files while a call runs.
    const char *remove = std::getenv("UNLHA_TEST_REMOVE_TEMPS_AT");
    const char *folder = std::getenv("UNLHA_TEST_REMOVE_TEMPS_IN");
    if (remove && folder && std::strcmp(remove, step) == 0) {
        if (DIR *dir = opendir(folder)) {
            while (const dirent *e = readdir(dir))
                if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0)
                    unlinkat(dirfd(dir), e->d_name, 0);
            closedir(dir);
        }
    }
}

mode_t processUmask() {
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        }
        std::fclose(f);
        if (found)
            return mode_t(mask);
    }
    const mode_t old = umask(022);
    umask(old);
    return old;
}

std::optional<size_t> FdSource::read(uint8_t *buf, size_t n) {
    while (true) {
        const ssize_t got = ::read(m_fd, buf, n);
        if (got >= 0)
            return size_t(got);
        if (errno != EINTR) {
            m_err = errno;
            return std::nullopt;
        }
    }
}

FdSink::FdSink(int fd, uint64_t offset) : m_fd(fd), m_offset(offset) {
    m_buf.reserve(256 * 1024);
}

bool FdSink::write(const uint8_t *buf, size_t n) {
    if (m_err)
        return false;
    while (n > 0) {
        const size_t room = m_buf.capacity() - m_buf.size();
        const size_t take = std::min(room, n);
        m_buf.insert(m_buf.end(), buf, buf + take);
        buf += take;
        n -= take;
        m_written += take;
        if (m_buf.size() == m_buf.capacity() && !flush())
            return false;
    }
    return true;
}

bool FdSink::flush() {
    if (m_err)
        return false;
    if (m_buf.empty())
        return true;
    if (const int err = writeAllAt(m_fd, m_offset, m_buf.data(), m_buf.size())) {
        m_err = err;
        return false;
    }
    m_offset += m_buf.size();
    m_buf.clear();
    if (m_crashArmed) {
        m_crashArmed = false;
        crashPoint("member-data");
    }
    return true;
}

} // namespace unlha
