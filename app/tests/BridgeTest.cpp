// The engine bridge: progress figures and notifications, the flatten question carried from
// the engine's thread to the main thread, cancel, paths converted for the engine, the shared
// settings object, the main-thread hop and the stopwatch driven from a worker.
#include "AppTestSupport.h"
#include "EngineSettingsModel.h"
#include "MainThread.h"
#include "OptFilesModel.h"
#include "STLStringConverter.h"
#include "SVProgress.h"
#include "SettingsModel.h"
#include "Singletons.h"
#include "UserDefaults.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Counts progress notifications and answers the flatten question, noting the thread of each.
class Target : public QObject {
    Q_OBJECT
public:
    int notifications = 0;
    int questions = 0;
    bool answer = false;
    // Sticky flags: one call made off the main thread sets them for good, so a single check at the
    // end covers every call.
    bool notifiedOffMain = false;
    bool askedOffMain = false;
    Q_INVOKABLE void progressUpdated()
    {
        ++notifications;
        notifiedOffMain |= !mainthread::isMainThread();
    }
    Q_INVOKABLE bool flatten()
    {
        ++questions;
        askedOffMain |= !mainthread::isMainThread();
        return answer;
    }
};

// Runs the main loop until `done` or the time is up.
bool spinUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // A timeout returns false, so the calling QVERIFY fails instead of the test hanging.
        if (clock.elapsed() > ms)
            return false;
        // Each slice runs the calls that workers have posted, for at most 20 ms, and then the
        // condition is checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

class BridgeTest : public QObject {
    Q_OBJECT

private slots:
    void progressSequences()
    {
        // Size announces units, Update reports units done and Fill calls fillBar. Each step lists
        // the percent, fraction and notification count expected right after it.
        enum Op { Size, Update, Fill };
        struct Step {
            Op op;
            unsigned units;
            qint64 percent;
            double fraction;
            int notifications;
        };
        // In "second size" a second announcement of 100 adds to the first: 50 of 200 is still 50
        // percent, so nothing is announced, and the final 100 units reach 200 of 200. "below a
        // whole percent" shows that notifications follow the whole percent: 5 of 1000 stays at 0
        // and sends none, while 10 of 1000 reaches 1 and sends one.
        const struct {
            const char* name;
            std::vector<Step> steps;
        } cases[] = {
            {"exact remainder", {{Size, 3, 0, 0, 0}, {Update, 1, 33, 1.0 / 3, 1}, {Update, 1, 66, 2.0 / 3, 2}, {Update, 1, 100, 1.0, 3}}},
            {"second size", {{Size, 100, 0, 0, 0}, {Update, 50, 50, 0.5, 1}, {Size, 100, 50, 0.5, 1}, {Update, 50, 75, 0.75, 2}, {Update, 100, 100, 1.0, 3}}},
            {"below a whole percent", {{Size, 1000, 0, 0, 0}, {Update, 5, 0, 0.005, 0}, {Update, 5, 1, 0.01, 1}}},
            {"fillBar after the end", {{Size, 10, 0, 0, 0}, {Update, 10, 100, 1.0, 1}, {Fill, 0, 100, 1.0, 2}}},
            {"fillBar mid-run keeps the fraction", {{Size, 10, 0, 0, 0}, {Update, 5, 50, 0.5, 1}, {Fill, 0, 100, 0.5, 2}}},
            {"zero total", {{Size, 0, 0, 0, 0}, {Update, 0, 100, 1.0, 1}}},
            // Mend: nothing announced counts as complete rather than dividing by zero.
            {"nothing announced", {{Update, 5, 100, 1.0, 1}}},
            // Mend: more than announced stays at 100 percent and a whole fraction.
            {"overshoot", {{Size, 10, 0, 0, 0}, {Update, 4, 40, 0.4, 1}, {Update, 20, 100, 1.0, 2}, {Update, 5, 100, 1.0, 2}}},
        };
        for (const auto& c : cases) {
            Target target;
            // The notification calls the named invokable of the target. On the main thread it
            // arrives without any event loop, as the counts checked after each step show.
            SVProgress p(&target, "progressUpdated");
            int i = 0;
            for (const Step& s : c.steps) {
                const QByteArray what = QByteArray(c.name) + " step " + QByteArray::number(i++);
                if (s.op == Size)
                    p.size(s.units, false);
                else if (s.op == Update)
                    QVERIFY2(!p.update(s.units, false), what);
                else
                    p.fillBar();
                QVERIFY2(p.progress() == s.percent, (what + " percent " + QByteArray::number(p.progress())).constData());
                QVERIFY2(qAbs(p.percentageComplete() - s.fraction) < 1e-12, what);
                QVERIFY2(target.notifications == s.notifications, what);
            }
            QVERIFY(!target.notifiedOffMain);
        }
        // The unit counts wrap around when more is reported than announced, as they always did.
        SVProgress p(nullptr, nullptr);
        p.size(10, false);
        p.update(25, false);
        // 10 announced less 25 done wraps the unsigned remainder to 2^64 − 15, while the total
        // stays 10.
        QCOMPARE(p.remainingUnits(), uint64_t(0) - 15);
        QCOMPARE(p.totalUnits(), uint64_t(10));
    }

