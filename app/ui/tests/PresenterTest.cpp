// The real presenter driven through the modal window it puts up: alerts answer the button
// pressed, panels the path chosen; the icons are in the resources.
#include "QtPresenter.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <pwd.h>
#include <unistd.h>

using namespace uitest;

// Each slot drives the one presenter and the one temporary folder held here, in declaration order;
// the later slots rely on initTestCase having checked the folder and set the application name.
class PresenterTest : public QObject {
    Q_OBJECT

    QtPresenter presenter;
    // The panel slots create, show and expect paths under this folder; QTemporaryDir removes it
    // when the test object is destroyed.
    QTemporaryDir tmp;

    // Builds a fresh three-button request on every call, so each comparison uses the same titles
    // the presenter was given; index 2, "Cancel", is the answer expected on Escape and when there
    // is no presenter.
    static AlertRequest threeButtons()
    {
        AlertRequest request;
        request.iconName = QStringLiteral("question_icon.png");
        request.message = QStringLiteral("Replace the file?");
        request.informativeText = QStringLiteral("It exists already.");
        request.buttons = QStringList{QStringLiteral("Replace"), QStringLiteral("Keep both"), QStringLiteral("Cancel")};
        return request;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // The alert's window title is later compared against this name.
        QApplication::setApplicationName(QStringLiteral("Sveltra"));
    }

    void iconsAreInTheResources()
    {
        // A point inside each drawn shape and its dominant colour channel.
        const struct {
            const char* name;
            QPoint inside;
            int channel; // 0 red, 1 green, 2 blue
        } cases[] = {
            {"warning_icon.png", QPoint(20, 50), 0},
            {"question_icon.png", QPoint(10, 32), 1},
            {"information_icon.png", QPoint(10, 32), 2},
        };
        // For question_icon at (10,32) with channel 1, green must exceed both red and blue; the
        // corner pixel must be fully transparent and the sampled pixel fully opaque.
        for (const auto& c : cases) {
            const QImage image = QtPresenter::icon(QString::fromLatin1(c.name)).toImage();
            QVERIFY2(!image.isNull(), c.name);
            QCOMPARE(image.size(), QSize(64, 64));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            const QRgb px = image.pixel(c.inside);
            const int channels[] = {qRed(px), qGreen(px), qBlue(px)};
            QCOMPARE(qAlpha(px), 255);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(i == c.channel || channels[c.channel] > channels[i], c.name);
        }
        // An unknown name gives a null icon rather than a failure.
        QVERIFY(QtPresenter::icon(QStringLiteral("missing_icon.png")).isNull());
    }

