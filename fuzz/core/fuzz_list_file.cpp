// The list-file reader on arbitrary bytes: it never crashes, every line comes back (the
// leading three first, the rest as targets), no value holds CR LF, and what it read written
// back is read the same; bytes that were valid UTF-8 with CR LF at the end come back exactly.

#include "core/targets/list_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                   \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

qsizetype lineCount(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return 0;
    qsizetype n = 0, at = 0;
    while ((at = bytes.indexOf("\r\n", at)) >= 0) {
        ++n;
        at += 2;
    }
    return bytes.endsWith("\r\n") ? n : n + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tv::ListFileLines lines = tv::parseListFile(bytes);

    const qsizetype header = lines.dirIn.has_value() + lines.dirOut.has_value() + lines.lzhName.has_value();
    FUZZ_CHECK(header == 3 || lines.targets.isEmpty());
    FUZZ_CHECK(!lines.dirOut || lines.dirIn);
    FUZZ_CHECK(!lines.lzhName || lines.dirOut);
    FUZZ_CHECK(header + lines.targets.size() == lineCount(bytes));
    for (const QString &t : lines.targets)
        FUZZ_CHECK(!t.contains(QLatin1String("\r\n")));

    if (header == 3) {
        const tv::ListFileContent content{*lines.dirIn, *lines.dirOut, *lines.lzhName, lines.targets};
        const QByteArray written = tv::listFileText(content);
        const tv::ListFileLines again = tv::parseListFile(written);
        FUZZ_CHECK(again.dirIn == lines.dirIn && again.dirOut == lines.dirOut &&
                   again.lzhName == lines.lzhName);
        FUZZ_CHECK(again.targets == lines.targets);
        if (bytes.endsWith("\r\n") && QUtf8StringView(bytes).isValidUtf8())
            FUZZ_CHECK(written == bytes);
    }
    return 0;
}
