/*
 * Holds the optimisation options, loads them from a UserDefaults store when built with the loading
 * constructor, and writes them back in saveUserDefaults. Image quality, display size and resizing
 * follow the optimization mode. A mode below kFixedPresetCount copies that entry of kFixedPresets
 * into them, and mode 3 copies the three custom fields. While the mode is 3 and no load is
 * running, each change to one of the three is mirrored into its custom field. Several setters
 * store nothing and only emit, so views re-read properties derived from other fields. The shared
 * instance is made once under a mutex, moved to the application's thread and deleted at exit.
 */
#include "SettingsModel.h"

#include "Localization.h"
#include "PathUtils.h"
#include "Singletons.h"
#include "UserDefaults.h"

#include <QCoreApplication>

#include <mutex>

// These strings are the store's keys: changing one leaves the saved value unread, and loading then
// falls back to the default.
const char* const kCustomJpegQualityKey = "custimJpegQuality";
const char* const kCustomDisplaySizeModeKey = "customDisplaySizeMode";
const char* const kCustomResizeImagesForDisplayKey = "customResizeImagesForDisplay";
const char* const kJpegQualityKey = "jpegQuality";
const char* const kDisplaySizeModeKey = "displaySizeMode";
const char* const kImageOptimizationModeKey = "imageOptimizationMode";
const char* const kResizeImagesForDisplayKey = "resizeImagesForDisplay";
const char* const kAllowImageCroppingKey = "allowImageCropping";
const char* const kFlattenEmbeddedDocumentsModeKey = "flattenEmbeddedDocumentsMode";
const char* const kSaveOptimizedFileNameModeKey = "saveOptimizedFileNameMode";
const char* const kSaveOptimizedFilePathModeKey = "saveOptimizedFilePathMode";
const char* const kCustomTargetPathKey = "customTargetPath";
const char* const kPreserveOriginalFileTimestamp = "preserveOriginalFileTimestamp";
const char* const kNamingAddTextModeKey = "namingAddTextMode";
const char* const kNamingAddTextKey = "namingAddText";

// The path is stored as written and expanded on read, so by default the target is the home folder.
const char* const kDefaultCustomTargetPath = "~";
const char* const kDefaultNamingAddText = " (Sveltra)";

// Parallel tables indexed by display size mode: entry 7 is 1024 by 768 and entry 8 is 800 by 600.
// Both tables must keep the same order and length.
const int displayWArray[kDisplaySizeCount] = {1920, 1920, 1600, 1680, 1280, 1440, 1280, 1024, 800, 640, 480, 320};
const int displayHArray[kDisplaySizeCount] = {1200, 1080, 1200, 1050, 1024, 900, 800, 768, 600, 480, 480, 240};
// Screen: 1024 by 768; Print: 1600 by 1200, pictures not resized; Mail: 800 by 600.
const ImagePreset kFixedPresets[kFixedPresetCount] = {{7, 7, true}, {2, 8, false}, {8, 7, true}};

namespace {

std::mutex sharedLock;
SettingsModel* sharedModel = nullptr;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

bool inTable(qint64 mode)
{
    return mode >= 0 && mode < kDisplaySizeCount;
}

} // namespace

// This constructor skips loading; copy fills every field itself, so no setter runs and no signal
// is sent.
SettingsModel::SettingsModel(UserDefaults* store, NoLoad)
    : store_(store), customTargetPath_(QString::fromLatin1(kDefaultCustomTargetPath))
{
}

SettingsModel::SettingsModel(UserDefaults* store, QObject* parent)
    : QObject(parent), store_(store), customTargetPath_(QString::fromLatin1(kDefaultCustomTargetPath))
{
    // Loading runs inside the constructor, so its signals go out before anyone could have
    // connected.
    loadUserDefaults();
}

SettingsModel* SettingsModel::sharedSettingsModel()
{
    // The lock covers only creation and the release at exit; callers use the returned pointer
    // without it.
    std::lock_guard<std::mutex> guard(sharedLock);
    if (!sharedModel) {
        sharedModel = new SettingsModel(&UserDefaults::standardUserDefaults());
        // It belongs to the main thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance())
            if (sharedModel->thread() != app->thread())
                sharedModel->moveToThread(app->thread());
        // The release deletes under the same lock and clears the pointer, so a later call would
        // build a new model.
        singletons::releaseAtExit([] {
            std::lock_guard<std::mutex> g(sharedLock);
            delete sharedModel;
            sharedModel = nullptr;
        });
    }
    return sharedModel;
}