    void alertAnswersTheButtonPressed()
    {
        // Each pass presses a different button by its title; the handler is set up before runAlert
        // is called, since runAlert only answers once a button in the window is pressed.
        for (int pressed = 0; pressed < 3; ++pressed) {
            QStringList seen;
            whenModal(QStringLiteral("alert"), [&seen, pressed](QWidget* w) {
                auto box = qobject_cast<QMessageBox*>(w);
                QList<QString> titles;
                for (QAbstractButton* b : box->buttons())
                    titles << b->text();
                // Records text, informative text, default button title, icon width and window
                // title in that order, then the button titles, so the list can be split at index 5
                // below.
                seen << box->text() << box->informativeText() << box->defaultButton()->text();
                seen << QString::number(box->iconPixmap().width()) << box->windowTitle();
                seen << titles;
                clickButton(box, threeButtons().buttons[pressed]);
            });
            QCOMPARE(presenter.runAlert(threeButtons()), pressed);
            // The first button must be the default, the icon 64 pixels wide, and the title taken
            // from the application name.
            QCOMPARE(seen.mid(0, 5), (QStringList{QStringLiteral("Replace the file?"), QStringLiteral("It exists already."),
                                                 QStringLiteral("Replace"), QStringLiteral("64"), QStringLiteral("Sveltra")}));
            // Buttons must appear in the request's order, so an answer index maps straight to a
            // title.
            QCOMPARE(seen.mid(5), threeButtons().buttons);
        }
        // Escape declines: the last button.
        whenModal(QStringLiteral("alert"), [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(presenter.runAlert(threeButtons()), 2);
    }

    void alertFromAWorkerRunsOnTheMainThread()
    {
        // Atomic because the worker stores the answer while the main thread polls it.
        std::atomic<int> answer{-1};
        bool onMain = false;
        whenModal(QStringLiteral("alert"), [&onMain](QWidget* w) {
            onMain = QThread::currentThread() == qApp->thread();
            clickButton(w, QStringLiteral("Keep both"));
        });
        // The worker is joined only after the answer is seen, so the main thread is not held in
        // join while the alert is pending.
        std::thread worker([&] { answer = presenter.runAlert(threeButtons()); });
        QVERIFY(waitUntil([&] { return answer.load() >= 0; }));
        worker.join();
        // "Keep both" is index 1 of the request's buttons.
        QCOMPARE(answer.load(), 1);
        QVERIFY(onMain);
    }

    void withoutPresenterTheAlertDeclines()
    {
        // With no shared presenter, presentAlert answers 2, the last button, the same as Escape.
        AlertPresenter::setShared(nullptr);
        QCOMPARE(presentAlert(threeButtons()), 2);
        AlertPresenter::setShared(&presenter);
        whenModal(QStringLiteral("alert"), [](QWidget* w) { clickButton(w, QStringLiteral("Replace")); });
        // Once the presenter is shared, presentAlert shows the real window and answers the clicked
        // button.
        QCOMPARE(presentAlert(threeButtons()), 0);
        AlertPresenter::setShared(nullptr);
    }

    void withoutWindowsEachAlertIsALine()
    {
        // A tmpfile stream lets the test read back exactly what the presenter writes.
        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        StandardErrorPresenter lines(out);
        QVERIFY(!lines.showsWindows());
        const struct {
            AlertRequest request;
            int answer; // the default button: the first
        } cases[] = {
            {threeButtons(), 0},
            {AlertRequest{QStringLiteral("warning_icon.png"), QStringLiteral("Input file doesn't exist at path: \n/in/a  b.ppt."),
                          QString(), {QStringLiteral("OK")}},
             0},
            {AlertRequest{QStringLiteral("warning_icon.png"), QStringLiteral("Close it?\r\n"), QString(),
                          {QStringLiteral("Rename"), QStringLiteral("Overwrite")}, nullptr, false},
             0},
        };
        // Every request here answers 0, its first button, without showing any window.
        for (const auto& c : cases)
            QCOMPARE(lines.runAlert(c.request), c.answer);
        // A single-button alert shown through showAlert also writes one line.
        lines.showAlert(QStringLiteral("warning_icon.png"), QStringLiteral("No space left on system volume."), QStringLiteral("OK"));
        // Panels are declined.
        QCOMPARE(lines.openFile(QStringLiteral("Open"), tmp.path(), {}), QString());
        QCOMPARE(lines.saveFile(QStringLiteral("Save"), tmp.path(), QStringLiteral("a.pptx")), QString());
        QCOMPARE(lines.chooseFolder(QStringLiteral("Choose"), tmp.path()), QString());
        // Rewinds the stream so the QFile opened on the same handle reads from the start of what
        // was written.
        std::rewind(out);
        QFile written;
        QVERIFY(written.open(out, QIODevice::ReadOnly));
        // One line per alert: message and informative text are joined by a space, the space and
        // line break before the path collapse to one space while the double space inside the path
        // stays, the trailing "\r\n" is dropped, and the declined panels add nothing.
        QCOMPARE(QString::fromUtf8(written.readAll()),
                 QStringLiteral("Replace the file? It exists already.\n"
                                "Input file doesn't exist at path: /in/a  b.ppt.\n"
                                "Close it?\n"
                                "No space left on system volume.\n"));
        written.close();
        // QFile::close does not close a handle it was opened on by default, so the stream is
        // closed here.
        std::fclose(out);
    }

    void openPanelAnswersTheChosenFile()
    {
        // An empty file is created so the panel selects a file that exists.
        const QString deck = tmp.filePath(QStringLiteral("deck.pptx"));
        QFile f(deck);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QStringList filters;
        whenModal(QStringLiteral("openPanel"), [&](QWidget* w) {
            auto panel = qobject_cast<QFileDialog*>(w);
            filters = panel->nameFilters();
            panel->selectFile(deck);
            static_cast<QDialog*>(panel)->accept(); // as the panel's Open/Save button does
        });
        QCOMPARE(presenter.openFile(QStringLiteral("Open"), tmp.path(), {QStringLiteral("pptx"), QStringLiteral("ppt")}), deck);
        // The extension list becomes one filter holding both patterns, e.g. {"pptx","ppt"} gives
        // "*.pptx *.ppt".
        QCOMPARE(filters, QStringList{QStringLiteral("*.pptx *.ppt")});

        // Rejecting the panel answers an empty string, the same value the standard-error presenter
        // gives.
        whenModal(QStringLiteral("openPanel"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        QCOMPARE(presenter.openFile(QStringLiteral("Open"), tmp.path(), {}), QString());
    }

    void savePanelStartsInTheFolderWithTheName()
    {
        QString folderShown;
        whenModal(QStringLiteral("savePanel"), [&](QWidget* w) {
            auto panel = qobject_cast<QFileDialog*>(w);
            // Read from inside the handler, before accept closes the panel.
            folderShown = panel->directory().absolutePath();
            static_cast<QDialog*>(panel)->accept(); // as the panel's Open/Save button does
        });
        // The result is the starting folder joined with the proposed name, spaces and parentheses
        // unchanged.
        QCOMPARE(presenter.saveFile(QStringLiteral("Save"), tmp.path(), QStringLiteral("deck (Sveltra).pptx")),
                 tmp.filePath(QStringLiteral("deck (Sveltra).pptx")));
        // The panel opened in the folder passed as the start.
        QCOMPARE(folderShown, tmp.path());
    }

    void folderPanelAnswersAFolder()
    {
        // Creates the subfolder the panel will select; mkpath also succeeds if it already exists.
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("out")));
        whenModal(QStringLiteral("folderPanel"), [&](QWidget* w) {
            auto panel = qobject_cast<QFileDialog*>(w);
            QVERIFY(panel->fileMode() == QFileDialog::Directory);
            panel->selectFile(tmp.filePath(QStringLiteral("out")));
            static_cast<QDialog*>(panel)->accept(); // as the panel's Open/Save button does
        });
        // The chosen folder comes back as its full path.
        QCOMPARE(presenter.chooseFolder(QStringLiteral("Choose"), tmp.path()), tmp.filePath(QStringLiteral("out")));
    }

    void panelHistoryStaysInTheTestsHome()
    {
        // The panels above keep their history where Qt keeps the user's: the test's own home,
        // not the account's.
        const passwd* account = ::getpwuid(::getuid());
        QVERIFY(account && account->pw_dir);
        // Passes only when the home Qt reports differs from the passwd entry's directory.
        QVERIFY2(QDir::homePath() != QDir(QString::fromLocal8Bit(account->pw_dir)).absolutePath(),
                 "the test runs in the account's own home");
        // QFileDialog keeps its history in the user-scope QtProject settings; that file must lie
        // under the reported home.
        const QString history = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        QVERIFY2(history.startsWith(QDir::homePath() + QLatin1Char('/')), qPrintable(history));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots in order.
QTEST_MAIN(PresenterTest)
#include "PresenterTest.moc"
