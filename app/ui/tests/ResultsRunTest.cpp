// The results windows around the real engine on files of the shared corpus: Cancel at once,
// the runs after it, and the flatten question answered both ways.
#include "AppTestSupport.h"
#include "OptFilesModel.h"
#include "ResultsController.h"
#include "SettingsModel.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"

#include "api/Engine.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace uitest;

// Drives the results windows around the real engine on corpus files. One store, settings model,
// file model and controller are built in initTestCase and shared by every slot, so each slot's
// runs see the settings that earlier runs left behind.
class ResultsRunTest : public QObject {
    Q_OBJECT

    QString corpus;
    QTemporaryDir tmp;
    // The ownership chain is store, then settings, then file model, then controller. Each is built
    // from a raw pointer to the one before it, so they are built in that order and cleanup resets
    // them from the controller backwards.
    std::unique_ptr<UserDefaults> store;
    std::unique_ptr<SettingsModel> options;
    std::unique_ptr<OptFilesModel> model;
    std::unique_ptr<ResultsController> controller;
    // Installed as the shared alert presenter for the whole test, and removed again in
    // cleanupTestCase.
    ScriptedPresenter presenter;
    // Holds the detail, label and path texts of the last summary window, in that order.
    QStringList summary;
    // Counts the flatten windows answered since it was last set to zero.
    int flattenQuestions = 0;

    // Builds a path under the corpus root, for example "poi/KEY02.pptx" gives
    // "<corpus>/poi/KEY02.pptx".
    QString corpusFile(const char* name) const { return corpus + QLatin1Char('/') + QString::fromUtf8(name); }
    QString outDir() const { return tmp.filePath(QStringLiteral("out")); }

    void answerSummary()
    {
        // The handler waits up to 300000 ms because a real engine run can be long. It notes the
        // summary's three label texts and then presses OK, which closes the summary and lets the
        // run end.
        whenModal(QStringLiteral("summaryWindow"), [this](QWidget* w) {
            const auto text = [w](const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
            summary = QStringList{text("resultDetailsTextField"), text("fileNameLabelTextField"), text("fileNameTextField")};
            clickButton(w, QStringLiteral("okButton"));
        }, 300000);
    }
    void answerFlatten(bool yes)
    {
        // Each flatten window that comes up is counted and then answered with Yes or No as asked.
        whenModal(QStringLiteral("flattenWindow"), [this, yes](QWidget* w) {
            ++flattenQuestions;
            clickButton(w, yes ? QStringLiteral("yesButton") : QStringLiteral("noButton"));
        }, 300000);
    }
    // The summary handler is registered before the run starts, so it is in place when the summary
    // comes up. The run is then awaited for up to five minutes, until the model no longer reports
    // an optimization in progress.
    void run(const QString& input)
    {
        // Cleared first, so a run that shows no summary leaves an empty list rather than the texts
        // of the run before.
        summary.clear();
        answerSummary();
        model->setOriginalFilePath(input);
        controller->showOptimizeProgressWindow();
        QVERIFY(waitUntil([this] { return !model->optimizationInProgress(); }, 300000));
    }
    // Lists the member names of a zip package through the external unzip -Z1, which prints one
    // name per line.
    QStringList entries(const QString& package)
    {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
        // After a 60-second timeout or a nonzero exit, a single marker entry is returned, so any
        // check for a real member name fails instead of passing.
        if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
            return {QStringLiteral("<unzip failed>")};
        return QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        corpus = apptest::corpusDir();
        // corpusDir returns an empty string when the corpus is not configured, and the whole test
        // stops here.
        QVERIFY2(!corpus.isEmpty(), "corpus missing: set SVTR_CORPUS");
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(outDir()));
        // The engine is initialized before any model or controller exists, and it is terminated in
        // cleanupTestCase only after they are gone.
        svtrengine::Initialize();
        store.reset(new UserDefaults(tmp.filePath(QStringLiteral("defaults.ini"))));
        options.reset(new SettingsModel(store.get()));
        // Outputs go to a folder of the test: the corpus is read-only.
        options->setSaveOptimizedFilePathMode(1);
        options->setCustomTargetPath(outDir());
        model.reset(new OptFilesModel(options.get()));
        controller.reset(new ResultsController(model.get(), options.get()));
        // All alerts raised during the runs go to the scripted presenter.
        AlertPresenter::setShared(&presenter);
    }