SettingsModel* SettingsModel::copy() const
{
    // The copy shares the store, so saving it writes to the same place as the original.
    SettingsModel* other = new SettingsModel(store_, NoLoad{});
    other->customJpegQuality_ = customJpegQuality_;
    other->customDisplaySizeMode_ = customDisplaySizeMode_;
    other->customResizeImagesForDisplay_ = customResizeImagesForDisplay_;
    other->jpegQuality_ = jpegQuality_;
    other->displaySizeMode_ = displaySizeMode_;
    other->imageOptimizationMode_ = imageOptimizationMode_;
    other->resizeImagesForDisplay_ = resizeImagesForDisplay_;
    other->allowImageCropping_ = allowImageCropping_;
    other->flattenEmbeddedDocumentsMode_ = flattenEmbeddedDocumentsMode_;
    other->saveOptimizedFileNameMode_ = saveOptimizedFileNameMode_;
    other->saveOptimizedFilePathMode_ = saveOptimizedFilePathMode_;
    other->customTargetPath_ = QString(customTargetPath_.constData(), customTargetPath_.size());
    other->preserveOriginalFileTimestamp_ = preserveOriginalFileTimestamp_;
    other->namingAddTextMode_ = namingAddTextMode_;
    // A null text stays null rather than turning empty.
    other->namingAddText_ = namingAddText_.isNull() ? QString() : QString(namingAddText_.constData(), namingAddText_.size());
    return other;
}

QString SettingsModel::customTargetPath() const
{
    // saveUserDefaults stores this expanded form, so a saved "~" comes back as the full home path.
    return paths::stringByExpandingTildeInPath(customTargetPath_);
}

int SettingsModel::displayWidth() const
{
    // The fallback covers any value, including one that copy set directly.
    return displayWArray[inTable(displaySizeMode_) ? displaySizeMode_ : kDefaultDisplaySizeMode];
}

int SettingsModel::displayHeight() const
{
    return displayHArray[inTable(displaySizeMode_) ? displaySizeMode_ : kDefaultDisplaySizeMode];
}

QString SettingsModel::visualCustomTargetPath() const
{
    if (saveOptimizedFilePathMode_ == 0)
        return localizedString("Same folder as original");
    return customTargetPath();
}

QString SettingsModel::visualCustomTargetPathTooltip() const
{
    return saveOptimizedFilePathMode_ != 0 ? customTargetPath() : QString(QLatin1String(""));
}

QString SettingsModel::sampleName() const
{
    const QString addText = namingAddText_.isNull() ? QString(QLatin1String("")) : namingAddText_;
    const QString empty(QLatin1String(""));
    // A nonzero mode puts the add text before "File", and zero puts it after.
    const QVariantList args = namingAddTextMode_ != 0 ? QVariantList{empty, addText} : QVariantList{addText, empty};
    return formatString(localizedString("%@File%@.ppt"), args);
}

void SettingsModel::setCustomJpegQuality(qint64 value)
{
    customJpegQuality_ = value;
    emit customJpegQualityChanged();
}

void SettingsModel::setCustomDisplaySizeMode(qint64 value)
{
    // An index outside the tables, such as -1, becomes the default custom mode.
    customDisplaySizeMode_ = inTable(value) ? value : kDefaultCustomDisplaySizeMode;
    emit customDisplaySizeModeChanged();
}

void SettingsModel::setCustomResizeImagesForDisplay(bool value)
{
    customResizeImagesForDisplay_ = value;
    emit customResizeImagesForDisplayChanged();
}

void SettingsModel::setJpegQuality(qint64 value)
{
    jpegQuality_ = value;
    emit jpegQualityChanged();
    // In mode 3, a direct change to the quality also becomes the custom quality. During loading it
    // does not, so saved custom values survive.
    if (imageOptimizationMode_ == 3 && !loading_)
        setCustomJpegQuality(value);
}

void SettingsModel::setDisplaySizeMode(qint64 value)
{
    // Width and height derive from the mode, so their signals go out too; the custom copy gets the
    // clamped value.
    displaySizeMode_ = inTable(value) ? value : kDefaultDisplaySizeMode;
    emit displaySizeModeChanged();
    emit displayWidthChanged();
    emit displayHeightChanged();
    if (imageOptimizationMode_ == 3 && !loading_)
        setCustomDisplaySizeMode(displaySizeMode_);
}

void SettingsModel::setResizeImagesForDisplay(bool value)
{
    resizeImagesForDisplay_ = value;
    emit resizeImagesForDisplayChanged();
    if (imageOptimizationMode_ == 3 && !loading_)
        setCustomResizeImagesForDisplay(value);
}