    void notificationFromAWorkerIsQueued()
    {
        Target target;
        SVProgress p(&target, "progressUpdated");
        p.size(2, false);
        // update on a worker posts the notification to the main thread instead of calling the
        // target there.
        std::thread worker([&p] { p.update(1, false); });
        worker.join();
        QCOMPARE(target.notifications, 0); // the worker did not wait for the main thread
        // Only the main loop, run by spinUntil, delivers it.
        QVERIFY(spinUntil([&] { return target.notifications == 1; }));
        QVERIFY(!target.notifiedOffMain);
        // 1 of 2 announced units is 50 percent.
        QCOMPARE(p.progress(), qint64(50));
    }

    void flattenQuestionWaitsForTheMainThread()
    {
        SVProgress none(nullptr, nullptr);
        // Without a question target the answer is yes, whatever the object type.
        QVERIFY(none.flattenEmbeddedObjects(L"Excel.Sheet.8"));

        for (bool answer : {true, false}) {
            Target target;
            target.answer = answer;
            SVProgress p(nullptr, nullptr);
            p.setFlattenDlgSelector(&target, "flatten");
            std::atomic<bool> done{false};
            // Starts at the opposite of the expected answer, so only a value written by the worker
            // can pass.
            std::atomic<bool> result{!answer};
            std::thread worker([&] {
                result = p.flattenEmbeddedObjects(std::wstring());
                done = true;
            });
            // The main loop is not running: the worker waits for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QVERIFY(!done.load());
            QCOMPARE(target.questions, 0);
            // The loop delivers the question to the main thread, and the worker's call then
            // returns its answer.
            QVERIFY(spinUntil([&] { return done.load(); }));
            worker.join();
            QCOMPARE(result.load(), answer);
            QCOMPARE(target.questions, 1);
            QVERIFY(!target.askedOffMain);
            // On the main thread the question is asked at once.
            QCOMPARE(p.flattenEmbeddedObjects(std::wstring()), answer);
            QCOMPARE(target.questions, 2);
        }
    }

    void cancelStaysUntilReset()
    {
        SVProgress p(nullptr, nullptr);
        p.size(10, false);
        QVERIFY(!p.update(1, false));
        // After cancel, every update reports true, whatever units it carries, until reset.
        p.cancel();
        QVERIFY(p.update(1, false));
        QVERIFY(p.update(1, false));
        // A timer call advances the elapsed seconds, so the zero checked after reset shows that
        // reset cleared them.
        p.timer();
        p.reset();
        QVERIFY(!p.update(0, false));
        QCOMPARE(p.elapsedSeconds(), int64_t(0));
        QCOMPARE(p.totalUnits(), uint64_t(0));
    }

    void pathsConvertBothWays()
    {
        const QString path = QString::fromUtf8("/tmp/caf\xC3\xA9 \xF0\x9F\x98\x80/\xF0\x9D\x84\x9E.pptx");
        const std::wstring wide = STLStringConverter::getWstr(path);
        // One code unit for each character, the two outside the BMP included.
        QCOMPARE(wide.size(), size_t(path.toUcs4().size()));
        // QString counts UTF-16 units, and each of the two characters beyond the BMP takes two of
        // them. The wide string takes one wchar_t for each character, hence two fewer.
        QCOMPARE(wide.size(), size_t(path.size() - 2));
        QVERIFY(wide.find(wchar_t(0x1F600)) != std::wstring::npos);
        QVERIFY(wide.find(wchar_t(0x1D11E)) != std::wstring::npos);
        QCOMPARE(STLStringConverter::getNSString(wide), path);
        // An empty wide string converts to an empty QString.
        QCOMPARE(STLStringConverter::getNSString(std::wstring()), QString());
    }