    void cleanupTestCase()
    {
        // The controller is reset before the model it points to, and the engine is terminated
        // last.
        controller.reset();
        model.reset();
        AlertPresenter::setShared(nullptr);
        svtrengine::Terminate();
    }

    void cancelAtOnceThenRunsGoOn()
    {
        const QString input = corpusFile("shapecrawler/autoshape-case009.pptx");
        // Cancel is pressed as soon as the progress window becomes modal, before the engine can
        // finish.
        whenModal(QStringLiteral("progressWindow"), [](QWidget* w) { clickButton(w, QStringLiteral("cancelButton")); });
        summary.clear();
        answerSummary();
        model->setOriginalFilePath(input);
        controller->showOptimizeProgressWindow();
        // showOptimizeProgressWindow returns as soon as the window is closed. The engine may still
        // be running, which is why the wait below is needed.
        QVERIFY(!controller->progressWindow()->isVisible());
        QVERIFY(waitUntil([this] { return !model->optimizationInProgress(); }, 300000));
        QCOMPARE(summary, (QStringList{QStringLiteral("Optimization process was cancelled."),
                                       QStringLiteral("Original file:"), input}));
        // A cancelled run must leave no file in the output folder.
        QCOMPARE(QDir(outDir()).entryList(QDir::Files), QStringList());

        const QString key = corpusFile("poi/KEY02.pptx");
        // A run after the cancel proceeds normally: the output is named "<name> (Sveltra).pptx" in
        // the custom folder and is smaller than the input.
        run(key);
        QCOMPARE(summary, (QStringList{QStringLiteral("File successfully optimized"), QStringLiteral("Optimized file:"),
                                       outDir() + QStringLiteral("/KEY02 (Sveltra).pptx")}));
        QVERIFY(QFileInfo(outDir() + QStringLiteral("/KEY02 (Sveltra).pptx")).size() < QFileInfo(key).size());

        const QString locked = corpusFile("tika/testPPT_protected_passtika.pptx");
        // A password-protected deck fails, and the summary names the original file.
        run(locked);
        QCOMPARE(summary, (QStringList{QStringLiteral("Sveltra could not optimize the file. Encrypted or password protected document."),
                                       QStringLiteral("Original file:"), locked}));
    }

    void flattenAnswerReachesTheEngine()
    {
        const QString input = corpusFile("tika/testPPT_oleWorkbook.pptx");
        const QString output = outDir() + QStringLiteral("/testPPT_oleWorkbook (Sveltra).pptx");
        const QString workbook = QStringLiteral("ppt/embeddings/oleObject1.bin");
        // Mode 2 asks the question through the flatten window on each run, which the counter
        // checks as exactly one question.
        options->setFlattenEmbeddedDocumentsMode(2);
        for (const bool yes : {false, true}) {
            // The old output is removed, so the existence checks below reflect only this run.
            QFile::remove(output);
            flattenQuestions = 0;
            answerFlatten(yes);
            run(input);
            QCOMPARE(flattenQuestions, 1);
            // When the answer is Yes, the output must exist and must no longer hold the embedded
            // workbook. On failure, the summary texts are joined with "|" as the message.
            if (yes) {
                QVERIFY2(QFileInfo::exists(output), qPrintable(summary.join(QLatin1Char('|'))));
                QVERIFY(!entries(output).contains(workbook));
            } else if (QFileInfo::exists(output)) {
                // Not flattened: smaller for its pictures, and still with its workbook.
                QVERIFY(entries(output).contains(workbook));
            } else {
                // Nothing to gain without flattening: the input stays as it is.
                QCOMPARE(summary.value(1), QStringLiteral("Original file:"));
                // Only the start of the detail text is compared, since the rest of the sentence is
                // not checked here.
                QVERIFY2(summary.value(0).startsWith(QStringLiteral("Sveltra has analyzed your file")),
                         qPrintable(summary.value(0)));
            }
        }
    }
};

QTEST_MAIN(ResultsRunTest)
#include "ResultsRunTest.moc"
