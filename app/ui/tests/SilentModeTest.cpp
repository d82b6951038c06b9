// The program itself in silent mode, headless: a copy of a real deck is optimized beside its
// input and the program ends with status 0, whatever folder the user stored (it is still stored
// afterwards); without a display, or on the offscreen platform, it needs no window and says
// what an alert would on standard error; wrong arguments end with the usage line.
#include "AppTestSupport.h"

#include <QDateTime>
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

    // The session of a script: no display named, no platform chosen, no runtime folder.
    QProcessEnvironment noDisplay() const
    {
        QProcessEnvironment env = environment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    // Runs the program; its exit status, or -1 when it did not end in time.
    int run(const QStringList& args, QString* errors = nullptr) { return run(environment(), args, errors); }
    int run(const QProcessEnvironment& env, const QStringList& args, QString* errors = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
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

    void noWindowIsNeeded()
    {
        // Each alert is one line on standard error, answered by its default button; the run
        // ends by itself, with the status of its outcome.
        QDir work(tmp.filePath(QStringLiteral("nowindow")));
        QVERIFY(work.mkpath(QStringLiteral(".")));
        const QString encrypted = work.filePath(QStringLiteral("locked.ppt"));
        QVERIFY(QFile::copy(corpus + QStringLiteral("/poi/Password_Protected-hello.ppt"), encrypted));
        const QString deck = work.filePath(QStringLiteral("KEY02.pptx"));
        QVERIFY(QFile::copy(corpus + QStringLiteral("/poi/KEY02.pptx"), deck));
        const QString output = work.filePath(QStringLiteral("KEY02 (Sveltra).pptx"));
        const QString lockedLine = QStringLiteral("Sveltra could not optimize the file. Encrypted or password protected document.\n");
        const QString existsLine = QStringLiteral("File already exists, do you want to overwrite it?\n");

        const struct {
            const char* what;
            QProcessEnvironment env;
            QString input;
            int status;
            QString errors;
            bool outputExists; // afterwards
        } rows[] = {
            {"offscreen, encrypted", environment(), encrypted, 3, lockedLine, false},
            {"no display, encrypted", noDisplay(), encrypted, 3, lockedLine, false},
            {"no display, a deck", noDisplay(), deck, 0, QString(), true},
            // The question's default is Rename, whose panel cannot open: nothing is overwritten.
            {"no display, the output exists", noDisplay(), deck, 1, existsLine, true},
        };
        for (const auto& r : rows) {
            const QDateTime before = QFileInfo(output).lastModified();
            QString errors;
            QVERIFY2(run(r.env, {QStringLiteral("-s"), r.input}, &errors) == r.status, r.what);
            QVERIFY2(errors == r.errors, qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(r.what), errors)));
            QVERIFY2(QFileInfo::exists(output) == r.outputExists, r.what);
            if (r.status == 1)
                QCOMPARE(QFileInfo(output).lastModified(), before);
        }
        QVERIFY(QFileInfo(output).size() < QFileInfo(deck).size());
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