    void oneSettingsObjectWithItsFirstValues()
    {
        // The model is one shared instance, and getSettings hands out one SVSettings object each
        // time. The values checked are those it starts with, before any run writes them.
        EngineSettingsModel& model = EngineSettingsModel::sharedEngineSettingsModel();
        QVERIFY(&model == &EngineSettingsModel::sharedEngineSettingsModel());
        std::shared_ptr<SVSettings> s = model.getSettings();
        QCOMPARE(s.get(), model.getSettings().get());
        QVERIFY(s->allowCropping() && s->allowResizing() && s->allowJpeg());
        QCOMPARE(s->dotsPerInch(), 100);
        // flattenEmbeddedObjects starts as yes for any object type.
        QVERIFY(s->flattenEmbeddedObjects(L"anything"));
        QCOMPARE(s->jpegFileMinPixelSize(), 1470000);
        QCOMPARE(s->jpegQualityJPEG(), 7);
        QCOMPARE(s->jpegQuality(), 7);
        QCOMPARE(s->jpegThreshold(), 0.1);
        QVERIFY(!s->preserveJPEGMetadata());
        QCOMPARE(s->targetHeight(), 1200);
        QCOMPARE(s->targetWidth(), 1600);
    }

    void mainThreadHop()
    {
        // On the main thread both forms run at once (waiting would never end).
        int ran = 0;
        mainthread::runAndWait([&] { ++ran; });
        mainthread::runQueued([&] { ++ran; });
        QCOMPARE(ran, 2);
        std::atomic<bool> onMain{false};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            // From a worker, runAndWait blocks until the main loop has run the function on the
            // main thread.
            mainthread::runAndWait([&] { onMain = mainthread::isMainThread(); });
            done = true;
        });
        QVERIFY(spinUntil([&] { return done.load(); }));
        worker.join();
        QVERIFY(onMain.load());
    }

    void stopwatchFromAWorker()
    {
        QTemporaryDir tmp;
        UserDefaults store(tmp.filePath(QStringLiteral("d.ini")));
        SettingsModel options(&store);
        OptFilesModel model(&options);
        std::atomic<int> stage{0};
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            // Started from the worker; the checks below show that its QTimer belongs to the main
            // thread and ticks through the main loop.
            model.startStopwatch();
            stage = 1;
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            model.stopStopwatch();
            stage = 2;
        });
        QVERIFY(spinUntil([&] { return stage.load() >= 1; }));
        QVERIFY(model.timer() != nullptr);
        QCOMPARE(model.timer()->thread(), QThread::currentThread());
        QVERIFY(model.timer()->isActive());
        // The timer counts while the main loop runs.
        QVERIFY(spinUntil([&] { return model.svProgress()->elapsedSeconds() >= 1; }));
        const int64_t ticked = model.svProgress()->elapsedSeconds();
        stop = true;
        QVERIFY(spinUntil([&] { return stage.load() == 2; }));
        worker.join();
        // Stopping counts one more second (a late tick of the timer may come before it).
        const int64_t elapsed = model.svProgress()->elapsedSeconds();
        QVERIFY(elapsed == ticked + 1 || elapsed == ticked + 2);
        // An elapsed time under ten seconds formats as 00:0N, minutes first and then seconds.
        QCOMPARE(model.elapsedTimeString(), QStringLiteral("00:0%1").arg(elapsed));
        // Stopping deletes the timer, so the accessor returns null.
        QCOMPARE(model.timer(), nullptr);
    }

    void sharedModelsGoBeforeTheApplication()
    {
        QTemporaryDir tmp;
        UserDefaults::useFileForStandard(tmp.filePath(QStringLiteral("standard.ini")));
        // A QPointer turns null when its object is destroyed, which shows that releaseAll deleted
        // both shared models.
        QPointer<OptFilesModel> model = OptFilesModel::sharedOptFilesModel();
        QPointer<SettingsModel> options = SettingsModel::sharedSettingsModel();
        QVERIFY(model == OptFilesModel::sharedOptFilesModel());
        // The stopwatch is left running, so the release below happens while its timer is active.
        model->startStopwatch();
        QVERIFY(model->timer()->isActive());
        // What the application object's end runs.
        singletons::releaseAll();
        QVERIFY(model.isNull());
        QVERIFY(options.isNull());
        UserDefaults::useFileForStandard(QString());
    }
};

// Runs the slots under QCoreApplication, so queued calls have a main event loop to land on without
// any window.
QTEST_GUILESS_MAIN(BridgeTest)
#include "BridgeTest.moc"
