#include "core/atomic_file.h"

#include "core/ansi.h"
#include "core/modCommon_paths.h"

#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace tv {

bool replaceFileAtomic(const QString &path, QByteArrayView bytes) {
    // A host path is taken as it is, also outside every drive (a file dialog gives those).
    const QString host = path.startsWith(u'/') ? path : hostPathOf(path);
    if (host.isEmpty() || QFileInfo(host).isDir())
        return false;
    // QSaveFile refuses an existing file this user may not write (as opening it would), gives
    // the new file the old one's permissions and renames only on commit.
    QSaveFile file(host);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush() ||
        file.size() != bytes.size() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeLinesAtomic(const QString &path, const QStringList &lines) {
    return replaceFileAtomic(path, ansi::joinLines(lines));
}

} // namespace tv