void SettingsModel::setImageOptimizationMode(qint64 value)
{
    imageOptimizationMode_ = value;
    emit imageOptimizationModeChanged();
    // The mode is stored before the preset setters run, so for a fixed preset their mode-3 test
    // fails and the custom fields are left alone.
    if (value >= 0 && value < kFixedPresetCount) {
        const ImagePreset& preset = kFixedPresets[value];
        setDisplaySizeMode(preset.displaySizeMode);
        setJpegQuality(preset.jpegQuality);
        setResizeImagesForDisplay(preset.resizeImagesForDisplay);
    } else if (value == 3) {
        // Mode 3 feeds the custom values back through the setters. Outside loading, each then
        // mirrors its value into the custom field it came from, changing nothing but emitting that
        // field's signal.
        setJpegQuality(customJpegQuality_);
        setDisplaySizeMode(customDisplaySizeMode_);
        setResizeImagesForDisplay(customResizeImagesForDisplay_);
    }
    // Any other value is only stored.
    // The custom flag may have changed with any value (to or from 3).
    setImageOptimizationModeIsCustom(true);
}

void SettingsModel::setAllowImageCropping(bool value)
{
    allowImageCropping_ = value;
    emit allowImageCroppingChanged();
}

void SettingsModel::setFlattenEmbeddedDocumentsMode(qint64 value)
{
    flattenEmbeddedDocumentsMode_ = value;
    emit flattenEmbeddedDocumentsModeChanged();
}

void SettingsModel::setSaveOptimizedFileNameMode(qint64 value)
{
    saveOptimizedFileNameMode_ = value;
    emit saveOptimizedFileNameModeChanged();
    // The flag setter stores nothing; it only tells views to re-read.
    setNamingModeIsCustom(true);
}

void SettingsModel::setSaveOptimizedFilePathMode(qint64 value)
{
    saveOptimizedFilePathMode_ = value;
    emit saveOptimizedFilePathModeChanged();
    setOptimizedFileIsCustomTargetPath(true);
    setVisualCustomTargetPath(QString());
    setVisualCustomTargetPathTooltip(QString());
    // Choosing the original's folder (mode 0) also sets the name mode to 1.
    if (value == 0)
        setSaveOptimizedFileNameMode(1);
}

void SettingsModel::setCustomTargetPath(const QString& value)
{
    // QString(data, size) makes a deep copy of the text.
    customTargetPath_ = QString(value.constData(), value.size());
    emit customTargetPathChanged();
    setVisualCustomTargetPath(QString());
}

void SettingsModel::setPreserveOriginalFileTimestamp(bool value)
{
    preserveOriginalFileTimestamp_ = value;
    emit preserveOriginalFileTimestampChanged();
}

void SettingsModel::setNamingAddTextMode(qint64 value)
{
    namingAddTextMode_ = value;
    emit namingAddTextModeChanged();
    // The sample name depends on this mode. setNamingAddText does not announce the sample, so
    // saving and loading call setSampleName themselves.
    setSampleName(QString());
}

void SettingsModel::setNamingAddText(const QString& value)
{
    namingAddText_ = value.isNull() ? QString() : QString(value.constData(), value.size());
    emit namingAddTextChanged();
}

void SettingsModel::setImageOptimizationModeIsCustom(bool)
{
    emit imageOptimizationModeIsCustomChanged();
}

void SettingsModel::setOptimizedFileIsCustomTargetPath(bool)
{
    emit optimizedFileIsCustomTargetPathChanged();
}

void SettingsModel::setNamingModeIsCustom(bool)
{
    emit namingModeIsCustomChanged();
}

void SettingsModel::setVisualCustomTargetPath(const QString&)
{
    emit visualCustomTargetPathChanged();
}

void SettingsModel::setVisualCustomTargetPathTooltip(const QString&)
{
    emit visualCustomTargetPathTooltipChanged();
}

void SettingsModel::setSampleName(const QString&)
{
    emit sampleNameChanged();
}

bool SettingsModel::saveUserDefaults()
{
    UserDefaults& d = *store_;
    d.setInteger(key(kCustomJpegQualityKey), customJpegQuality_);
    d.setBool(key(kCustomResizeImagesForDisplayKey), customResizeImagesForDisplay_);
    d.setInteger(key(kCustomDisplaySizeModeKey), customDisplaySizeMode_);
    d.setInteger(key(kJpegQualityKey), jpegQuality_);
    d.setInteger(key(kImageOptimizationModeKey), imageOptimizationMode_);
    d.setBool(key(kResizeImagesForDisplayKey), resizeImagesForDisplay_);
    d.setInteger(key(kDisplaySizeModeKey), displaySizeMode_);
    d.setBool(key(kAllowImageCroppingKey), allowImageCropping_);
    d.setInteger(key(kFlattenEmbeddedDocumentsModeKey), flattenEmbeddedDocumentsMode_);
    d.setInteger(key(kSaveOptimizedFilePathModeKey), saveOptimizedFilePathMode_);
    // The expanded path is stored, not the tilde form.
    d.setObject(key(kCustomTargetPathKey), customTargetPath());
    // The name mode is stored as a flag, so any nonzero mode is kept only as true.
    d.setBool(key(kSaveOptimizedFileNameModeKey), saveOptimizedFileNameMode_ != 0);
    d.setBool(key(kPreserveOriginalFileTimestamp), preserveOriginalFileTimestamp_);
    d.setInteger(key(kNamingAddTextModeKey), namingAddTextMode_);
    // Before saving, an empty or null text is replaced by the default, which changes the model and
    // its sample name.
    if (namingAddText_.isEmpty()) {
        setNamingAddText(QString::fromLatin1(kDefaultNamingAddText));
        setSampleName(QString());
    }
    d.setObject(key(kNamingAddTextKey), namingAddText_);
    // The result is the store's synchronize outcome.
    return d.synchronize();
}

