// The option model over a defaults file reopened from disk, the run model's paths, texts and
// estimates, the platform layer under them (defaults store, text lookup and formats, paths),
// and the run's result steps over a file system a test controls.
#include "AppTestSupport.h"
#include "EngineSettingsModel.h"
#include "Localization.h"
#include "OptFilesModel.h"
#include "OptimizeProcessor.h"
#include "PathUtils.h"
#include "SettingsModel.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <unistd.h>

using namespace apptest;

namespace {

// A catalogue that knows one text of the application's context.
class OneTextTranslator : public QTranslator {
public:
    // Answers only Calculating... in the application's context. The null string it returns for
    // anything else counts as no translation, so the lookup falls back to the key.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == kLocalizationContext && QByteArray(source) == "Calculating...")
            return QStringLiteral("Berechnung...");
        return QString();
    }
    // Reports itself as non-empty although it loaded no catalogue file, so it is used as one that
    // holds texts.
    bool isEmpty() const override { return false; }
};

} // namespace

class ModelsTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString storePath() const { return tmp.filePath(QStringLiteral("defaults.ini")); }
    // A model over a store freshly read from the file (as after a restart).
    std::unique_ptr<UserDefaults> store;
    // The old store is dropped before the new one opens the same file. The returned model keeps a
    // pointer into store, so a model must be gone before the next reopen.
    std::unique_ptr<SettingsModel> reopen()
    {
        store.reset();
        store.reset(new UserDefaults(storePath()));
        return std::unique_ptr<SettingsModel>(new SettingsModel(store.get()));
    }

