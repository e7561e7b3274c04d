#pragma once
// Whole-file replacement for the files the user saves (the log, list files): the bytes go to
// a temporary file beside the target, which is renamed over it only once every byte is on
// disk. A save that fails part way leaves an existing file exactly as it was and no partial
// file behind; a replaced file keeps its permissions.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace tv {

// Writes bytes to the file at path (drive form, or a host path, which need not lie on a drive). False when the file cannot be
// created, written or renamed into place, and when an existing file of that name may not be
// written by this user; the old file, if any, is then untouched.
bool replaceFileAtomic(const QString &path, QByteArrayView bytes);

// A text file in the platform's ANSI code page, every line (the last one too) ended by CR LF,
// written as replaceFileAtomic writes.
bool writeLinesAtomic(const QString &path, const QStringList &lines);

} // namespace tv
