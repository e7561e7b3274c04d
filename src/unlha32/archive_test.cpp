#include "archive_test.h"

#include "archive_paths.h"
#include "member_data.h"
#include "member_report.h"
#include "public/unlha32.h"

namespace unlha {

namespace {

int32_t codeOf(const MemberFault &f) {
    switch (f.kind) {
    case MemberFault::Unsupported:
        return UNLHA_ERROR_METHOD;
    case MemberFault::ReadFailed:
        return UNLHA_ERROR_ARCHIVE_READ;
    default:
        return UNLHA_ERROR_DAMAGED;
    }
}

} // namespace

RunResult runTest(const Command &command, size_t reportLimit) {
    Report report(reportLimit);
    auto archive = openArchiveForReading(command.archive);
    if (!archive)
        return {archive.error().code, report.finish("error: " + archive.error().message)};
    FdReader reader(archive->fd.get());
    HeaderWalker walk(reader);
    uint64_t tested = 0, failed = 0;
    int32_t firstCode = 0;
    std::string firstError;
    const auto fail = [&](int32_t code, const std::string &message) {
        ++failed;
        if (firstCode == 0) {
            firstCode = code;
            firstError = message;
        }
    };
    while (true) {
        auto next = walk.next();
        if (!next) {
            const Failure f = failureOf(next.error());
            fail(f.code, f.message);
            report.line("error: " + f.message);
            break;
        }
        const MemberInfo *m = *next;
        if (!m)
            break;
        if (!memberSelected(command.targets, m->name))
            continue;
        ++tested;
        const std::string shown = printableName(m->name);
        auto checked = checkMemberData(archive->fd.get(), *m, nullptr);
        if (checked) {
            report.line("OK      " + shown);
        } else {
            report.line("FAILED  " + shown + ": " + checked.error().message);
            fail(codeOf(checked.error()), shown + ": " + checked.error().message);
        }
    }
    if (walk.end().hasEndMark && walk.end().trailingBytes() != 0)
        report.line("note: " + std::to_string(walk.end().trailingBytes()) + " bytes after the end mark");
    std::string summary = "tested " + std::to_string(tested) + " member" + (tested == 1 ? "" : "s") + ": " +
                          std::to_string(tested - std::min(tested, failed)) + " OK";
    if (failed != 0)
        summary += ", " + std::to_string(failed) + " failed\nerror: " + firstError;
    if (tested == 0 && !command.targets.empty() && failed == 0)
        summary += " (no member matches)";
    return {firstCode, report.finish(summary)};
}

} // namespace unlha
