// The built program: a SIGTERM or SIGHUP ends it through the main window's normal closing,
// so the settings of the run reach the store, as after the close box.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Whether the process has a handler for the signal yet (its SigCgt mask in /proc): from
// then on the program is loaded and a signal takes the closing path.
bool catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

} // namespace

class TestMain : public QObject {
    Q_OBJECT

private slots:
    void closingSignalSavesTheSettings_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void closingSignalSavesTheSettings() {
        QFETCH(int, signal);
        const QString program = QStringLiteral(TRESVAN_BIN_DIR "/tresvan");
        QVERIFY2(QFile::exists(program), "build the program first (target tresvan)");
        QTemporaryDir config;
        QTemporaryDir work;
        QVERIFY(config.isValid() && work.isValid());

        QProcess tresvan;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TRESVAN_SYSDIR", TRESVAN_SYSDIR_BUILD);
        env.remove("TRESVAN_DRIVES");
        tresvan.setProcessEnvironment(env);
        tresvan.setWorkingDirectory(work.path());
        tresvan.start(program, {});
        QVERIFY(tresvan.waitForStarted());
        for (int i = 0; !catches(tresvan.processId(), signal); ++i) {
            QVERIFY2(!tresvan.waitForFinished(20), tresvan.readAllStandardError().constData());
            QVERIFY2(i < 3000, "the program never got loaded");
        }
        ::kill(pid_t(tresvan.processId()), signal);
        QVERIFY(tresvan.waitForFinished(30000));
        QCOMPARE(tresvan.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tresvan.exitCode(), 0);

        QFile ini(config.path() + "/KORVEL.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        const QString here = "C:" + QString(work.path()).replace('/', '\\');
        for (const char *key :
             {"Main_WindowState", "Main_Left", "Main_Top", "Main_Width", "Main_Height", "Lzh_Opt", "Dir_In",
              "Dir_Out", "Dir_In_Yuko", "Dir_Out_Yuko", "Dir_Tmp", "UCase", "Font_Name", "Font_Size",
              "Font_Bold", "Font_Italic", "Speed", "Hiddn"})
            QVERIFY2(text.contains(QByteArray("\n") + key + '='), key);
        // The folders the lists had open at the end.
        QVERIFY(text.contains(("\nOldDir_In=" + here + '\n').toUtf8()));
        QVERIFY(text.contains(("\nOldDir_Out=" + here + '\n').toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestMain)
#include "test_main.moc"
