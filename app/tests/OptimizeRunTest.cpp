// Real runs through OptimizeProcessor on a worker thread, with the engine started on the main
// thread and the main loop answering the hand-overs, on files of the shared corpus.
#include "AppTestSupport.h"
#include "EngineSettingsModel.h"
#include "MainThread.h"
#include "OptFilesModel.h"
#include "OptimizeProcessor.h"
#include "SettingsModel.h"
#include "UserDefaults.h"

#include "api/Engine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace apptest;

namespace {

// Answers the flatten question and notes where it was asked.
class FlattenAnswer : public QObject {
    Q_OBJECT
public:
    int questions = 0;
    bool answer = false;
    bool askedOffMain = false;
    Q_INVOKABLE bool flatten()
    {
        ++questions;
        askedOffMain |= !mainthread::isMainThread();
        return answer;
    }
};

} // namespace

class OptimizeRunTest : public QObject {
    Q_OBJECT

    QString corpus;
    QTemporaryDir tmp;
    std::unique_ptr<UserDefaults> store;
    std::unique_ptr<SettingsModel> options;
    std::unique_ptr<OptFilesModel> model;
    std::unique_ptr<FlattenAnswer> flatten;
    RecordingAlerts alerts;

    QString corpusFile(const char* name) const { return corpus + QLatin1Char('/') + QString::fromUtf8(name); }
    QString outDir() const { return tmp.filePath(QStringLiteral("out")); }

