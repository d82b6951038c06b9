// The results windows around a stand-in engine on the worker: the flatten question, Cancel,
// the summary's texts, the progress texts while the window is modal, and quitting mid-run.
#include "EngineSettingsModel.h"
#include "MainThread.h"
#include "OptFilesModel.h"
#include "ResultsController.h"
#include "SettingsModel.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <functional>
#include <memory>
#include <thread>

using namespace uitest;

namespace {

// Counts how often a window was shown.
class ShowCounter : public QObject {
public:
    // The count of Show events seen since the test last set it to zero.
    int shows = 0;
    // Returning false lets every event go on to the window, so counting never changes how it
    // behaves.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// A missing label gives "<no name>" instead of a null dereference, so a failed comparison shows
// which label was absent.
QString label(QWidget* window, const char* name)
{
    auto l = window->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

} // namespace

// Drives the results windows with run bodies that the test supplies on the controller's worker.
// Each body reports its outcome through the model the way an engine run would. The fixture objects
// are shared, and init resets the counters and flatten settings before each slot.
class ResultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::unique_ptr<UserDefaults> store;
    std::unique_ptr<SettingsModel> options;
    std::unique_ptr<OptFilesModel> model;
    std::unique_ptr<ResultsController> controller;
    ScriptedPresenter presenter;
    // Both counters are installed as event filters on the controller's flatten and summary windows
    // in initTestCase.
    ShowCounter flattenShows;
    ShowCounter summaryShows;
    QStringList summary; // detail, label, path of the last summary

    // Only these paths are handed to the model. The input is never read, and the output is written
    // only by the Cancel test's completing runs.
    QString input() const { return tmp.filePath(QStringLiteral("deck.pptx")); }
    QString output() const { return tmp.filePath(QStringLiteral("deck (Sveltra).pptx")); }

    // The stand-in engine's outcome, set on the main thread as the real run does.
    void finish(bool success, double reduction, const QString& detail = QString())
    {
        // The worker blocks until the main thread has applied the outcome. The stopwatch is
        // stopped first, then the output path, success flag, reduction and detail text are set.
        mainthread::runAndWait([&] {
            model->stopStopwatch();
            model->setOptimizeFilePath(output());
            model->setIsOptimizeSuccess(success);
            model->setReductionPercent(reduction);
            model->setDetailString(detail);
        });
    }
    // The progress object was reset by the end of the last run (resetting it here could drop
    // an early Cancel).
    void startEngine() { model->startStopwatch(); }

