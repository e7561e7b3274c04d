#pragma once
// Replacing a text file as a whole: the bytes go into a new file beside it, which is renamed
// over the old one only once every byte is on disk. A failure (a full disk, a folder that may
// not be written) leaves the old file byte for byte as it was.

#include <QByteArray>
#include <QString>

namespace atomicfile {

// Writes bytes as the file hostPath. An existing file keeps its permissions; one that may not
// be written is not replaced (false), although the folder would allow the rename. A symbolic
// link is followed: the file it points at is replaced.
bool replace(const QString &hostPath, const QByteArray &bytes);

} // namespace atomicfile
