#pragma once
// Small helpers for tests on real files: whole-file reads and writes, a tmpfs or a read-only
// bind mount for the failures of a full disk and an unwritable folder (root only; a test
// that cannot mount skips).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace testfiles {

inline QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QStringList names(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A mount held for the life of the object; ok() is false when the system refused it.
class Mount {
public:
    // A tmpfs of the given size on the (existing) folder.
    static Mount tmpfs(const QString &folder, qint64 bytes) {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        Mount m(folder);
        m.m_ok = ::mount("tmpfs", folder.toUtf8().constData(), "tmpfs", 0, options.constData()) == 0;
        return m;
    }
    // The folder source shown read-only at target (an existing folder).
    static Mount readOnlyBind(const QString &source, const QString &target) {
        Mount m(target);
        const QByteArray t = target.toUtf8();
        m.m_ok = ::mount(source.toUtf8().constData(), t.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (m.m_ok &&
            ::mount(nullptr, t.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            ::umount(t.constData());
            m.m_ok = false;
        }
        return m;
    }
    Mount(Mount &&other) noexcept : m_folder(other.m_folder), m_ok(other.m_ok) { other.m_ok = false; }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    ~Mount() {
        if (m_ok)
            ::umount2(m_folder.toUtf8().constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    explicit Mount(const QString &folder) : m_folder(folder) {}
    QString m_folder;
    bool m_ok = false;
};

} // namespace testfiles
