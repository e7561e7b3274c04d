#pragma once
// The parsed form of one command text (the language is described in README.md).

#include "common/expected.h"

#include <string>
#include <string_view>
#include <vector>

namespace unlha {

enum class Verb { Add, Update }; // 'a': always (re)place; 'u': only when missing or newer

enum class Method { Stored, Lh5, Lh6, Lh7 };

struct Command {
    Verb verb = Verb::Update;
    bool acceptHidden = false;                // -a1 (default -a0)
    std::string workFolder;                   // -w<folder>; empty: the archive's own folder
    std::vector<std::string> excludePatterns; // -jx<pattern>, '*' and '?' wildcards
    Method method = Method::Lh5;              // -o5 (default), -o6, -o7, -z (stored)
    int headerLevel = 2;                      // -h0, -h1, -h2
    std::string archive;                      // as written: drive form or host path
    std::vector<std::string> targets;         // one or more
};

struct ParseError {
    std::string message; // for the report text
};

tv::Expected<Command, ParseError> parseCommand(std::string_view text);

} // namespace unlha