private slots:
    void initTestCase()
    {
        // The shared model reads this, never the user's own defaults.
        UserDefaults::useFileForStandard(tmp.filePath(QStringLiteral("standard.ini")));
    }

    void init()
    {
        // Each test starts with no defaults file at all.
        QFile::remove(storePath());
        store.reset();
    }

    void defaultsStoreReadsLikeTheOptionsAlwaysWere()
    {
        {
            UserDefaults d(storePath());
            d.setBool(QStringLiteral("flag"), true);
            d.setBool(QStringLiteral("off"), false);
            d.setInteger(QStringLiteral("number"), 7);
            d.setObject(QStringLiteral("text"), QStringLiteral("12 apples"));
            d.setObject(QStringLiteral("yes"), QStringLiteral("YES"));
            // Before a restart QSettings hands back the typed values.
            QCOMPARE(d.integerForKey(QStringLiteral("flag")), 1);
            // synchronize writes the values to the file; the second store below reads them back as
            // text.
            QVERIFY(d.synchronize());
        }
        UserDefaults d(storePath());
        // Each row gives a key's presence, its integer reading and its flag reading after the
        // restart. For example, "12 apples" reads as 12 and as true, and "YES" reads as 1.
        const struct {
            const char* key;
            bool present;
            qint64 integer;
            bool flag;
        } cases[] = {
            {"flag", true, 1, true}, // "true" as text after the restart: 1, not toInt()'s 0
            {"off", true, 0, false},  {"number", true, 7, true},
            {"text", true, 12, true}, {"yes", true, 1, true},
            {"absent", false, 0, false},
        };
        for (const auto& c : cases) {
            const QString key = QString::fromLatin1(c.key);
            QVERIFY2(d.hasKey(key) == c.present, c.key);
            QVERIFY2(d.integerForKey(key) == c.integer, c.key);
            QVERIFY2(d.boolForKey(key) == c.flag, c.key);
        }
        // An absent key gives a null string, not just an empty one.
        QVERIFY(d.stringForKey(QStringLiteral("absent")).isNull());
        // The integer parse skips leading spaces, keeps the sign and stops at the first non-digit,
        // so "  -42x" gives -42. A number beyond the range clamps to INT64_MAX.
        QCOMPARE(UserDefaults::integerValue(QStringLiteral("  -42x")), -42);
        QCOMPARE(UserDefaults::integerValue(QStringLiteral("99999999999999999999")), INT64_MAX);
        // The flag parse differs from the integer one: "  0t" counts as true and "no" as false.
        QCOMPARE(UserDefaults::boolValue(QStringLiteral("  0t")), true);
        QCOMPARE(UserDefaults::boolValue(QStringLiteral("no")), false);
    }

    void storeThatCannotBeWrittenSaysSo()
    {
        // A path below a regular file cannot be written, even by root.
        QFile blocker(tmp.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        UserDefaults d(tmp.filePath(QStringLiteral("blocker/defaults.ini")));
        SettingsModel model(&d);
        // A store whose file cannot be created makes saveUserDefaults return false.
        QVERIFY(!model.saveUserDefaults());
    }

    void emptyDefaults()
    {
        auto m = reopen();
        // The defaults with no file are preset 0, display size 7 at 1024 by 768, quality 7, and
        // the same folder with the added text after the name.
        QCOMPARE(m->imageOptimizationMode(), 0);
        QCOMPARE(m->displaySizeMode(), 7);
        QCOMPARE(m->displayWidth(), 1024);
        QCOMPARE(m->displayHeight(), 768);
        QCOMPARE(m->jpegQuality(), 7);
        QVERIFY(m->resizeImagesForDisplay());
        QVERIFY(m->allowImageCropping());
        QCOMPARE(m->flattenEmbeddedDocumentsMode(), 2);
        QCOMPARE(m->saveOptimizedFilePathMode(), 0);
        QCOMPARE(m->saveOptimizedFileNameMode(), 1);
        QCOMPARE(m->namingAddText(), QStringLiteral(" (Sveltra)"));
        QCOMPARE(m->namingAddTextMode(), 1);
        // The custom folder starts as the home folder.
        QCOMPARE(m->customTargetPath(), paths::homeDirectory());
        QVERIFY(!m->preserveOriginalFileTimestamp());
        QCOMPARE(m->customJpegQuality(), 7);
        QCOMPARE(m->customDisplaySizeMode(), 7);
        QVERIFY(m->customResizeImagesForDisplay());
        // With the same-folder mode, the folder shows as a fixed text and has no tooltip.
        QCOMPARE(m->visualCustomTargetPath(), QStringLiteral("Same folder as original"));
        QCOMPARE(m->visualCustomTargetPathTooltip(), QString());
    }

    void storedValuesGoThroughTheSetterRules()
    {
        // Each row holds the INI lines, then the preset, quality, display size, resize flag and
        // name mode read back. For example, "preset 1" ignores its stored quality 5 and gets 8
        // with size 2, while "custom" takes quality 4 and size 5 from the custom keys.
        const struct {
            const char* name;
            QStringList ini;
            qint64 mode, quality, display;
            bool resize;
            qint64 nameMode;
        } cases[] = {
            // The preset, read after them, decides quality and size; the stored resize flag,
            // read after the preset, decides resizing.
            {"preset 1", {"imageOptimizationMode=1", "jpegQuality=5", "resizeImagesForDisplay=true"}, 1, 8, 2, true, 1},
            {"preset 2", {"imageOptimizationMode=2", "jpegQuality=3", "displaySizeMode=1", "resizeImagesForDisplay=false"}, 2, 7, 8, false, 1},
            {"custom", {"imageOptimizationMode=3", "custimJpegQuality=4", "customDisplaySizeMode=5", "customResizeImagesForDisplay=true", "resizeImagesForDisplay=false"}, 3, 4, 5, false, 1},
            // The input's own folder always gets the added text.
            {"same folder forces the text", {"saveOptimizedFilePathMode=0", "saveOptimizedFileNameMode=false"}, 0, 7, 7, true, 1},
            {"other folder may keep the name", {"saveOptimizedFilePathMode=1", "saveOptimizedFileNameMode=false"}, 0, 7, 7, true, 0},
            // Mend: a size outside the table takes the default rather than reading past it.
            {"unknown preset, size past the table", {"imageOptimizationMode=9", "displaySizeMode=12"}, 9, 8, 0, true, 1},
            {"unknown preset, negative size", {"imageOptimizationMode=9", "displaySizeMode=-1"}, 9, 8, 0, true, 1},
            {"custom size past the table", {"imageOptimizationMode=3", "customDisplaySizeMode=99"}, 3, 7, 7, true, 1},
        };
        int n = 0;
        for (const auto& c : cases) {
            // A file of its own per case: QSettings reuses what it read of a file whose size and
            // time look unchanged, and two cases of one size written in the same instant would
            // read as the earlier one.
            const QString path = tmp.filePath(QStringLiteral("case%1.ini").arg(++n));
            // The case's lines are written to its own file, and a fresh store reads them, as after
            // a restart.
            writeIni(path, c.ini);
            store.reset();
            store.reset(new UserDefaults(path));
            auto m = std::unique_ptr<SettingsModel>(new SettingsModel(store.get()));
            const QByteArray what(c.name);
            QVERIFY2(m->imageOptimizationMode() == c.mode, what);
            QVERIFY2(m->jpegQuality() == c.quality, what);
            QVERIFY2(m->displaySizeMode() == c.display, what);
            // The width must be the table entry at the display size read back, so the width and
            // the size mode cannot drift apart.
            QVERIFY2(m->displayWidth() == displayWArray[c.display], what);
            QVERIFY2(m->resizeImagesForDisplay() == c.resize, what);
            // A stored name mode of false survives only with folder mode 1; with mode 0 it reads
            // back as 1.
            QVERIFY2(m->saveOptimizedFileNameMode() == c.nameMode, what);
        }
    }

    void savedOptionsComeBackAfterARestart()
    {
        {
            auto m = reopen();
            m->setImageOptimizationMode(3);
            // In the custom preset each setter also writes the matching custom value, as the
            // checks after the restart show.
            m->setJpegQuality(5);
            m->setDisplaySizeMode(10);
            m->setResizeImagesForDisplay(false);
            m->setAllowImageCropping(false);
            m->setFlattenEmbeddedDocumentsMode(1);
            m->setSaveOptimizedFilePathMode(1);
            m->setSaveOptimizedFileNameMode(1);
            m->setCustomTargetPath(QStringLiteral("~/Decks"));
            m->setPreserveOriginalFileTimestamp(true);
            m->setNamingAddTextMode(0);
            m->setNamingAddText(QStringLiteral("small-"));
            QVERIFY(m->saveUserDefaults());
        }
        auto m = reopen();
        QCOMPARE(m->imageOptimizationMode(), 3);
        QCOMPARE(m->jpegQuality(), 5);
        QCOMPARE(m->customJpegQuality(), 5);
        QCOMPARE(m->displaySizeMode(), 10);
        // Display size 10 is 480 by 480.
        QCOMPARE(m->displayWidth(), 480);
        QCOMPARE(m->displayHeight(), 480);
        QVERIFY(!m->resizeImagesForDisplay());
        QVERIFY(!m->customResizeImagesForDisplay());
        QVERIFY(!m->allowImageCropping());
        QCOMPARE(m->flattenEmbeddedDocumentsMode(), 1);
        QCOMPARE(m->saveOptimizedFilePathMode(), 1);
        // Stored as a flag, read as an integer: 1 after the restart.
        QCOMPARE(m->saveOptimizedFileNameMode(), 1);
        QVERIFY(m->preserveOriginalFileTimestamp());
        QCOMPARE(m->namingAddTextMode(), 0);
        QCOMPARE(m->namingAddText(), QStringLiteral("small-"));
        // "~" comes back expanded and is saved expanded.
        QCOMPARE(m->customTargetPath(), paths::homeDirectory() + QStringLiteral("/Decks"));
        QCOMPARE(store->stringForKey(QStringLiteral("customTargetPath")), paths::homeDirectory() + QStringLiteral("/Decks"));
        // The custom quality is kept as text under the key custimJpegQuality, and never under
        // customJpegQuality.
        QCOMPARE(store->stringForKey(QStringLiteral("custimJpegQuality")), QStringLiteral("5"));
        QVERIFY(!store->hasKey(QStringLiteral("customJpegQuality")));
    }

    void presetSwitchKeepsTheCustomValues()
    {
        auto m = reopen();
        m->setImageOptimizationMode(3);
        // Set while the preset is custom, so the quality, size and resize flag go to the custom
        // values too.
        m->setJpegQuality(4);
        m->setDisplaySizeMode(5);
        m->setResizeImagesForDisplay(false);
        QCOMPARE(m->customJpegQuality(), 4);
        QCOMPARE(m->customDisplaySizeMode(), 5);
        QVERIFY(!m->customResizeImagesForDisplay());
        // Preset 0 brings its own quality 7 and size 7, while the custom values are kept aside.
        m->setImageOptimizationMode(0);
        QCOMPARE(m->jpegQuality(), 7);
        QCOMPARE(m->displaySizeMode(), 7);
        // In a fixed preset the custom values stay as they were.
        m->setDisplaySizeMode(3);
        QCOMPARE(m->customDisplaySizeMode(), 5);
        QCOMPARE(m->customJpegQuality(), 4);
        // Going back to custom restores 4, 5 and the resize flag stored with them.
        m->setImageOptimizationMode(3);
        QCOMPARE(m->jpegQuality(), 4);
        QCOMPARE(m->displaySizeMode(), 5);
        QVERIFY(!m->resizeImagesForDisplay());
    }

    void reloadInCustomKeepsTheCustomValues()
    {
        // Mend: saved in a fixed preset, then the custom preset chosen in the settings window
        // and cancelled: the reload must not carry the stored plain values into the custom ones.
        writeIni(storePath(), {"imageOptimizationMode=3", "custimJpegQuality=4", "customDisplaySizeMode=5",
                               "jpegQuality=8", "displaySizeMode=0"});
        auto m = reopen();
        // In the custom preset the custom keys win: quality 4, not the stored 8.
        QCOMPARE(m->jpegQuality(), 4);
        m->setJpegQuality(6);
        m->setDisplaySizeMode(9);
        QCOMPARE(m->customJpegQuality(), 6);
        // Reloading drops the unsaved 6 and 9 from both the plain and the custom values.
        m->loadUserDefaults();
        QCOMPARE(m->customJpegQuality(), 4);
        QCOMPARE(m->customDisplaySizeMode(), 5);
        QCOMPARE(m->jpegQuality(), 4);
        QCOMPARE(m->displaySizeMode(), 5);
    }

    void derivedPropertiesAnnounce()
    {
        auto m = reopen();
        QSignalSpy custom(m.get(), &SettingsModel::imageOptimizationModeIsCustomChanged);
        QSignalSpy folder(m.get(), &SettingsModel::optimizedFileIsCustomTargetPathChanged);
        QSignalSpy visual(m.get(), &SettingsModel::visualCustomTargetPathChanged);
        QSignalSpy tooltip(m.get(), &SettingsModel::visualCustomTargetPathTooltipChanged);
        QSignalSpy nameMode(m.get(), &SettingsModel::saveOptimizedFileNameModeChanged);
        QSignalSpy sample(m.get(), &SettingsModel::sampleNameChanged);
        QSignalSpy width(m.get(), &SettingsModel::displayWidthChanged);

        // Entering custom announces the flag once and the width at least once, as the size may
        // change with the preset.
        m->setImageOptimizationMode(3);
        QCOMPARE(custom.count(), 1);
        QVERIFY(m->imageOptimizationModeIsCustom());
        QVERIFY(width.count() >= 1);

        // The shown folder is announced even while the same-folder mode keeps it out of use.
        m->setCustomTargetPath(QStringLiteral("/srv/out"));
        QCOMPARE(visual.count(), 1);
        // Switching to a custom folder announces the flag, the shown folder and its tooltip. The
        // name mode stays 1, so it is not announced.
        m->setSaveOptimizedFilePathMode(1);
        QCOMPARE(folder.count(), 1);
        QCOMPARE(visual.count(), 2);
        QCOMPARE(tooltip.count(), 1);
        QCOMPARE(nameMode.count(), 0);
        QVERIFY(m->optimizedFileIsCustomTargetPath());
        QCOMPARE(m->visualCustomTargetPath(), QStringLiteral("/srv/out"));
        QCOMPARE(m->visualCustomTargetPathTooltip(), QStringLiteral("/srv/out"));
        // Name mode 0 is kept only with a custom folder; back in the same folder it is forced to
        // 1.
        m->setSaveOptimizedFileNameMode(0);
        m->setSaveOptimizedFilePathMode(0);
        QCOMPARE(m->saveOptimizedFileNameMode(), 1);
        QVERIFY(m->namingModeIsCustom());

        // Announce-only setters store nothing.
        const QString before = m->sampleName();
        // setSampleName only announces; the sample is computed from the naming options.
        m->setSampleName(QStringLiteral("ignored"));
        QCOMPARE(sample.count(), 1);
        QCOMPARE(m->sampleName(), before);
        // Changing where the text goes announces the sample.
        m->setNamingAddTextMode(0);
        QCOMPARE(sample.count(), 2);
        // The add-text itself announces nothing derived.
        m->setNamingAddText(QStringLiteral("x"));
        QCOMPARE(sample.count(), 2);
    }

    void sampleNamePlacesTheAddText()
    {
        auto m = reopen();
        // Mode 1 puts the added text after the base name and mode 0 before it; an empty text
        // leaves File.ppt.
        QCOMPARE(m->sampleName(), QStringLiteral("File (Sveltra).ppt"));
        m->setNamingAddTextMode(0);
        QCOMPARE(m->sampleName(), QStringLiteral(" (Sveltra)File.ppt"));
        m->setNamingAddText(QString());
        QCOMPARE(m->sampleName(), QStringLiteral("File.ppt"));
    }

    void emptyAddTextStaysUntilSaved()
    {
        // An empty stored text reads as empty but not null, so it is kept until the next save.
        writeIni(storePath(), {"namingAddText="});
        auto m = reopen();
        QCOMPARE(m->namingAddText(), QString());
        QVERIFY(!m->namingAddText().isNull());
        QSignalSpy sample(m.get(), &SettingsModel::sampleNameChanged);
        // Saving replaces the empty text with the default and announces the sample; the reopened
        // store reads the default too.
        QVERIFY(m->saveUserDefaults());
        QCOMPARE(sample.count(), 1);
        QCOMPARE(m->namingAddText(), QStringLiteral(" (Sveltra)"));
        QCOMPARE(reopen()->namingAddText(), QStringLiteral(" (Sveltra)"));
    }

    void copyIsIndependent()
    {
        auto m = reopen();
        m->setImageOptimizationMode(2);
        m->setNamingAddText(QStringLiteral("-a"));
        // copy takes the values as they are and follows none of the later changes. Preset 2 gives
        // display size 8, where preset 1 would give 2.
        std::unique_ptr<SettingsModel> c(m->copy());
        QCOMPARE(c->imageOptimizationMode(), 2);
        QCOMPARE(c->displaySizeMode(), 8);
        QCOMPARE(c->namingAddText(), QStringLiteral("-a"));
        m->setNamingAddText(QStringLiteral("-b"));
        m->setImageOptimizationMode(1);
        QCOMPARE(c->namingAddText(), QStringLiteral("-a"));
        QCOMPARE(c->displaySizeMode(), 8);
        // The copy is a separate object, never the shared model.
        QVERIFY(c.get() != SettingsModel::sharedSettingsModel());
    }

    void pathHelpers()
    {
        const struct {
            const char* path;
            const char* last;
            const char* folder;
            const char* base;
        } cases[] = {
            {"/tmp/deck.pptx", "deck.pptx", "/tmp", "/tmp/deck"},
            {"/deck.pptx", "deck.pptx", "/", "/deck"},
            {"deck.pptx", "deck.pptx", "", "deck"},
            {"/tmp/quarterly.final.pptx", "quarterly.final.pptx", "/tmp", "/tmp/quarterly.final"},
            {"/tmp/dir.d/notes", "notes", "/tmp/dir.d", "/tmp/dir.d/notes"},
            {"/tmp/.profile", ".profile", "/tmp", "/tmp/.profile"},
            {"/tmp//sub/", "sub", "/tmp", "/tmp/sub"},
            {"/", "/", "/", "/"},
        };
        // Repeated and trailing slashes are dropped. A dot in a folder name, or at the start of a
        // name, is no extension. "/" stays "/" in all three helpers.
        for (const auto& c : cases) {
            const QString p = QString::fromUtf8(c.path);
            QVERIFY2(paths::lastPathComponent(p) == QString::fromUtf8(c.last), c.path);
            QVERIFY2(paths::stringByDeletingLastPathComponent(p) == QString::fromUtf8(c.folder), c.path);
            QVERIFY2(paths::stringByDeletingPathExtension(p) == QString::fromUtf8(c.base), c.path);
        }
        const QString home = paths::homeDirectory();
        // Only a leading ~ expands: ~ alone and ~/ go to the home folder, ~root goes to that
        // user's home, and an unknown user is left as written.
        QCOMPARE(paths::stringByExpandingTildeInPath(QStringLiteral("~")), home);
        QCOMPARE(paths::stringByExpandingTildeInPath(QStringLiteral("~/a")), home + QStringLiteral("/a"));
        QCOMPARE(paths::stringByExpandingTildeInPath(QStringLiteral("/a/~")), QStringLiteral("/a/~"));
        QCOMPARE(paths::stringByExpandingTildeInPath(QStringLiteral("~root/x")), QStringLiteral("/root/x"));
        QCOMPARE(paths::stringByExpandingTildeInPath(QStringLiteral("~no-such-user-here/x")), QStringLiteral("~no-such-user-here/x"));
    }

    void textLookupAndFormats()
    {
        // With no catalogue installed, the source text comes back.
        QCOMPARE(localizedString("Calculating..."), QStringLiteral("Calculating..."));
        OneTextTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(localizedString("Calculating..."), QStringLiteral("Berechnung..."));
        QCOMPARE(localizedString("About minute"), QStringLiteral("About minute")); // missing: the key
        // Removed so that later tests read the source texts again.
        QCoreApplication::removeTranslator(&translator);

        // The specifiers work like printf. %@ takes a string, and a null one prints nothing. %02d
        // pads but never cuts, giving 100:00. %1.2f rounds to 2.35. %C takes a code point beyond
        // the BMP, and %% is a percent sign. A specifier with no argument left, an unknown one,
        // and a lone % at the end all stay as written.
        const struct {
            const char* format;
            QVariantList args;
            QString expected;
        } cases[] = {
            {"%@File%@.ppt", {QString(), QStringLiteral(" (S)")}, QStringLiteral("File (S).ppt")},
            {"%02d:%02d", {qint64(62), qint64(5)}, QStringLiteral("62:05")},
            {"%02d:%02d", {qint64(100), qint64(0)}, QStringLiteral("100:00")},
            {"%d KB", {qint64(999)}, QStringLiteral("999 KB")},
            {"%d", {qint64(-7)}, QStringLiteral("-7")},
            {"%1.2f MB", {2.345678}, QStringLiteral("2.35 MB")},
            {"%d%%", {qint64(3)}, QStringLiteral("3%")},
            {"%C!", {uint(0x1F600)}, QString::fromUtf8("\xF0\x9F\x98\x80!")},
            {"100%% %@", {QStringLiteral("x")}, QStringLiteral("100% x")},
            {"%@ and %@", {QStringLiteral("one")}, QStringLiteral("one and %@")},
            {"%q?", {qint64(1)}, QStringLiteral("%q?")},
            {"end %", {}, QStringLiteral("end %")},
        };
        for (const auto& c : cases)
            QVERIFY2(formatString(QString::fromUtf8(c.format), c.args) == c.expected,
                     qPrintable(QString::fromUtf8(c.format) + QStringLiteral(" -> ") + formatString(QString::fromUtf8(c.format), c.args)));
    }

    void composedOutputPaths()
    {
        const QString home = paths::homeDirectory();
        // Each row holds the input, the folder mode, the custom folder, the name mode, where the
        // text goes, a name chosen for the run, and the path expected.
        const struct {
            const char* name;
            const char* input;
            qint64 pathMode;
            const char* target;
            qint64 nameMode, addTextMode;
            const char* chosenName;
            QString expected;
        } cases[] = {
            {"defaults", "/work/deck.pptx", 0, "~", 1, 1, "", QStringLiteral("/work/deck (Sveltra).pptx")},
            {"input under /", "/deck.pptx", 0, "~", 1, 1, "", QStringLiteral("/deck (Sveltra).pptx")},
            {"~ target", "/work/deck.pptx", 1, "~/out", 1, 1, "", home + QStringLiteral("/out/deck (Sveltra).pptx")},
            {"target /", "/work/deck.pptx", 1, "/", 1, 1, "", QStringLiteral("/deck (Sveltra).pptx")},
            {"two dots", "/work/quarterly.final.pptx", 0, "~", 1, 1, "", QStringLiteral("/work/quarterly.final (Sveltra).pptx")},
            {"add-text mode 0", "/work/deck.pptx", 0, "~", 1, 0, "", QStringLiteral("/work/ (Sveltra)deck.pptx")},
            {"no extension", "/work/notes", 0, "~", 1, 1, "", QStringLiteral("/work/notes (Sveltra)")},
            {"keep the name elsewhere", "/work/deck.pptx", 1, "/srv", 0, 1, "", QStringLiteral("/srv/deck.pptx")},
            {"chosen name", "/work/deck.pptx", 1, "/srv", 1, 0, "mine.pptx", QStringLiteral("/srv/mine.pptx")},
            {"chosen name, keep mode", "/work/deck.pptx", 0, "~", 0, 1, "mine.pptx", QStringLiteral("/work/mine.pptx")},
            {"bare name: current folder", "deck.pptx", 0, "~", 1, 1, "", QDir::currentPath() + QStringLiteral("/deck (Sveltra).pptx")},
        };
        // With the defaults, the same folder /work, name mode 1 and the text after the base name
        // give /work/deck (Sveltra).pptx. A target of / gives /deck (Sveltra).pptx with no doubled
        // slash. A chosen name replaces the composed name in either name mode.
        for (const auto& c : cases) {
            auto options = reopen();
            options->setSaveOptimizedFilePathMode(c.pathMode);
            options->setCustomTargetPath(QString::fromUtf8(c.target));
            options->setSaveOptimizedFileNameMode(c.nameMode);
            options->setNamingAddTextMode(c.addTextMode);
            OptFilesModel model(options.get());
            model.setOriginalFilePath(QString::fromUtf8(c.input));
            model.setOptimizeFileName(QString::fromUtf8(c.chosenName));
            // The spy starts after setOriginalFilePath, so the one announcement counted comes from
            // composeInOutPath.
            QSignalSpy valid(&model, &OptFilesModel::originalFilePathIsValidChanged);
            QString in, out;
            model.composeInOutPath(in, out);
            QVERIFY2(out == c.expected, qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") + out));
            QCOMPARE(model.optimizeFilePath(), out);
            QCOMPARE(model.originalFilePath(), in);
            // The input comes back absolute; a bare name is taken in the current folder.
            QVERIFY(in.startsWith(QLatin1Char('/')));
            QCOMPARE(valid.count(), 1);
            QVERIFY(model.originalFilePathIsValid());
        }
    }

    void remainingTimeSettlesAndReads()
    {
        auto options = reopen();
        OptFilesModel model(options.get());
        SVProgress& p = *model.svProgress();
        // 99 seconds, then 98: the second agrees within 20 percent and settles the estimate.
        p.size(100, false);
        p.update(1, false);
        // Each tick counts one second, so two ticks show 00:02.
        model.tick();
        // A first estimate alone is not shown.
        QVERIFY(!model.showEstimate());
        QCOMPARE(model.remainingTimeString(), QStringLiteral("Calculating..."));
        p.update(1, false);
        model.tick();
        QVERIFY(model.showEstimate());
        QCOMPARE(model.remainingTimeString(), QStringLiteral("about 2 minutes"));
        QCOMPARE(model.elapsedTimeString(), QStringLiteral("00:02"));

        const struct {
            double seconds;
            QString text;
        } texts[] = {
            {0, QStringLiteral("less than 10 seconds")},   {9.9, QStringLiteral("less than 10 seconds")},
            {54, QStringLiteral("less than 50 seconds")},  {55, QStringLiteral("less than 60 seconds")},
            {89, QStringLiteral("About minute")},          {90, QStringLiteral("about 2 minutes")},
            {3725, QStringLiteral("about 62 minutes")},
        };
        // The table pins the bounds. Under a minute the seconds round to a ten (54 to 50, 55 to
        // 60), 89 is still one minute, and from 90 on the minutes round (3725 seconds to 62).
        for (const auto& t : texts)
            QCOMPARE(OptFilesModel::remainingTimeText(t.seconds), t.text);

        // Elapsed 3725 seconds: 62 minutes and 5 seconds.
        model.reset();
        // 3724 timer calls plus the tick's own second make the 3725.
        for (int i = 0; i < 3724; ++i)
            p.timer();
        model.tick();
        QCOMPARE(model.elapsedTimeString(), QStringLiteral("62:05"));
    }

    void overshootGivesNoNegativeEstimate()
    {
        // Mend: more reported than announced keeps the fraction at 1, so the estimate is 0.
        auto options = reopen();
        OptFilesModel model(options.get());
        SVProgress& p = *model.svProgress();
        p.size(10, false);
        p.update(25, false);
        // 25 of 10 units still counts as a whole fraction.
        QCOMPARE(p.percentageComplete(), 1.0);
        model.tick();
        // Here one tick is enough to show the estimate, which is zero seconds.
        QVERIFY(model.showEstimate());
        QCOMPARE(model.remainingTimeString(), QStringLiteral("less than 10 seconds"));
    }

    void resetClearsTheRun()
    {
        auto options = reopen();
        OptFilesModel model(options.get());
        model.setOriginalFilePath(QStringLiteral("/work/deck.pptx"));
        model.setOptimizeFileName(QStringLiteral("x.pptx"));
        model.setDetailString(QStringLiteral("bad"));
        model.setIsOptimizeSuccess(true);
        model.setReductionPercent(12);
        model.setDontAskAgainFlattenEmbedded(true);
        model.svProgress()->size(2, false);
        model.svProgress()->update(2, false);
        model.svProgress()->cancel();
        // Copies the progress figure into the model: 2 of 2 units is 100.
        model.progressUpdated();
        QCOMPARE(model.progress(), 100);
        model.tick();

        // resetOnCancel clears the run's figures, texts, answers and cancel flag, but keeps the
        // success flag and the input path. reset then clears the path as well.
        model.resetOnCancel();
        QCOMPARE(model.progress(), 0);
        QCOMPARE(model.elapsedTimeString(), QStringLiteral("00:00"));
        QCOMPARE(model.remainingTimeString(), QStringLiteral("Calculating..."));
        QCOMPARE(model.detailString(), QString());
        QCOMPARE(model.optimizeFileName(), QString());
        QCOMPARE(model.reductionPercent(), 0.0);
        QVERIFY(!model.dontAskAgainFlattenEmbedded());
        QVERIFY(!model.svProgress()->cancelled());
        QCOMPARE(model.svProgress()->elapsedSeconds(), 0);
        QVERIFY(model.isOptimizeSuccess());
        QCOMPARE(model.originalFilePath(), QStringLiteral("/work/deck.pptx"));
        model.reset();
        QCOMPARE(model.originalFilePath(), QString());
        QVERIFY(!model.originalFilePathIsValid());
    }

    void sizeAndReductionTexts()
    {
        const struct {
            qint64 bytes;
            QString text;
        } sizes[] = {
            {0, QStringLiteral("0 KB")},        {499, QStringLiteral("0 KB")},
            {500, QStringLiteral("1 KB")},      {999499, QStringLiteral("999 KB")},
            {999500, QStringLiteral("1000 KB")}, {1000000, QStringLiteral("1.00 MB")},
            {2345678, QStringLiteral("2.35 MB")},
        };
        // Sizes count in thousands. Below 1,000,000 bytes they show whole KB rounded at 500, so
        // 999500 is still 1000 KB. From 1,000,000 bytes they show MB with two decimals.
        for (const auto& s : sizes)
            QCOMPARE(OptimizeProcessor::formatFileSize(s.bytes), s.text);
        const struct {
            double reduction;
            QString text;
        } reductions[] = {
            {0.4, QStringLiteral("< 1%")}, {1.0, QStringLiteral("< 1%")}, {1.5, QStringLiteral("2%")},
            {2.5, QStringLiteral("3%")},   {99.6, QStringLiteral("100%")}, {0.0, QStringLiteral("--")},
            {-3.0, QStringLiteral("--")},
        };
        // Up to 1 percent shows < 1%. Above that, halves round up (1.5 to 2, 2.5 to 3). Zero or
        // less shows --.
        for (const auto& r : reductions)
            QCOMPARE(OptimizeProcessor::reductionText(r.reduction), r.text);
    }

    void completedRunFigures()
    {
        // Each row holds the sizes, whether times are kept and whether each size can be read. It
        // then gives the acceptance, the three texts, and the file-system changes in order.
        const QString in = QStringLiteral("/in/deck.pptx"), out = QStringLiteral("/out/deck (Sveltra).pptx");
        const struct {
            const char* name;
            qint64 inSize, outSize;
            bool preserve, inReadable, outPresent;
            bool accepted;
            QString original, optimized, reduction;
            QStringList log;
        } cases[] = {
            {"halved", 2000000, 1000000, false, true, true, true, QStringLiteral("2.00 MB"), QStringLiteral("1.00 MB"), QStringLiteral("50%"), {}},
            {"halved, times kept", 2000000, 1000000, true, true, true, true, QStringLiteral("2.00 MB"), QStringLiteral("1.00 MB"), QStringLiteral("50%"), {"setTimes " + out}},
            {"below one percent", 1000, 996, false, true, true, true, QStringLiteral("1 KB"), QStringLiteral("1 KB"), QStringLiteral("< 1%"), {}},
            // Not smaller: times set first, then the output goes.
            {"same size, times kept", 1000, 1000, true, true, true, true, QStringLiteral("1 KB"), QStringLiteral("--"), QStringLiteral("--"), {"setTimes " + out, "remove " + out}},
            {"larger", 1000, 1200, false, true, true, true, QStringLiteral("1 KB"), QStringLiteral("--"), QStringLiteral("--"), {"remove " + out}},
            // Mend: sizes that cannot be read, or an empty input, are no result at all.
            {"input size unreadable", 1000, 500, false, false, true, false, QString(), QString(), QString(), {}},
            {"output missing", 1000, 500, false, true, false, false, QString(), QString(), QString(), {}},
            {"empty input", 0, 0, false, true, true, false, QString(), QString(), QString(), {}},
        };
        // 2,000,000 bytes to 1,000,000 shows 2.00 MB, 1.00 MB and 50%. 1000 to 996 is 0.4 percent
        // and shows < 1%. An output that is not smaller is removed and its texts become --, yet
        // the run still counts as accepted.
        for (const auto& c : cases) {
            const QByteArray what(c.name);
            FakeFileSystem fs;
            // Input and output get different times, so a kept time can be seen on the output
            // afterwards.
            fs.addFile(in, c.inSize, 1000000);
            fs.entries[in].sizeReadable = c.inReadable;
            if (c.outPresent)
                fs.addFile(out, c.outSize, 2000000);
            auto options = reopen();
            options->setPreserveOriginalFileTimestamp(c.preserve);
            OptFilesModel model(options.get());
            OptimizeProcessor processor(&model, options.get(), &fs);
            QVERIFY2(processor.processResultFiles(in, out) == c.accepted, what);
            // The log also fixes the order: times are set before an output that is not smaller is
            // removed.
            QVERIFY2(fs.log == c.log, (what + ": " + fs.log.join(QLatin1Char(',')).toUtf8()).constData());
            if (!c.accepted) {
                QVERIFY2(!model.isOptimizeSuccess(), what);
                continue;
            }
            QVERIFY2(model.isOptimizeSuccess(), what);
            QVERIFY2(model.originalFileSizeString() == c.original, what);
            QVERIFY2(model.optimizeFileSizeString() == c.optimized, what);
            QVERIFY2(model.reductionString() == c.reduction, what);
            // An output that remains carries the input's modification time.
            if (c.preserve && fs.exists(out))
                QVERIFY2(fs.entries[out].times.modified.tv_sec == 1000000, what);
        }
    }

    void failedRunTexts()
    {
        // Error code 3 gives the signed text, 2 the encrypted one, and any other code the
        // unknown-error text.
        const struct {
            int error;
            QString detail;
        } cases[] = {
            {3, QStringLiteral("Sveltra could not optimize the file. Document is digitally signed.")},
            {2, QStringLiteral("Sveltra could not optimize the file. Encrypted or password protected document.")},
            {1, QStringLiteral("Sveltra could not optimize the file. Unknown error.")},
            {0, QStringLiteral("Sveltra could not optimize the file. Unknown error.")},
        };
        for (const auto& c : cases) {
            for (bool alert : {false, true}) {
                auto options = reopen();
                OptFilesModel model(options.get());
                model.setReductionPercent(7);
                RecordingAlerts alerts;
                // The recorder is the shared presenter only for this call, and it is unset before
                // it leaves scope.
                AlertPresenter::setShared(&alerts);
                OptimizeProcessor processor(&model, options.get());
                // With the flag set, the detail text also goes out as one warning alert. The
                // figures become -- while the reduction percent keeps its 7.
                processor.processErrorResult(c.error, alert);
                AlertPresenter::setShared(nullptr);
                QCOMPARE(model.detailString(), c.detail);
                QVERIFY(!model.isOptimizeSuccess());
                QCOMPARE(model.originalFileSizeString(), QStringLiteral("--"));
                QCOMPARE(model.optimizeFileSizeString(), QStringLiteral("--"));
                QCOMPARE(model.reductionString(), QStringLiteral("--"));
                QCOMPARE(model.reductionPercent(), 7.0);
                QCOMPARE(alerts.messages, alert ? QStringList{c.detail} : QStringList{});
                if (alert)
                    QCOMPARE(alerts.icons, QStringList{QStringLiteral("warning_icon.png")});
            }
        }
    }

    void outputPathIsClearedButNeverAFolder()
    {
        auto options = reopen();
        OptFilesModel model(options.get());
        model.setOriginalFilePath(QStringLiteral("/in/deck.pptx"));
        const QString out = QStringLiteral("/in/deck (Sveltra).pptx");
        {
            FakeFileSystem fs;
            fs.addFile(out, 10);
            OptimizeProcessor processor(&model, options.get(), &fs);
            QString in, o;
            // Composing the paths removes a file that is already at the output path.
            processor.composeInOutPath(in, o);
            QCOMPARE(o, out);
            QVERIFY(!fs.exists(out));
        }
        // Mend: a folder at the output path stays, and the run fails without the engine.
        FakeFileSystem fs;
        fs.addFolder(out);
        OptimizeProcessor processor(&model, options.get(), &fs);
        // A folder at the output path is left alone. The run ends as failed, with the
        // unknown-error text and no stopwatch left.
        QVERIFY(processor.optimizeWithProgress(true, false));
        QVERIFY(fs.isFolder(out));
        QVERIFY(!model.isOptimizeSuccess());
        QCOMPARE(model.detailString(), QStringLiteral("Sveltra could not optimize the file. Unknown error."));
        QCOMPARE(model.timer(), nullptr);
    }

    void outputPathNamingTheInputKeepsTheInput()
    {
        // Mend: kept name in the input's own folder (chosen as a custom folder): the output
        // path is the input. Clearing the output path would delete the input.
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("deck.pptx"));
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Four bytes, so the size check after the run shows that the input was not rewritten.
        QCOMPARE(f.write("PK\x03\x04", 4), qint64(4));
        f.close();
        auto options = reopen();
        options->setSaveOptimizedFilePathMode(1);
        options->setCustomTargetPath(dir.path());
        options->setSaveOptimizedFileNameMode(0);
        OptFilesModel model(options.get());
        model.setOriginalFilePath(input);
        OptimizeProcessor processor(&model, options.get());
        QVERIFY(processor.optimizeWithProgress(true, false));
        // The output path equals the input, yet the input is still there with its four bytes, and
        // the run is failed.
        QCOMPARE(model.optimizeFilePath(), input);
        QVERIFY(QFile::exists(input));
        QCOMPARE(QFileInfo(input).size(), qint64(4));
        QVERIFY(!model.isOptimizeSuccess());
        QCOMPARE(model.detailString(), QStringLiteral("Sveltra could not optimize the file. Unknown error."));
    }

    void systemFileSystem()
    {
        QTemporaryDir dir;
        PosixFileSystem fs;
        const QString file = dir.filePath(QStringLiteral("a.pptx"));
        const QString link = dir.filePath(QStringLiteral("link.pptx"));
        const QString hard = dir.filePath(QStringLiteral("hard.pptx"));
        const QString folder = dir.filePath(QStringLiteral("folder"));
        const QString folderLink = dir.filePath(QStringLiteral("folder-link"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("12345", 5), qint64(5));
        f.close();
        QVERIFY(QFile::link(file, link));
        // A hard link made with POSIX link(), so sameFile must compare file identity, not path
        // text.
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()) == 0);
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::link(folder, folderLink));

        qint64 bytes = -1;
        QVERIFY(fs.size(file, bytes));
        QCOMPARE(bytes, qint64(5));
        QVERIFY(!fs.size(folder, bytes));
        QVERIFY(!fs.size(dir.filePath(QStringLiteral("none")), bytes));
        QVERIFY(fs.freeBytes(dir.path(), bytes) && bytes > 0);
        QVERIFY(fs.isFolder(folder) && fs.isSearchable(folder) && !fs.isFolder(file));
        QVERIFY(fs.exists(link) && fs.isReadable(file) && fs.isWritable(file));
        QVERIFY(fs.sameFile(file, hard));
        // sameFile follows the symbolic link and resolves ./ in the path, but a folder is not the
        // file.
        QVERIFY(fs.sameFile(file, link));
        QVERIFY(fs.sameFile(file, dir.path() + QStringLiteral("/./a.pptx")));
        QVERIFY(!fs.sameFile(file, folder));

        FileTimes t;
        t.accessed.tv_sec = 1000000000;
        t.modified.tv_sec = 1200000000;
        // Times set to whole seconds come back exactly as set.
        QVERIFY(fs.setTimes(file, t));
        FileTimes back;
        QVERIFY(fs.times(file, back));
        QCOMPARE(qint64(back.modified.tv_sec), qint64(1200000000));
        QCOMPARE(qint64(back.accessed.tv_sec), qint64(1000000000));
        // Setting times on a missing path fails.
        QVERIFY(!fs.setTimes(dir.filePath(QStringLiteral("none")), t));

        // A link goes as a link (one naming a folder too), never what it names; a folder stays.
        QVERIFY(fs.remove(link));
        QVERIFY(!QFileInfo::exists(link) && QFileInfo::exists(file));
        QVERIFY(!fs.remove(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(fs.remove(folderLink));
        QVERIFY(QFileInfo(folder).isDir());
        // The hard link goes once; a second remove finds nothing, and the file itself stays.
        QVERIFY(fs.remove(hard));
        QVERIFY(!fs.remove(hard));
        QVERIFY(QFileInfo::exists(file));
    }

    void settingsSnapshot()
    {
        // Each row holds the preset, flatten mode and cropping that are set, the shared flatten
        // answer before the run, and the engine values expected.
        const struct {
            const char* name;
            qint64 preset, flattenMode;
            bool cropping;
            bool flattenBefore, flattenAfter;
            int width, height, quality, qualityJPEG, dpi;
            bool resizing;
        } cases[] = {
            {"preset 0", 0, 1, true, false, true, 1024, 768, 7, 7, 128, true},
            {"preset 1", 1, 0, false, true, false, 1600, 1200, 8, 8, 200, false},
            {"preset 2, ask keeps the last answer (no)", 2, 2, true, false, false, 800, 600, 7, 7, 100, true},
            {"ask keeps the last answer (yes)", 0, 2, true, true, true, 1024, 768, 7, 7, 128, true},
        };
        // createSVSettings writes into the one shared SVSettings, so each case first sets the
        // flatten answer and a threshold of 0.5 to see what the run overwrites.
        std::shared_ptr<SVSettings> shared = EngineSettingsModel::sharedEngineSettingsModel().getSettings();
        for (const auto& c : cases) {
            const QByteArray what(c.name);
            auto options = reopen();
            options->setImageOptimizationMode(c.preset);
            options->setFlattenEmbeddedDocumentsMode(c.flattenMode);
            options->setAllowImageCropping(c.cropping);
            shared->flattenEmbeddedObjects_ = c.flattenBefore;
            shared->jpegThreshold_ = 0.5;
            OptFilesModel model(options.get());
            OptimizeProcessor processor(&model, options.get());
            // Preset 0 gives 1024 by 768, quality 7 and 128 dpi. Preset 1 gives 1600 by 1200,
            // quality 8, 200 dpi and no resizing. Flatten mode 1 answers yes, mode 0 answers no,
            // and mode 2 keeps the previous answer.
            std::shared_ptr<SVSettings> s = processor.createSVSettings();
            QVERIFY2(s == shared, what);
            QVERIFY2(s->allowCropping() == c.cropping, what);
            QVERIFY2(s->allowResizing() == c.resizing, what);
            QVERIFY2(s->targetWidth() == c.width && s->targetHeight() == c.height, what);
            QVERIFY2(s->jpegQuality() == c.quality, what);
            QVERIFY2(s->jpegQualityJPEG() == c.qualityJPEG, what);
            QVERIFY2(s->dotsPerInch() == c.dpi, what);
            QVERIFY2(s->flattenEmbeddedObjects(L"Excel.Sheet.8") == c.flattenAfter, what);
            // The threshold comes back as 0.1 and JPEG stays allowed, whatever was set before.
            QVERIFY2(s->jpegThreshold() == 0.1 && s->allowJpeg(), what);
            // Never written by the run.
            QVERIFY2(s->jpegFileMinPixelSize() == 1470000 && !s->preserveJPEGMetadata(), what);
        }
    }
};

// Runs the slots under QCoreApplication, without any widgets.
QTEST_GUILESS_MAIN(ModelsTest)
#include "ModelsTest.moc"
