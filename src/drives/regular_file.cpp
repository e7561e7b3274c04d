#include "drives/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drives {

FileRead readRegularFile(const std::string &hostPath, uint64_t limit) {
    FileRead result;
    struct stat st {};
    // Looked at before it is opened: opening a device can have effects of its own (a tape
    // rewinds), and opening a fifo waits for a writer.
    if (::stat(hostPath.c_str(), &st) != 0) {
        result.state = errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Failed;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.state = FileState::NotRegular;
        return result;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        result.state = FileState::TooLarge;
        return result;
    }
    // O_NONBLOCK: should the file have been swapped for a fifo since, the open still returns.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.state = errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Failed;
        return result;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.state = FileState::NotRegular;
        ::close(fd);
        return result;
    }
    // The file may grow while it is read: never more than one byte past the limit is taken.
    result.bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)));
    char buffer[64 * 1024];
    result.state = FileState::Read;
    for (;;) {
        const uint64_t room = limit + 1 - result.bytes.size();
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(std::min<uint64_t>(sizeof buffer, room)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.state = FileState::Failed;
            break;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, static_cast<size_t>(n));
        if (result.bytes.size() > limit) {
            result.state = FileState::TooLarge;
            break;
        }
    }
    ::close(fd);
    if (result.state != FileState::Read)
        result.bytes.clear();
    return result;
}

} // namespace drives