bool SettingsModel::saveFlattenEmbeddedDocumentsMode()
{
    // Writes only the flatten mode and leaves every other option in the store as it was.
    store_->setInteger(key(kFlattenEmbeddedDocumentsModeKey), flattenEmbeddedDocumentsMode_);
    return store_->synchronize();
}

void SettingsModel::loadUserDefaults()
{
    const UserDefaults& d = *store_;
    // A missing key gives the fallback. No range check happens here; setDisplaySizeMode and
    // setCustomDisplaySizeMode clamp on their own.
    const auto integer = [&d](const char* name, qint64 fallback) {
        return d.hasKey(key(name)) ? d.integerForKey(key(name)) : fallback;
    };
    const auto flag = [&d](const char* name, bool fallback) {
        return d.hasKey(key(name)) ? d.boolForKey(key(name)) : fallback;
    };
    // Loading restores what was saved: it never carries a plain value into the custom preset.
    loading_ = true;
    setCustomJpegQuality(integer(kCustomJpegQualityKey, kDefaultCustomJpegQuaility));
    setCustomDisplaySizeMode(integer(kCustomDisplaySizeModeKey, kDefaultCustomDisplaySizeMode));
    // The value is read as an integer and taken as true when nonzero.
    setCustomResizeImagesForDisplay(integer(kCustomResizeImagesForDisplayKey, kDefaultCustomResizeImagesForDisplay) != 0);
    setJpegQuality(integer(kJpegQualityKey, kDefaultJpegQuaility));
    setDisplaySizeMode(integer(kDisplaySizeModeKey, kDefaultDisplaySizeMode));
    // Order matters: this runs after quality and display size were loaded, so a fixed mode's
    // preset replaces both. For example, saved mode 0 with saved quality 5 ends with quality 7.
    // Resizing is loaded next and keeps its saved value.
    setImageOptimizationMode(integer(kImageOptimizationModeKey, kDefaultImageOptimizationMode));
    setResizeImagesForDisplay(flag(kResizeImagesForDisplayKey, kDefaultResizeImagesForDisplay));
    setAllowImageCropping(flag(kAllowImageCroppingKey, kDefaultAllowImageCropping));
    setFlattenEmbeddedDocumentsMode(integer(kFlattenEmbeddedDocumentsModeKey, kDefaultFlattenEmbeddedDocumentsMode));
    setSaveOptimizedFileNameMode(integer(kSaveOptimizedFileNameModeKey, kDefaultSaveOptimizedFileNameMode));
    // Path mode loads after name mode, so a saved path mode 0 forces name mode 1 whatever name
    // mode was saved.
    setSaveOptimizedFilePathMode(integer(kSaveOptimizedFilePathModeKey, kDefaultSaveOptimizedFilePathMode));
    setCustomTargetPath(d.hasKey(key(kCustomTargetPathKey)) ? d.stringForKey(key(kCustomTargetPathKey))
                                                             : QString::fromLatin1(kDefaultCustomTargetPath));
    setPreserveOriginalFileTimestamp(flag(kPreserveOriginalFileTimestamp, kDefaultPreserveOriginalFileTimestamp));
    setNamingAddTextMode(integer(kNamingAddTextModeKey, kDefaultNamingAddTextMode));
    if (d.hasKey(key(kNamingAddTextKey))) {
        // An empty text stored stays until the next save replaces it.
        const QString text = d.stringForKey(key(kNamingAddTextKey));
        // A null string read back becomes empty; with the key present, the default is not used.
        setNamingAddText(text.isNull() ? QString(QLatin1String("")) : text);
        setSampleName(QString());
    } else {
        setNamingAddText(QString::fromLatin1(kDefaultNamingAddText));
    }
    // From here on, changes made in mode 3 are mirrored into the custom fields.
    loading_ = false;
}
