// The small windows and parts: the length limit of a text field, the About window with its
// licence and background, and the window registry.
#include "AboutController.h"
#include "GradientBackgroundView.h"
#include "MaxLengthFormatter.h"
#include "OptFilesModel.h"
#include "ResourceManager.h"
#include "ResultsController.h"
#include "SettingsController.h"
#include "SettingsModel.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTabWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <utility>

using namespace uitest;

// Each case uses its own ini file in tmp, so the stores do not share state.
class WindowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Points the shared standard store at a temporary file before any case reads it.
        UserDefaults::useFileForStandard(tmp.filePath(QStringLiteral("standard.ini")));
    }

    void maxLengthRefusesWhatIsTooLong()
    {
        QLineEdit field;
        // The field owns the validator through its parent; 40 is the limit under test.
        field.setValidator(new MaxLengthFormatter(40, &field));
        field.show();
        field.setFocus();
        const QString forty(40, QLatin1Char('a'));
        QTest::keyClicks(&field, forty);
        QCOMPARE(field.text(), forty);
        // The 41st key press is refused, so the text stays at forty characters.
        QTest::keyClick(&field, Qt::Key_B); // the 41st
        QCOMPARE(field.text(), forty);

        // A paste that is too long leaves the text as it was; a short one goes in.
        field.setText(QStringLiteral("abc"));
        // Moves the cursor to the end without selecting, so a paste appends instead of replacing a
        // selection.
        field.end(false);
        QApplication::clipboard()->setText(QString(50, QLatin1Char('x')));
        field.paste();
        // 3 + 50 = 53 characters would pass 40, so the whole paste is refused instead of cut
        // short.
        QCOMPARE(field.text(), QStringLiteral("abc"));
        QApplication::clipboard()->setText(QStringLiteral("de"));
        field.paste();
        // 3 + 2 = 5 characters is within the limit.
        QCOMPARE(field.text(), QStringLiteral("abcde"));
        // A default-constructed formatter has no real limit: INT_MAX.
        QCOMPARE(MaxLengthFormatter().maximumLength(), INT_MAX);
    }

    void settingsAreATransactionOverTheOptions()
    {
        // Stores mode 0 and custom quality 5 on disk, so the later Cancel check compares against
        // saved values.
        UserDefaults store(tmp.filePath(QStringLiteral("settings.ini")));
        SettingsModel options(&store);
        options.setImageOptimizationMode(0);
        options.setCustomJpegQuality(5);
        QVERIFY(options.saveUserDefaults());
        SettingsController settings(&options);
        QStringList help;
        // Help requests are captured as anchors instead of opening anything.
        settings.setHelpOpener([&help](const QString& anchor) { help << anchor; });

        // The add-text field refuses its 41st character; OK with the field focused saves it.
        whenModal(QStringLiteral("settingsWindow"), [](QWidget* w) {
            screenshot(w, QStringLiteral("settings"));
            auto field = w->findChild<QLineEdit*>(QStringLiteral("namingTextField"));
            field->setFocus();
            field->selectAll();
            // Types 41 characters over the selection; the formatter keeps 40.
            QTest::keyClicks(field, QString(41, QLatin1Char('n')));
            // OK is pressed while the field still has focus, so the pending edit must be committed
            // before saving.
            clickButton(w, QStringLiteral("okButton"));
        });
        // Opens the window modally and returns only after the lambda pressed OK, which is why
        // whenModal is set up first.
        settings.showMainWindowWithTab(2);
        QCOMPARE(options.namingAddText(), QString(40, QLatin1Char('n')));
        {
            // A fresh store over the same file shows that the value reached the disk.
            UserDefaults reread(tmp.filePath(QStringLiteral("settings.ini")));
            QCOMPARE(SettingsModel(&reread).namingAddText(), QString(40, QLatin1Char('n')));
        }

        // A preset and a custom value changed, then Cancel: all as stored.
        const qint64 quality = options.jpegQuality(), size = options.displaySizeMode();
        bool changed = false;
        whenModal(QStringLiteral("settingsWindow"), [&](QWidget* w) {
            w->findChild<QComboBox*>(QStringLiteral("imageOptimizationMode"))->setCurrentIndex(3);
            w->findChild<QComboBox*>(QStringLiteral("jpegQuality"))->setCurrentIndex(8); // level 9
            // Inside the open window, changes reach the model at once: preset 3, index 8 as level
            // 9, and the custom value as well.
            changed = options.imageOptimizationMode() == 3 && options.jpegQuality() == 9 && options.customJpegQuality() == 9;
            clickButton(w, QStringLiteral("cancelButton"));
        });
        settings.showMainWindowWithTab(0);
        // The edits were live; Cancel then restores mode 0, the derived quality and size, and
        // custom quality 5.
        QVERIFY(changed);
        QCOMPARE(options.imageOptimizationMode(), qint64(0));
        QCOMPARE(options.jpegQuality(), quality);
        QCOMPARE(options.displaySizeMode(), size);
        QCOMPARE(options.customJpegQuality(), qint64(5));

        // Tab 3 keeps the tab shown last; Help asks for that tab's anchor.
        int shownTab = -1;
        whenModal(QStringLiteral("settingsWindow"), [](QWidget* w) {
            w->findChild<QTabWidget*>(QStringLiteral("tabView"))->setCurrentIndex(1);
            clickButton(w, QStringLiteral("helpButton"));
            clickButton(w, QStringLiteral("okButton"));
        });
        settings.showMainWindowWithTab(0);
        whenModal(QStringLiteral("settingsWindow"), [&shownTab](QWidget* w) {
            shownTab = w->findChild<QTabWidget*>(QStringLiteral("tabView"))->currentIndex();
            clickButton(w, QStringLiteral("helpButton"));
            clickButton(w, QStringLiteral("cancelButton"));
        });
        // Argument 3 picks no tab: the window reopens on tab 1, the one left open last time.
        settings.showMainWindowWithTab(3);
        QCOMPARE(shownTab, 1);
        // Both Help clicks happened on tab 1, so both asked for that tab's anchor.
        QCOMPARE(help, (QStringList{QStringLiteral("HiddenData"), QStringLiteral("HiddenData")}));

        // A click in the target-folder area browses only while Browse is enabled.
        ScriptedPresenter presenter;
        // One folder answer for the single browse expected in the mode 1 pass.
        presenter.panelAnswers << tmp.path();
        // Installed as the shared presenter so the settings window's folder panel is answered
        // here; set back to null after the loop.
        AlertPresenter::setShared(&presenter);
        // In mode 0 the click opens no panel, and in mode 1 it opens one, so panels grows to 0 and
        // then 1, matching pathMode.
        for (const qint64 pathMode : {0, 1}) {
            options.setSaveOptimizedFilePathMode(pathMode);
            whenModal(QStringLiteral("settingsWindow"), [](QWidget* w) {
                QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("targetFolderArea")), Qt::LeftButton);
                clickButton(w, QStringLiteral("okButton"));
            });
            settings.showMainWindowWithTab(2);
            QCOMPARE(presenter.panels.size(), int(pathMode));
        }
        AlertPresenter::setShared(nullptr);
        // The folder answered in the mode 1 pass, saved by OK, became the custom target path.
        QCOMPARE(options.customTargetPath(), tmp.path());
    }

    void displaySizesAreListedBySize()
    {
        UserDefaults store(tmp.filePath(QStringLiteral("sizes.ini")));
        SettingsModel options(&store);
        SettingsController settings(&options);
        auto sizes = settings.window()->findChild<QComboBox*>(QStringLiteral("displaySizeMode"));
        QVERIFY(sizes);
        // Listed largest area first. For example, 1600 × 1200 (1,920,000 pixels) comes before 1680
        // × 1050 (1,764,000) although it is narrower.
        const QStringList expected{
            QStringLiteral("1920 × 1200"), QStringLiteral("1920 × 1080"), QStringLiteral("1600 × 1200"),
            QStringLiteral("1680 × 1050"), QStringLiteral("1280 × 1024"), QStringLiteral("1440 × 900"),
            QStringLiteral("1280 × 800"),  QStringLiteral("1024 × 768"),  QStringLiteral("800 × 600"),
            QStringLiteral("640 × 480"),   QStringLiteral("480 × 480"),   QStringLiteral("320 × 240")};
        QStringList listed;
        for (int i = 0; i < sizes->count(); ++i)
            listed << sizes->itemText(i);
        QCOMPARE(listed, expected);

        // Each entry chosen is the display size in force, and the custom one.
        options.setImageOptimizationMode(3);
        for (int i = 0; i < expected.size(); ++i) {
            sizes->setCurrentIndex(i);
            QCOMPARE(options.displaySizeMode(), qint64(i));
            QCOMPARE(options.customDisplaySizeMode(), qint64(i));
            // The width and height in force format back to the entry's text, so the list and the
            // model agree.
            QCOMPARE(QStringLiteral("%1 × %2").arg(options.displayWidth()).arg(options.displayHeight()), expected[i]);
        }
        // A preset shows its size.
        for (const auto& [preset, shown] : {std::pair{0, 7}, std::pair{1, 2}, std::pair{2, 8}}) {
            options.setImageOptimizationMode(preset);
            QCOMPARE(sizes->currentIndex(), shown);
        }
    }

    void qualityLevelsSayWhatTheyAre()
    {
        UserDefaults store(tmp.filePath(QStringLiteral("quality.ini")));
        SettingsModel options(&store);
        SettingsController settings(&options);
        auto levels = settings.window()->findChild<QComboBox*>(QStringLiteral("jpegQuality"));
        QVERIFY(levels);
        // Ten entries; index i stands for level i + 1.
        QCOMPARE(levels->count(), 10);
        // The ends, and the levels the presets use, name what they are.
        const struct {
            int level;
            const char* text;
        } named[] = {{1, "1 (smallest file)"}, {2, "2"}, {6, "6"}, {7, "7 (Screen, Mail)"}, {8, "8 (Print)"},
                     {9, "9"}, {10, "10 (best pictures)"}};
        // Each text is read at index level − 1; only the end levels and the levels the presets use
        // carry a note.
        for (const auto& n : named)
            QCOMPARE(levels->itemText(n.level - 1), QString::fromLatin1(n.text));
        // A preset shows its level; a level chosen is the quality in force.
        for (const auto& [preset, level] : {std::pair{0, 7}, std::pair{1, 8}, std::pair{2, 7}}) {
            options.setImageOptimizationMode(preset);
            // Only the leading number is compared, so "7 (Screen, Mail)" gives "7"; preset 0 gives
            // 7, preset 1 gives 8 and preset 2 gives 7.
            QCOMPARE(levels->currentText().section(QLatin1Char(' '), 0, 0), QString::number(level));
        }
        options.setImageOptimizationMode(3);
        for (int i = 0; i < levels->count(); ++i) {
            levels->setCurrentIndex(i);
            // In mode 3, index i sets quality i + 1, from 1 to 10.
            QCOMPARE(options.jpegQuality(), qint64(i + 1));
        }
    }

    void aboutShowsNameVersionAndOk()
    {
        AboutController about;
        int mainWindowRequests = 0;
        // Counts requests for the main window; only the pass with openMainWindow true should emit
        // one.
        connect(&about, &AboutController::showMainApplicationWindow, this, [&] { ++mainWindowRequests; });
        for (const bool openMainWindow : {false, true}) {
            QStringList seen;
            whenModal(QStringLiteral("aboutWindow"), [&seen](QWidget* w) {
                seen << w->findChild<QLabel*>(QStringLiteral("versionName"))->text()
                     << w->findChild<QPushButton*>(QStringLiteral("okButton"))->text();
                screenshot(w, QStringLiteral("about"));
                clickButton(w, QStringLiteral("okButton"));
            });
            // Blocks until the lambda has pressed OK.
            about.showAboutWindow(false, openMainWindow);
            // The label carries the name and version, and the button reads OK.
            QCOMPARE(seen, (QStringList{QString::fromUtf8("Sveltra for PowerPoint\xC2\xAE v1.0.0"), QStringLiteral("OK")}));
            // OK hides the window.
            QVERIFY(!about.aboutWindow()->isVisible());
        }
        QCOMPARE(mainWindowRequests, 1);

        // No web site is set: none is shown or opened.
        QList<QUrl> opened;
        // The opener only records URLs, so nothing is launched.
        about.setUrlOpener([&opened](const QUrl& url) { opened << url; });
        about.openMoreInformation();
        QVERIFY(opened.isEmpty());
        // The site comes from the standard defaults, which hold none in this fresh file, so its
        // label stays hidden.
        QVERIFY(AboutController::companySite().isEmpty());
        auto site = [](AboutController& a) { return a.aboutWindow()->findChild<QLabel*>(QStringLiteral("companySiteTextField")); };
        QVERIFY(site(about)->isHidden());

        // One set is shown and opened.
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // A second controller is built after the key is set; the first one has already laid out
        // its hidden label.
        defaults.setObject(QStringLiteral("CompanySiteAddress"), QStringLiteral("https://maker.test/sveltra"));
        AboutController withSite;
        withSite.setUrlOpener([&opened](const QUrl& url) { opened << url; });
        withSite.openMoreInformation();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://maker.test/sveltra"))});
        QVERIFY(!site(withSite)->isHidden());
        QVERIFY(site(withSite)->text().contains(QStringLiteral("maker.test")));
        // Removed so later cases see no site.
        defaults.removeObjectForKey(QStringLiteral("CompanySiteAddress"));
    }

    void licenceShowsTheSameTextEachTime()
    {
        AboutController about;
        QStringList texts;
        // The licence window on top of the About window, twice, then OK.
        const auto readLicence = [&texts](QWidget* w) {
            texts << w->findChild<QTextBrowser*>(QStringLiteral("eulaTextView"))->toPlainText();
            screenshot(w, QStringLiteral("licence"));
            clickButton(w, QStringLiteral("closeEulaButton"));
        };
        whenModal(QStringLiteral("aboutWindow"), [&](QWidget* w) {
            // Set up before each click because the licence window runs its own modal loop inside
            // About's loop; each whenModal fires once.
            whenModal(QStringLiteral("eulaWindow"), readLicence);
            clickButton(w, QStringLiteral("showLicenseButton"));
            whenModal(QStringLiteral("eulaWindow"), readLicence);
            clickButton(w, QStringLiteral("showLicenseButton"));
            // A missing licence: an empty view, the window still opens.
            about.setLicencePath(tmp.filePath(QStringLiteral("missing.md")));
            whenModal(QStringLiteral("eulaWindow"), readLicence);
            clickButton(w, QStringLiteral("showLicenseButton"));
            clickButton(w, QStringLiteral("okButton"));
        });
        about.showAboutWindow(false, false);
        // Three openings: two identical texts, then an empty one for the missing file.
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts[0].contains(QStringLiteral("Licence Agreement")));
        QCOMPARE(texts[1], texts[0]);
        QCOMPARE(texts[2], QString());
    }

    void gradientIsBeigeAtTheBottomAndWhiteAtTheTop()
    {
        // Two heights, to check that the gradient spans the whole height rather than a fixed band.
        for (const int height : {20, 300}) {
            GradientBackgroundView view;
            view.resize(40, height);
            const QImage image = view.grab().toImage();
            QCOMPARE(image.height(), height);
            // x 20 is the middle column of the 40-pixel width; the bottom must be within 1 of
            // (248, 217, 206), and the top must be nearly white.
            const QRgb bottom = image.pixel(20, height - 1);
            const QRgb top = image.pixel(20, 0);
            QVERIFY2(qAbs(qRed(bottom) - 248) <= 1 && qAbs(qGreen(bottom) - 217) <= 1 && qAbs(qBlue(bottom) - 206) <= 1,
                     qPrintable(QStringLiteral("%1 bottom %2").arg(height).arg(bottom, 0, 16)));
            QVERIFY2(qRed(top) >= 254 && qGreen(top) >= 254 && qBlue(top) >= 254,
                     qPrintable(QStringLiteral("%1 top %2").arg(height).arg(top, 0, 16)));
        }
    }

    void registryCreatesEachControllerOnce()
    {
        UserDefaults store(tmp.filePath(QStringLiteral("defaults.ini")));
        SettingsModel options(&store);
        OptFilesModel model(&options);
        ResourceManager registry(&model, &options);

        // The count starts from here, since earlier cases have already set up About forms.
        const int setUps = AboutController::formSetUps();
        AboutController* about = registry.aboutController();
        QCOMPARE(registry.aboutController(), about);
        // Two calls and one form set up: the controller is created on first use and then reused.
        QCOMPARE(AboutController::formSetUps(), setUps + 1);

        // The flatten answer before any run creates the results controller (mode 1: no question).
        options.setFlattenEmbeddedDocumentsMode(1);
        QVERIFY(!registry.hasResultsController());
        // Asking for the answer creates the results controller even though nothing has run.
        QVERIFY(registry.flattenEmbeddedObjects());
        QVERIFY(registry.hasResultsController());
        ResultsController* results = registry.resultsController();
        QCOMPARE(registry.resultsController(), results);
        options.setFlattenEmbeddedDocumentsMode(0);
        // Mode 0 answers no here, also without a dialog, and the same controller is reused.
        QVERIFY(!registry.flattenEmbeddedObjects());
        QCOMPARE(registry.resultsController(), results);

        SettingsController* settings = registry.settingsController();
        // The settings controller is created once and reused as well.
        QCOMPARE(registry.settingsController(), settings);
    }
};

QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