    // One run on a worker thread while the main loop serves it, as the progress window does.
    void runOnWorker(const QString& input, FileSystem* fs = nullptr, bool alert = false)
    {
        model->reset();
        model->setOriginalFilePath(input);
        std::atomic<bool> done{false};
        std::atomic<bool> result{false};
        std::thread worker([&] {
            OptimizeProcessor processor(model.get(), options.get(), fs);
            result = processor.optimizeWithProgress(true, alert);
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done.load() && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        worker.join();
        QVERIFY(done.load());
        QVERIFY(result.load());
        // Queued progress notifications still on their way.
        QCoreApplication::processEvents();
        QCOMPARE(model->timer(), nullptr);
    }

    qint64 sizeOf(const QString& path) const { return QFileInfo(path).size(); }

private slots:
    void initTestCase()
    {
        corpus = corpusDir();
        QVERIFY2(!corpus.isEmpty(), "corpus missing: set SVTR_CORPUS");
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(outDir()));
        svtrengine::Initialize();
        store.reset(new UserDefaults(tmp.filePath(QStringLiteral("defaults.ini"))));
        options.reset(new SettingsModel(store.get()));
        // Outputs go to a folder of the test: the corpus is read-only.
        options->setSaveOptimizedFilePathMode(1);
        options->setCustomTargetPath(outDir());
        model.reset(new OptFilesModel(options.get()));
        flatten.reset(new FlattenAnswer);
        model->svProgress()->setFlattenDlgSelector(flatten.get(), "flatten");
        AlertPresenter::setShared(&alerts);
    }

    void cleanupTestCase()
    {
        AlertPresenter::setShared(nullptr);
        model.reset();
        svtrengine::Terminate();
    }

    void init()
    {
        alerts.messages.clear();
        flatten->questions = 0;
        flatten->askedOffMain = false;
        options->setFlattenEmbeddedDocumentsMode(2);
        options->setPreserveOriginalFileTimestamp(false);
    }

    void smallerTaggedOutput()
    {
        const QString input = corpusFile("poi/KEY02.pptx");
        const QString output = outDir() + QStringLiteral("/KEY02 (Sveltra).pptx");
        // An older file at the output path goes before the engine starts.
        {
            QFile old(output);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(old.write("stale") == 5);
        }
        runOnWorker(input);
        QVERIFY2(model->isOptimizeSuccess(), qPrintable(model->detailString()));
        QCOMPARE(model->optimizeFilePath(), output);
        QVERIFY(QFileInfo::exists(output));
        const qint64 in = sizeOf(input), out = sizeOf(output);
        QVERIFY(out > 0 && out < in);
        QCOMPARE(model->originalFileSizeString(), OptimizeProcessor::formatFileSize(in));
        QCOMPARE(model->optimizeFileSizeString(), OptimizeProcessor::formatFileSize(out));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+%$")).match(model->reductionString()).hasMatch());
        QVERIFY(qAbs(model->reductionPercent() - (1.0 - double(out) / in) * 100) < 1e-9);
        QCOMPARE(model->progress(), qint64(100));
        QCOMPARE(model->detailString(), QString());
        // The engine's tag is in the package.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), output, QStringLiteral("docProps/custom.xml")});
        QVERIFY(unzip.waitForFinished(60000));
        QVERIFY(unzip.readAllStandardOutput().contains("SveltraVersion"));
    }

    void nothingGainedLeavesNoOutput()
    {
        // A deck of pictures the engine cannot make smaller: its output grows by the tag.
        // (Packages rarely qualify: re-deflating their XML parts gains a little on almost any.)
        const QString input = corpusFile("format-corpus/ecdl_paris_2001.ppt");
        const QString output = outDir() + QStringLiteral("/ecdl_paris_2001 (Sveltra).ppt");
        options->setPreserveOriginalFileTimestamp(true);
        LoggingFileSystem fs;
        runOnWorker(input, &fs);
        QVERIFY2(model->isOptimizeSuccess(), qPrintable(model->detailString()));
        QVERIFY(model->reductionPercent() <= 0);
        QCOMPARE(model->optimizeFileSizeString(), QStringLiteral("--"));
        QCOMPARE(model->reductionString(), QStringLiteral("--"));
        QCOMPARE(model->originalFileSizeString(), OptimizeProcessor::formatFileSize(sizeOf(input)));
        QVERIFY(!QFileInfo::exists(output));
        // No file at first; then the times were set before the output was removed.
        QCOMPARE(fs.log, (QStringList{QStringLiteral("remove(nothing) ") + output, QStringLiteral("setTimes ") + output,
                                      QStringLiteral("remove ") + output}));
    }

    void refusedFilesGiveTheirTexts()
    {
        const struct {
            const char* file;
            const char* output;
            QString detail;
        } cases[] = {
            {"tika/testPPT_protected_passtika.pptx", "testPPT_protected_passtika (Sveltra).pptx",
             QStringLiteral("Sveltra could not optimize the file. Encrypted or password protected document.")},
            {"poi/hello-world-signed.pptx", "hello-world-signed (Sveltra).pptx",
             QStringLiteral("Sveltra could not optimize the file. Document is digitally signed.")},
        };
        for (const auto& c : cases) {
            alerts.messages.clear();
            runOnWorker(corpusFile(c.file), nullptr, true);
            QVERIFY2(!model->isOptimizeSuccess(), c.file);
            QCOMPARE(model->detailString(), c.detail);
            QCOMPARE(alerts.messages, QStringList{c.detail});
            QCOMPARE(model->reductionString(), QStringLiteral("--"));
            QVERIFY2(!QFileInfo::exists(outDir() + QLatin1Char('/') + QString::fromUtf8(c.output)), c.file);
        }
    }

    void flattenQuestionOnlyForEmbeddedDocuments()
    {
        // A plain .ppt: nothing to ask about.
        runOnWorker(corpusFile("tika/testPPT_2imgs.ppt"));
        QVERIFY2(model->isOptimizeSuccess(), qPrintable(model->detailString()));
        QCOMPARE(flatten->questions, 0);

        // Embedded documents: asked on the main thread while the worker waited.
        flatten->answer = false;
        runOnWorker(corpusFile("tika/testPPT_embeded.ppt"));
        QVERIFY2(model->isOptimizeSuccess(), qPrintable(model->detailString()));
        QVERIFY(flatten->questions >= 1);
        QVERIFY(!flatten->askedOffMain);

    }

    void unreadableSizesAfterACompletedRunFail()
    {
        // Mend: the engine completes, but the sizes cannot be read: no "100%", a failure.
        FakeFileSystem fs; // knows no file at all
        runOnWorker(corpusFile("tika/testPPT_2imgs.ppt"), &fs);
        QVERIFY(!model->isOptimizeSuccess());
        QCOMPARE(model->detailString(), QStringLiteral("Sveltra could not optimize the file. Unknown error."));
        QCOMPARE(model->reductionString(), QStringLiteral("--"));
        QVERIFY(fs.log.contains(QStringLiteral("remove ") + outDir() + QStringLiteral("/testPPT_2imgs (Sveltra).ppt")));
        QFile::remove(outDir() + QStringLiteral("/testPPT_2imgs (Sveltra).ppt"));
    }
};

QTEST_GUILESS_MAIN(OptimizeRunTest)
#include "OptimizeRunTest.moc"