    // The summary, when it comes up: its texts noted, then OK.
    void answerSummary()
    {
        // Also saves a screenshot of the summary before pressing OK.
        whenModal(QStringLiteral("summaryWindow"), [this](QWidget* w) {
            summary = QStringList{label(w, "resultDetailsTextField"), label(w, "fileNameLabelTextField"),
                                  label(w, "fileNameTextField")};
            screenshot(w, QStringLiteral("summary"));
            clickButton(w, QStringLiteral("okButton"));
        });
    }
    // When tickBox is set, "don't ask again" is ticked before the answer is clicked, which stores
    // the answer's mode.
    void answerFlatten(bool yes, bool tickBox = false)
    {
        whenModal(QStringLiteral("flattenWindow"), [yes, tickBox](QWidget* w) {
            screenshot(w, QStringLiteral("flatten"));
            if (tickBox)
                w->findChild<QCheckBox*>(QStringLiteral("dontAskAgainBox"))->setChecked(true);
            clickButton(w, yes ? QStringLiteral("yesButton") : QStringLiteral("noButton"));
        });
    }
    // A whole run: returns when its summary has closed.
    void run()
    {
        // The summary handler must be registered before the run, since showOptimizeProgressWindow
        // returns only when the progress window closes.
        answerSummary();
        model->setOriginalFilePath(input());
        controller->showOptimizeProgressWindow();
        QVERIFY(waitUntil([this] { return !model->optimizationInProgress(); }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        store.reset(new UserDefaults(tmp.filePath(QStringLiteral("defaults.ini"))));
        options.reset(new SettingsModel(store.get()));
        model.reset(new OptFilesModel(options.get()));
        controller.reset(new ResultsController(model.get(), options.get()));
        // The filters count each time the flatten and summary windows are shown, across every run
        // of a slot.
        controller->flattenWindow()->installEventFilter(&flattenShows);
        controller->summaryWindow()->installEventFilter(&summaryShows);
        AlertPresenter::setShared(&presenter);
    }

    void cleanupTestCase()
    {
        // Only the controller is reset here; the model and settings go with the fixture object.
        controller.reset();
        AlertPresenter::setShared(nullptr);
    }

    // QtTest calls this before each test function. It is also called by hand between the cases of
    // a table, because the counters and settings must start from zero on each case.
    void init()
    {
        flattenShows.shows = 0;
        summaryShows.shows = 0;
        summary.clear();
        presenter.alerts.clear();
        // Clears any stored "don't ask again", so the flatten question can come up again.
        model->setDontAskAgainFlattenEmbedded(false);
        options->setFlattenEmbeddedDocumentsMode(2);
    }

    void flattenIsAskedOncePerRun()
    {
        // Each case gives the mode, the user's answer in mode 2, the number of flatten windows
        // expected and the answer the engine expects. Mode 0 never asks and answers No, mode 1
        // never asks and answers Yes, and mode 2 asks once for both embedded files.
        const struct {
            qint64 mode;
            bool yes; // the user's answer in mode 2
            int questions;
            bool answer;
        } cases[] = {{0, true, 0, false}, {1, false, 0, true}, {2, true, 1, true}, {2, false, 1, false}};
        for (const auto& c : cases) {
            init();
            options->setFlattenEmbeddedDocumentsMode(c.mode);
            // Both answers start as the opposite of the expected one, so a call that never
            // happened shows up as a wrong value.
            bool answers[2] = {!c.answer, !c.answer};
            bool offMain = false;
            controller->setRunBody([&] {
                startEngine();
                // The question is asked from the worker thread, not the main thread, and this is
                // checked below.
                offMain = !mainthread::isMainThread();
                answers[0] = model->svProgress()->flattenEmbeddedObjects(L"ppt/embeddings/a.xlsx");
                answers[1] = model->svProgress()->flattenEmbeddedObjects(L"ppt/embeddings/b.docx");
                finish(true, 10);
            });
            if (c.mode == 2)
                answerFlatten(c.yes);
            run();
            QVERIFY(offMain);
            QCOMPARE(flattenShows.shows, c.questions);
            QCOMPARE(answers[0], c.answer);
            QCOMPARE(answers[1], c.answer);
            // Answering the question never changes the stored mode.
            QCOMPARE(options->flattenEmbeddedDocumentsMode(), c.mode);
            // In mode 2 the user's answer is also passed on to the shared engine settings.
            if (c.mode == 2)
                QCOMPARE(EngineSettingsModel::sharedEngineSettingsModel().getSettings()->flattenEmbeddedObjects_, c.answer);
        }
    }

    void flattenWithoutWindowsIsALine()
    {
        // Where no window can be shown the question is a line, answered by its default (Yes),
        // once a run; nothing is stored.
        std::FILE* lines = std::tmpfile();
        // The line presenter writes to a temporary file instead of standard error, so its output
        // can be read back.
        QVERIFY(lines);
        StandardErrorPresenter linePresenter(lines);
        AlertPresenter::setShared(&linePresenter);
        bool answers[2] = {false, false};
        controller->setRunBody([&] {
            startEngine();
            answers[0] = model->svProgress()->flattenEmbeddedObjects(L"a");
            answers[1] = model->svProgress()->flattenEmbeddedObjects(L"b");
            finish(true, 10);
        });
        run();
        // The scripted presenter is put back before any check, so a failed check cannot leave the
        // line presenter installed.
        AlertPresenter::setShared(&presenter);
        QCOMPARE(flattenShows.shows, 0);
        QVERIFY(answers[0] && answers[1]);
        // The file was written through the presenter, so it is rewound before it is read through
        // QFile.
        std::rewind(lines);
        QFile written;
        // QFile opens on the existing stream, and close does not close the FILE. That is why
        // fclose is still needed after it.
        QVERIFY(written.open(lines, QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("This file contains embedded documents. Do you want Sveltra to flatten them "
                                               "into pictures?\n"));
        written.close();
        std::fclose(lines);
        // The mode in memory stays 2. A fresh store on the same file shows that no flatten-mode
        // key was written.
        QCOMPARE(options->flattenEmbeddedDocumentsMode(), qint64(2));
        QCOMPARE(UserDefaults(tmp.filePath(QStringLiteral("defaults.ini"))).hasKey(QStringLiteral("flattenEmbeddedDocumentsMode")),
                 false);
    }

    void dontAskAgainStoresTheModeAlone()
    {
        // A folder and name in force for this run only (as the save dialog puts them).
        options->setSaveOptimizedFilePathMode(1);
        options->setCustomTargetPath(tmp.path());
        bool answer = true;
        controller->setRunBody([&] {
            startEngine();
            answer = model->svProgress()->flattenEmbeddedObjects(L"a");
            finish(true, 10);
        });
        // No with "don't ask again" ticked stores mode 0, so the engine is told not to flatten.
        answerFlatten(false, true);
        run();
        QVERIFY(!answer);
        QCOMPARE(options->flattenEmbeddedDocumentsMode(), qint64(0));
        {
            // Reread from the defaults file: the flatten mode was stored, but the folder mode set
            // for this run was not, so it is back at its default.
            UserDefaults reread(tmp.filePath(QStringLiteral("defaults.ini")));
            SettingsModel stored(&reread);
            QCOMPARE(stored.flattenEmbeddedDocumentsMode(), qint64(0));
            QCOMPARE(stored.saveOptimizedFilePathMode(), SettingsModel::defaultSaveOptimizedFilePathMode());
        }
        // The next run asks nothing and flattens nothing.
        answer = true;
        run();
        // The count is not reset between the two runs, so 1 means the second run showed no flatten
        // window.
        QCOMPARE(flattenShows.shows, 1);
        QVERIFY(!answer);
        // Puts back the folder mode, because later slots share the same settings object.
        options->setSaveOptimizedFilePathMode(0);
    }

    void theQuestionAddsOneSecond()
    {
        qint64 before = -1, after = -1;
        controller->setRunBody([&] {
            startEngine();
            // The elapsed seconds are read on the main thread, just after the stopwatch starts and
            // again after the question.
            mainthread::runAndWait([&] { before = model->svProgress()->elapsedSeconds(); });
            model->svProgress()->flattenEmbeddedObjects(L"a");
            mainthread::runAndWait([&] { after = model->svProgress()->elapsedSeconds(); });
            finish(true, 10);
        });
        answerFlatten(true);
        run();
        // With the run otherwise instant, the 0 before and the 1 after show that answering the
        // question adds exactly one second.
        QCOMPARE(before, qint64(0));
        QCOMPARE(after, qint64(1));
    }

    void moreInfoExplainsEmbeddedDocuments()
    {
        controller->setRunBody([&] {
            startEngine();
            model->svProgress()->flattenEmbeddedObjects(L"a");
            finish(true, 10);
        });
        whenModal(QStringLiteral("flattenWindow"), [](QWidget* w) {
            // More Info raises one information alert through the scripted presenter, and then No
            // closes the question.
            clickButton(w, QStringLiteral("moreInfoButton"));
            clickButton(w, QStringLiteral("noButton"));
        });
        run();
        QCOMPARE(presenter.alerts.size(), 1);
        const AlertRequest& alert = presenter.alerts.first();
        QCOMPARE(alert.iconName, QStringLiteral("information_icon.png"));
        QCOMPARE(alert.message, QStringLiteral("About embedded documents"));
        QCOMPARE(alert.buttons, QStringList{QStringLiteral("Close")});
        QVERIFY(alert.informativeText.startsWith(QStringLiteral("Embedded documents\n\nIt is possible")));
        QVERIFY(alert.informativeText.contains(QStringLiteral("Office documents.  For example")));
        QVERIFY(alert.informativeText.contains(QStringLiteral("\n\n\"Flattening\" embedded documents\n\nSveltra is able to \"flatten\"")));
        QVERIFY(alert.informativeText.endsWith(QStringLiteral("edited in the creating application.")));
    }

    // From the cases: a success with a positive reduction names the optimized file, while a
    // failure, or a success with a reduction of 0 or below, names the original file.
    void summaryTextsFollowTheOutcome()
    {
        const QString notReducible = QStringLiteral(
            "Sveltra has analyzed your file, and it cannot be reduced in size with the current compression settings.");
        const QString failure = QStringLiteral("Sveltra could not optimize the file. Unknown error.");
        const struct {
            bool success;
            double reduction;
            QStringList texts;
        } cases[] = {
            {true, 12.5, {QStringLiteral("File successfully optimized"), QStringLiteral("Optimized file:"), output()}},
            // A failure right after a success names the original file.
            {false, 0, {failure, QStringLiteral("Original file:"), input()}},
            {true, 0, {notReducible, QStringLiteral("Original file:"), input()}},
            {true, -3, {notReducible, QStringLiteral("Original file:"), input()}},
        };
        // The body is replaced on each case, and each run ends with its summary closed.
        for (const auto& c : cases) {
            controller->setRunBody([&] {
                startEngine();
                finish(c.success, c.reduction, c.success ? QString() : failure);
            });
            run();
            QCOMPARE(summary, c.texts);
            // The original path is cleared once the summary has closed.
            QCOMPARE(model->originalFilePath(), QString()); // reset after the summary
        }
        // The summary again, with the texts it last received.
        whenModal(QStringLiteral("summaryWindow"), [this](QWidget* w) {
            summary = QStringList{label(w, "resultDetailsTextField")};
            clickButton(w, QStringLiteral("okButton"));
        });
        // Pressing "show summary" opens the summary again with the texts of the last case, which
        // are the not-reducible ones.
        controller->showSummaryDidPress();
        QCOMPARE(summary, QStringList{notReducible});
    }

    void cancelClosesTheProgressWindowAtOnce()
    {
        // Escape and the window's close box are Cancel too.
        const struct {
            const char* how;
            std::function<void(QWidget*)> cancel;
        } ways[] = {
            {"Cancel button", [](QWidget* w) { clickButton(w, QStringLiteral("cancelButton")); }},
            {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
            {"close box", [](QWidget* w) { w->close(); }},
        };
        // Each way twice: the engine ends failed, or completes (with an output) before it
        // notices the Cancel.
        for (int i = 0; i < 2 * int(std::size(ways)); ++i) {
            // Two passes per way: i/2 picks the way and i%2 picks the outcome. For example, i = 3
            // is Escape, completed.
            const auto& way = ways[i / 2];
            const bool completes = i % 2 == 1;
            const QByteArray what = QByteArray(way.how) + (completes ? ", completed" : ", failed");
            summaryShows.shows = 0;
            // Shared with the worker, which may outlive a failed check.
            auto release = std::make_shared<std::atomic<bool>>(false);
            // The body captures release by value, so the flag outlives this pass even if the
            // worker is still running.
            controller->setRunBody([this, release, completes] {
                startEngine();
                // The worker first waits for the Cancel and then for release. This keeps it
                // blocked while the checks below run.
                while (!model->svProgress()->cancelled())
                    QThread::msleep(5);
                while (!release->load())
                    QThread::msleep(5);
                // A completing run writes an output and reports a 40% success. The test still
                // expects the cancelled summary, and expects no output file once the run is over.
                if (completes) {
                    QFile out(output());
                    if (out.open(QIODevice::WriteOnly))
                        out.write("output");
                    out.close();
                }
                finish(completes, completes ? 40 : 0,
                       completes ? QString() : QStringLiteral("Sveltra could not optimize the file. Unknown error."));
            });
            // The chosen way of cancelling is applied as soon as the progress window becomes
            // modal.
            whenModal(QStringLiteral("progressWindow"), way.cancel);
            model->setOriginalFilePath(input());
            controller->showOptimizeProgressWindow();
            // Back at once, the worker still running: the run is not over.
            QVERIFY2(!controller->progressWindow()->isVisible(), what);
            QVERIFY2(model->optimizationInProgress(), what);
            QVERIFY2(controller->workerRunning(), what);
            // No summary may appear while the worker is still held.
            QCOMPARE(summaryShows.shows, 0);
            // Registered only now, since the summary can come only after the worker is released.
            answerSummary();
            *release = true;
            QVERIFY2(waitUntil([this] { return !model->optimizationInProgress(); }), what);
            QVERIFY2(summary == (QStringList{QStringLiteral("Optimization process was cancelled."),
                                             QStringLiteral("Original file:"), input()}),
                     what + ": " + summary.join(QLatin1Char('|')).toUtf8());
            QVERIFY2(!QFile::exists(output()), what);
            // The next run is not reported as cancelled.
            controller->setRunBody([&] {
                startEngine();
                finish(true, 20);
            });
            run();
            QCOMPARE(summary.value(0), QStringLiteral("File successfully optimized"));
        }
    }

    void progressTextsMoveWhileModal()
    {
        // Linear progress over a nominal 27.5 seconds: the estimate settles at the second tick
        // ("less than 30 seconds"), then counts down ("less than 20 seconds" from the third);
        // the run stops after four and a half.
        controller->setRunBody([&] {
            startEngine();
            // 2750 units at one unit per 10 ms makes a nominal 27.5 seconds.
            model->svProgress()->size(2750, false);
            QElapsedTimer clock;
            clock.start();
            int done = 0;
            while (clock.elapsed() < 4500) {
                // The units due are the elapsed milliseconds divided by 10. For example, at 1234
                // ms, 123 are due and only the difference is reported. By 4500 ms about 450 of the
                // 2750 units, roughly 16%, are done.
                const int due = int(clock.elapsed() / 10);
                if (due > done) {
                    model->svProgress()->update(unsigned(due - done), false);
                    done = due;
                }
                QThread::msleep(5);
            }
            finish(true, 10);
        });
        QSet<QString> elapsed, remaining;
        QSet<int> bars;
        QTimer sampler;
        // Samples the elapsed text, the remaining text, the bar value and a screenshot every 100
        // ms.
        connect(&sampler, &QTimer::timeout, this, [&] {
            QWidget* progress = controller->progressWindow();
            // Samples are taken only while the progress window is the active modal widget. This
            // shows that its texts move during the modal loop.
            if (QApplication::activeModalWidget() != progress)
                return;
            elapsed << label(progress, "elapsedTimeLabel");
            remaining << label(progress, "remainingTimeLabel");
            bars << progress->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value();
            screenshot(progress, QStringLiteral("progress"));
        });
        sampler.start(100);
        run();
        sampler.stop();
        // Empty texts, such as those from before the first tick, do not count as distinct values.
        elapsed.remove(QString());
        remaining.remove(QString());
        QVERIFY2(elapsed.size() >= 3, qPrintable(QStringList(elapsed.values()).join(QLatin1Char(' '))));
        QVERIFY2(remaining.size() >= 2, qPrintable(QStringList(remaining.values()).join(QLatin1Char(' '))));
        // About 45 samples over 4.5 s must see at least 10 different bar values.
        QVERIFY(bars.size() >= 10);
    }

    void quittingMidRunWaitsWithoutASummary()
    {
        // afterCancel: the run was cancelled already and is still under way at the quit.
        for (const bool afterCancel : {false, true}) {
            summaryShows.shows = 0;
            // Counts the worker's completed trips to the main thread.
            std::atomic<int> mainHops{0};
            controller->setRunBody([&] {
                startEngine();
                // The worker keeps needing the main thread, as the real run's steps do.
                while (!model->svProgress()->cancelled()) {
                    // runAndWait blocks the worker until the main thread has run the lambda, so
                    // quitting must keep serving these calls.
                    mainthread::runAndWait([&] { ++mainHops; });
                    QThread::msleep(5);
                }
                // This last trip comes after the cancel, so a count of at least 2 shows it was
                // served during the quit.
                mainthread::runAndWait([&] { ++mainHops; });
                finish(false, 0, QStringLiteral("cancelled"));
            });
            // Without afterCancel, the quit is requested from inside the modal window. With it,
            // Cancel closes the window and the quit follows once showOptimizeProgressWindow has
            // returned.
            whenModal(QStringLiteral("progressWindow"), [&](QWidget* w) {
                // The worker is under way, going back and forth to the main thread.
                QVERIFY(waitUntil([&] { return mainHops.load() >= 1; }));
                if (afterCancel)
                    clickButton(w, QStringLiteral("cancelButton"));
                else
                    controller->stopForQuit();
            });
            model->setOriginalFilePath(input());
            controller->showOptimizeProgressWindow();
            if (afterCancel) {
                // After Cancel the worker is still blocked in its loop or its hops, so stopForQuit
                // has a live run to wait for.
                QVERIFY(controller->workerRunning());
                controller->stopForQuit();
            }
            // stopForQuit returns only once the worker has ended and the run is no longer marked
            // in progress.
            QVERIFY(!controller->workerRunning());
            QVERIFY(!model->optimizationInProgress());
            QVERIFY(mainHops.load() >= 2);
            // Whatever was still queued for the main thread shows nothing.
            QTest::qWait(100);
            QCOMPARE(summaryShows.shows, 0);
        }
    }
};

QTEST_MAIN(ResultsTest)
#include "ResultsTest.moc"
