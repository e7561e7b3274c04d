#include "core/targets/list_file.h"

#include "core/ansi.h"
#include "core/atomic_file.h"
#include "core/modCommon_paths.h"
#include "drives/drives.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

namespace {

void appendLine(QByteArray &out, const QString &value) {
    out += ansi::fromUnicode(value);
    out += "\r\n";
}

} // namespace

QByteArray listFileText(const ListFileContent &content) {
    QByteArray out;
    appendLine(out, content.dirIn);
    appendLine(out, content.dirOut);
    appendLine(out, content.lzhName);
    for (const QString &target : content.targets)
        appendLine(out, target);
    return out;
}

ListFileLines parseListFile(QByteArrayView bytes) {
    ListFileLines lines;
    std::optional<QString> *header[] = {&lines.dirIn, &lines.dirOut, &lines.lzhName};
    qsizetype next = 0;
    int index = 0;
    while (next < bytes.size()) {
        qsizetype end = bytes.indexOf("\r\n", next);
        qsizetype after = end + 2;
        if (end < 0)
            end = after = bytes.size();
        QString value = ansi::toUnicode(bytes.sliced(next, end - next));
        if (index < 3)
            *header[index] = std::move(value);
        else
            lines.targets.append(std::move(value));
        ++index;
        next = after;
    }
    return lines;
}

std::optional<ListFileLines> readListFile(const QString &path) {
    const QString host = hostPathOf(path);
    if (host.isEmpty())
        return std::nullopt;
    // Non-blocking, so that a fifo cannot hold the program; only a plain file is read, and
    // only as far as it was long when opened (a file that grows is not followed).
    const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray bytes = file.read(st.st_size);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parseListFile(bytes);
}

bool listFileExists(const QString &path) {
    return !path.isEmpty() && drives::findPlainFile(path.toStdString()).has_value();
}

bool writeListFile(const QString &path, const ListFileContent &content) {
    // A value holding CR LF would come back as two lines. No name on disk holds one (the drive
    // layer hides names with control characters) and a line read never does, so this only
    // keeps a file from being written wrong.
    const auto breaksLine = [](const QString &value) { return value.contains(QLatin1String("\r\n")); };
    if (breaksLine(content.dirIn) || breaksLine(content.dirOut) || breaksLine(content.lzhName) ||
        std::any_of(content.targets.begin(), content.targets.end(), breaksLine))
        return false;
    return replaceFileAtomic(path, listFileText(content));
}

} // namespace tv
