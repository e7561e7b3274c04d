#pragma once
// Carries out one parsed command against the file system: a and u (this file's Runner) add
// or update members with the data-safety rules of README.md; t, l, x and e go to their own
// files (archive_test, archive_list, archive_extract).

#include "command.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace unlha {

struct RunResult {
    int32_t code = 0;   // a result code of public/unlha32.h (0, a skip count, or an error)
    std::string report; // short human-readable text of what was done
};

// `reportLimit`: the bytes the caller's buffer takes. The reading commands (t, l, x, e) keep
// their report within it whatever the member count; a and u report per target anyway.
RunResult runCommand(const Command &command, size_t reportLimit = SIZE_MAX);

} // namespace unlha
