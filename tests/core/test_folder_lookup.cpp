// The folder texts of the drive, folder and file lists: drive lines, ancestor chains, name order.

#include "core/folder_lookup.h"

#include <QtTest>

class TestFolderLookup : public QObject {
    Q_OBJECT

private slots:
    void driveLine_data();
    void driveLine();
    void chain_data();
    void chain();
    void nameOrder();
};

void TestFolderLookup::driveLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("letter"); // empty: not a drive line

    QTest::newRow("a drive list's line") << QStringLiteral("d: [/mnt/usb]") << QStringLiteral("D");
    QTest::newRow("bare letter and colon") << QStringLiteral("c:") << QStringLiteral("C");
    QTest::newRow("root") << QStringLiteral("c:\\") << QString();
    QTest::newRow("full path") << QStringLiteral("C:\\data") << QString();
    QTest::newRow("forward slash") << QStringLiteral("C:/data") << QString();
    QTest::newRow("no colon") << QStringLiteral("cd [/]") << QString();
    QTest::newRow("not a letter") << QStringLiteral("1: [/]") << QString();
    QTest::newRow("full-width letter") << QStringLiteral("ｃ: [/]") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestFolderLookup::driveLine() {
    QFETCH(QString, text);
    QFETCH(QString, letter);
    const auto found = tv::driveLineLetter(text);
    QCOMPARE(found ? QString(*found) : QString(), letter);
}

void TestFolderLookup::chain_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("chain");

    QTest::newRow("root") << QStringLiteral("C:\\") << QStringList{"C:\\"};
    QTest::newRow("lower-case drive") << QStringLiteral("d:\\a") << QStringList{"D:\\", "D:\\a"};
    QTest::newRow("two levels, trailing separator")
        << QStringLiteral("C:\\a b\\c\\") << QStringList{"C:\\", "C:\\a b", "C:\\a b\\c"};
    QTest::newRow("not drive form") << QStringLiteral("/home") << QStringList{};
}

void TestFolderLookup::chain() {
    QFETCH(QString, folder);
    QFETCH(QStringList, chain);
    QCOMPARE(tv::folderChain(folder), chain);
    QCOMPARE(tv::joinFolder(QStringLiteral("C:\\"), QStringLiteral("x")), QStringLiteral("C:\\x"));
    QCOMPARE(tv::joinFolder(QStringLiteral("C:\\a"), QStringLiteral("x")), QStringLiteral("C:\\a\\x"));
}

void TestFolderLookup::nameOrder() {
    // Case ignored (byte order would put every capital first); names equal but for case keep a
    // fixed order; Greek and full-width letters fold too.
    QStringList names{"beta", "Gamma", "alpha", "B", "b", "Ｚ", "ａ", "Σ", "σα"};
    tv::sortNames(names);
    QCOMPARE(names, (QStringList{"alpha", "B", "b", "beta", "Gamma", "Σ", "σα", "ａ", "Ｚ"}));
}

QTEST_GUILESS_MAIN(TestFolderLookup)
#include "test_folder_lookup.moc"
