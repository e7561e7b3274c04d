#pragma once
// Carries out one parsed command against the file system: resolves the archive and the
// targets, and adds or updates members with the data-safety rules of README.md.

#include "command.h"

#include <cstdint>
#include <string>

namespace unlha {

struct RunResult {
    int32_t code = 0;   // a result code of public/unlha32.h (0, a skip count, or an error)
    std::string report; // short human-readable text of what was done
};

RunResult runCommand(const Command &command);

} // namespace unlha
