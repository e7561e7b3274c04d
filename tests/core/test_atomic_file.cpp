// The atomic text-file writer on real folders: a new file, a replaced one keeping its
// permissions, and failures (full disk, read-only folder, a folder in the way) that leave the
// old file exactly as it was and nothing else behind.

#include "core/atomic_file.h"
#include "drives/drives.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesLinesWithCrLf();
    void replacingKeepsPermissions();
    void fullDiskLeavesTheOldFile();
    void readOnlyFolderLeavesTheOldFile();
    void refusals_data();
    void refusals();

private:
    QString path(const QString &name) const { return m_root.path() + u'/' + name; }
    QTemporaryDir m_root;
};

void TestAtomicFile::initTestCase() {
    QVERIFY(m_root.isValid());
    qputenv("TRESVAN_DRIVES", ("C=" + m_root.path()).toUtf8());
    drives::DriveMap::reload();
}

void TestAtomicFile::writesLinesWithCrLf() {
    QVERIFY(tv::writeLinesAtomic(QStringLiteral("C:\\new.txt"),
                                 {QStringLiteral("一"), QString(), QStringLiteral("b")}));
    QCOMPARE(testfiles::read(path(QStringLiteral("new.txt"))), QStringLiteral("一\r\n\r\nb\r\n").toUtf8());
    QVERIFY(tv::writeLinesAtomic(path(QStringLiteral("empty.txt")), {}));
    QCOMPARE(QFileInfo(path(QStringLiteral("empty.txt"))).size(), 0);
    // A host path outside every drive, as a file dialog may give it.
    QTemporaryDir outside;
    QVERIFY(tv::writeLinesAtomic(outside.path() + QStringLiteral("/x.LOG"), {QStringLiteral("x")}));
    QCOMPARE(testfiles::read(outside.path() + QStringLiteral("/x.LOG")), QByteArray("x\r\n"));
}

void TestAtomicFile::replacingKeepsPermissions() {
    const QString file = path(QStringLiteral("kept.txt"));
    QVERIFY(testfiles::write(file, "old contents that are longer\r\n"));
    QVERIFY(::chmod(file.toUtf8().constData(), 0640) == 0);
    QVERIFY(tv::writeLinesAtomic(file, {QStringLiteral("new")}));
    QCOMPARE(testfiles::read(file), QByteArray("new\r\n"));
    struct stat st;
    QVERIFY(::stat(file.toUtf8().constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void TestAtomicFile::fullDiskLeavesTheOldFile() {
    const QString folder = path(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(folder));
    const testfiles::Mount disk = testfiles::Mount::tmpfs(folder, 64 * 1024);
    if (!disk.ok())
        QSKIP("cannot mount a tmpfs here (needs root)");
    const QString file = folder + QStringLiteral("/log.LOG");
    const QByteArray old = "the old log\r\n";
    QVERIFY(testfiles::write(file, old));
    const QStringList lines(5000, QStringLiteral("a line of the log that will not fit"));
    QVERIFY(!tv::writeLinesAtomic(file, lines));
    QCOMPARE(testfiles::read(file), old);
    QCOMPARE(testfiles::names(folder), QStringList{QStringLiteral("log.LOG")});
}

void TestAtomicFile::readOnlyFolderLeavesTheOldFile() {
    const QString source = path(QStringLiteral("rw"));
    const QString shown = path(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(shown));
    QVERIFY(testfiles::write(source + QStringLiteral("/a.LOG"), "old\r\n"));
    const testfiles::Mount ro = testfiles::Mount::readOnlyBind(source, shown);
    if (!ro.ok())
        QSKIP("cannot make a read-only bind mount here (needs root)");
    QVERIFY(!tv::writeLinesAtomic(shown + QStringLiteral("/a.LOG"), {QStringLiteral("new")}));
    QVERIFY(!tv::writeLinesAtomic(shown + QStringLiteral("/b.LOG"), {QStringLiteral("new")}));
    QCOMPARE(testfiles::read(source + QStringLiteral("/a.LOG")), QByteArray("old\r\n"));
    QCOMPARE(testfiles::names(source), QStringList{QStringLiteral("a.LOG")});
}

void TestAtomicFile::refusals_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("a folder of that name") << "C:\\folder";
    QTest::newRow("missing folder") << "C:\\missing\\a.txt";
    QTest::newRow("unmapped drive") << "Q:\\a.txt";
    QTest::newRow("relative") << "a.txt";
}

void TestAtomicFile::refusals() {
    QFETCH(QString, target);
    QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
    QVERIFY(!tv::writeLinesAtomic(target, {QStringLiteral("x")}));
    QVERIFY(QFileInfo(path(QStringLiteral("folder"))).isDir());
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
