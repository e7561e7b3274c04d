#include "core/atomic_file.h"

#include <QSaveFile>

#include <unistd.h>

namespace atomicfile {

bool replace(const QString &hostPath, const QByteArray &bytes) {
    // QSaveFile refuses an existing file that is not writable and gives the new file the old
    // one's permissions. No direct-write fall-back: it would write over the old file in place.
    QSaveFile file(hostPath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write on a full disk is an error here; fsync so that the rename never puts a
    // file whose blocks are not written yet in place of the good one.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace atomicfile
