#pragma once
// Reading a small configuration file safely: only a regular file (a link is followed to one)
// is read, and only up to a limit, so that a fifo, a device or a runaway file in its place
// can neither block the program nor fill its memory. Plain C++, shared by the drive map and
// the settings store.

#include <cstdint>
#include <string>

namespace drives {

enum class FileState {
    Read,       // bytes hold the whole file
    Missing,    // nothing there (or a dangling link)
    NotRegular, // a folder, fifo, device or socket, perhaps through a link: left unopened
    TooLarge,   // a regular file beyond the limit: nothing of it is taken
    Failed,     // there, but it could not be read (no permission, I/O error)
};

struct FileRead {
    FileState state = FileState::Missing;
    std::string bytes;
};

// Reads the regular file at hostPath, following links, at most `limit` bytes. Never blocks on
// what is not a regular file: such a file is not even opened.
FileRead readRegularFile(const std::string &hostPath, uint64_t limit);

} // namespace drives
