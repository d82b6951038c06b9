// The program itself in silent mode, headless: a copy of a real deck is optimized beside its
// input and the program ends with status 0, whatever folder the user stored (it is still stored
// afterwards); wrong arguments end with the usage line.
#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class SilentModeTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString corpus;
    QString configFile;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("runtime")));
        return env;
    }

    // Runs the program; its exit status, or -1 when it did not end in time.
    int run(const QStringList& args, QString* errors = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(SVTR_APP_PROGRAM), args);
        if (!p.waitForStarted(30000))
            return -1;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (errors)
            *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        corpus = apptest::corpusDir();
        QVERIFY2(!corpus.isEmpty(), "corpus missing: set SVTR_CORPUS");
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("runtime")));
        QVERIFY(QFile::setPermissions(tmp.filePath(QStringLiteral("runtime")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("custom")));
        // The program's store under the test's configuration folder, as the program finds it.
        qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
        configFile = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Sveltra"), QStringLiteral("Sveltra")).fileName();
        QVERIFY(configFile.startsWith(tmp.path()));
        QVERIFY(QDir().mkpath(QFileInfo(configFile).path()));
        apptest::writeIni(configFile, {QStringLiteral("saveOptimizedFilePathMode=1"),
                                       QStringLiteral("customTargetPath=") + tmp.filePath(QStringLiteral("custom"))});
    }

    void optimizesBesideTheInput()
    {
        QDir work(tmp.filePath(QStringLiteral("work")));
        QVERIFY(work.mkpath(QStringLiteral(".")));
        const QString input = work.filePath(QStringLiteral("KEY02.pptx"));
        QVERIFY(QFile::copy(corpus + QStringLiteral("/poi/KEY02.pptx"), input));
        QCOMPARE(run({QStringLiteral("-s"), input}), 0);
        const QFileInfo output(work.filePath(QStringLiteral("KEY02 (Sveltra).pptx")));
        QVERIFY(output.exists());
        QVERIFY(output.size() > 0 && output.size() < QFileInfo(input).size());
        QVERIFY(QDir(tmp.filePath(QStringLiteral("custom"))).isEmpty());
        QSettings stored(configFile, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("saveOptimizedFilePathMode")).toString(), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("customTargetPath")).toString(), tmp.filePath(QStringLiteral("custom")));
    }

    void wrongArgumentsShowTheUsage()
    {
        // The outcomes that show an alert first (a failed check, a failed run) are shown in
        // process, where the alert can be answered.
        for (const QStringList& args : {QStringList{QStringLiteral("-s")}, QStringList{QStringLiteral("a"), QStringLiteral("b")},
                                        QStringList{QStringLiteral("-s"), QStringLiteral("a"), QStringLiteral("b")}}) {
            QString errors;
            QCOMPARE(run(args, &errors), 1);
            QVERIFY(errors.contains(QStringLiteral("usage: sveltra-app")));
        }
    }
};

QTEST_MAIN(SilentModeTest)
#include "SilentModeTest.moc"
