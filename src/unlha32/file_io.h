#pragma once
// File-system primitives for writing archives safely: exclusive temporary files with a
// recognisable name, syncing, positioned writes and copies, the per-archive lock with its
// append journal, and a crash seam for the tests.

#include "common/expected.h"
#include "lzh_encoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace unlha {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&o) noexcept : m_fd(o.release()) {}
    UniqueFd &operator=(UniqueFd &&o) noexcept {
        if (this != &o) {
            reset();
            m_fd = o.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset();

private:
    int m_fd = -1;
};

// Every file this library creates while writing starts with this (hidden, easy to spot).
inline constexpr const char *kTempPrefix = ".unlha-tmp-";

// errno of the failing call; 0 on success.
int writeAllAt(int fd, uint64_t offset, const void *data, size_t n);
int syncFd(int fd);
int syncFolder(const std::string &folder);
// Copies len bytes between descriptors at the given offsets (both unchanged on return).
int copyRange(int inFd, uint64_t inOffset, int outFd, uint64_t outOffset, uint64_t len);

// A fresh temporary file (mode 0600, created exclusively, flock-ed while it lives so that
// another call can tell it from a stale one). Removed on destruction unless committed.
class TempFile {
public:
    static tv::Expected<TempFile, int> create(const std::string &folder);
    TempFile(TempFile &&o) noexcept
        : m_fd(std::move(o.m_fd)), m_path(std::move(o.m_path)), m_folder(std::move(o.m_folder)),
          m_owned(o.m_owned) {
        o.m_owned = false;
    }
    TempFile &operator=(TempFile &&) = delete;
    ~TempFile();

    int fd() const { return m_fd.get(); }
    const std::string &path() const { return m_path; }
    const std::string &folder() const { return m_folder; }
    // Moves the file over `destination` (same file system); errno or 0. Once it succeeds the
    // file is no longer ours to remove.
    int renameTo(const std::string &destination);

private:
    TempFile() = default;
    UniqueFd m_fd;
    std::string m_path;
    std::string m_folder;
    bool m_owned = false;
};

// Removes temporary files of ours in `folder` that no living call holds.
void removeStaleTemps(const std::string &folder);

// What a pending in-place append recorded before it touched the archive.
struct AppendJournal {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t originalLength = 0; // the archive's length before the append
    uint64_t endMarkOffset = 0;  // the byte that turns from end mark into the first new header byte
    // Hash of the bytes the append leaves alone (the start and the end of the old archive up
    // to its end mark): a file that merely has the same device and inode number (written over
    // in place, or given a freed inode back) is not taken for the archive the journal means.
    uint64_t fingerprint = 0;
};

// The fingerprint of a file's bytes [0, length) as the journal keeps it; nullopt when they
// cannot be read.
std::optional<uint64_t> journalFingerprint(int fd, uint64_t length);

// The lock that keeps two processes from updating one archive at once. It is a file next to
// the archive (a lock on the archive itself would not survive a rename over it), removed by
// its holder on release; after locking, the holder checks that the path still names the file
// it locked. The lock file also carries the append journal.
class ArchiveLock {
public:
    enum class Failure { TimedOut, CannotCreate };
    struct Error {
        Failure failure;
        int err;
    };
    // Waits at most waitMs for the lock of archive `name` in host folder `folder`.
    static tv::Expected<ArchiveLock, Error> acquire(const std::string &folder, const std::string &name,
                                                    int waitMs);
    ArchiveLock(ArchiveLock &&) = default;
    ArchiveLock &operator=(ArchiveLock &&) = default;
    ~ArchiveLock();

    std::optional<AppendJournal> readJournal() const;
    int writeJournal(const AppendJournal &j); // synced before it returns
    int clearJournal();
    // Whether this call can keep a journal here (the lock file may be another user's).
    bool canJournal() const { return m_writable; }
    const std::string &path() const { return m_path; }

private:
    ArchiveLock() = default;
    UniqueFd m_fd;
    std::string m_path;
    bool m_writable = true;
};

// The lock file's path for archive `name` in `folder` (letter case folded, as the archive
// name is matched without regard to case).
std::string lockPathFor(const std::string &folder, const std::string &name);

// How long to wait for another process's lock: 10 s, or UNLHA_LOCK_WAIT_MS.
int lockWaitMs();

// Test seam: when UNLHA_TEST_CRASH_AT names this step, the process ends at once (_exit),
// as a crash or a kill would end it. When UNLHA_TEST_REMOVE_TEMPS_AT names it, the
// temporary files in folder UNLHA_TEST_REMOVE_TEMPS_IN are deleted there, as a cleaner would.
void crashPoint(const char *step);

// The process's file-creation mask (read without changing it where the system allows).
mode_t processUmask();

// Reads a file descriptor from its current position; remembers the errno of a failure.
class FdSource final : public ByteSource {
public:
    explicit FdSource(int fd) : m_fd(fd) {}
    std::optional<size_t> read(uint8_t *buf, size_t n) override;
    int error() const { return m_err; }

private:
    int m_fd;
    int m_err = 0;
};

// Buffered positioned writes into a descriptor, starting at `offset`.
class FdSink final : public ByteSink {
public:
    FdSink(int fd, uint64_t offset);
    bool write(const uint8_t *buf, size_t n) override;
    bool flush();
    uint64_t written() const { return m_written; } // bytes accepted so far
    int error() const { return m_err; }

private:
    int m_fd;
    uint64_t m_offset;
    uint64_t m_written = 0;
    int m_err = 0;
    std::vector<uint8_t> m_buf;
    bool m_crashArmed = true;
};

} // namespace unlha
