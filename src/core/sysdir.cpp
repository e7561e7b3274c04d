#include "core/sysdir.h"

#include "core/modCommon_paths.h"

#include <QDir>
#include <QFile>

#ifndef TRESVAN_SYSDIR_REL
#error "the build defines TRESVAN_SYSDIR_REL, the library folder relative to the executable's"
#endif

QString executableFolder() {
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

QString SysDir_Get() {
    QString folder = qEnvironmentVariable("TRESVAN_SYSDIR");
    if (folder.size() >= 2 && folder[1] == u':') {
        // Already in drive form.
    } else {
        if (folder.isEmpty())
            folder = executableFolder() + u'/' + QStringLiteral(TRESVAN_SYSDIR_REL);
        folder = drivePathOf(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    }
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}
