// Every option of the desktop application, kept in the user defaults, as observable properties
// that the windows bind their controls to: quality preset, target display size, resizing,
// cropping, embedded documents, and where and under which name the optimized file is saved.
// Changing a property through its setter notifies its observers; a derived property has a
// setter that stores nothing and only announces that the value may have changed.
//
// Only the main thread changes the model; a run's worker reads it while the main thread waits
// in a modal loop.
#pragma once

#include <QObject>
#include <QString>

class UserDefaults;

// User-defaults keys. The key of the custom quality has always been spelled "custimJpegQuality".
extern const char* const kCustomJpegQualityKey;
extern const char* const kCustomDisplaySizeModeKey;
extern const char* const kCustomResizeImagesForDisplayKey;
extern const char* const kJpegQualityKey;
extern const char* const kDisplaySizeModeKey;
extern const char* const kImageOptimizationModeKey;
extern const char* const kResizeImagesForDisplayKey;
extern const char* const kAllowImageCroppingKey;
extern const char* const kFlattenEmbeddedDocumentsModeKey;
extern const char* const kSaveOptimizedFileNameModeKey;
extern const char* const kSaveOptimizedFilePathModeKey;
extern const char* const kCustomTargetPathKey;
extern const char* const kPreserveOriginalFileTimestamp;
extern const char* const kNamingAddTextModeKey;
extern const char* const kNamingAddTextKey;

// Defaults.
constexpr qint64 kDefaultCustomJpegQuaility = 7;
constexpr qint64 kDefaultCustomDisplaySizeMode = 7;
constexpr bool kDefaultCustomResizeImagesForDisplay = true;
constexpr qint64 kDefaultJpegQuaility = 8;
constexpr qint64 kDefaultDisplaySizeMode = 0;
constexpr qint64 kDefaultImageOptimizationMode = 0;
constexpr bool kDefaultResizeImagesForDisplay = true;
constexpr bool kDefaultAllowImageCropping = true;
constexpr qint64 kDefaultFlattenEmbeddedDocumentsMode = 2;
constexpr qint64 kDefaultSaveOptimizedFileNameMode = 1;
constexpr qint64 kDefaultSaveOptimizedFilePathMode = 0;
extern const char* const kDefaultCustomTargetPath;
constexpr bool kDefaultPreserveOriginalFileTimestamp = false;
constexpr qint64 kDefaultNamingAddTextMode = 1;
extern const char* const kDefaultNamingAddText;

// The display sizes offered, indexed by displaySizeMode.
constexpr int kDisplaySizeCount = 12;
extern const int displayWArray[kDisplaySizeCount];
extern const int displayHArray[kDisplaySizeCount];

// The fixed presets, indexed by imageOptimizationMode 0, 1 and 2: the values each puts in force.
struct ImagePreset {
    qint64 displaySizeMode;
    qint64 jpegQuality;
    bool resizeImagesForDisplay;
};
constexpr int kFixedPresetCount = 3;
extern const ImagePreset kFixedPresets[kFixedPresetCount];

class SettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 customJpegQuality READ customJpegQuality WRITE setCustomJpegQuality NOTIFY customJpegQualityChanged)
    Q_PROPERTY(qint64 customDisplaySizeMode READ customDisplaySizeMode WRITE setCustomDisplaySizeMode NOTIFY customDisplaySizeModeChanged)
    Q_PROPERTY(bool customResizeImagesForDisplay READ customResizeImagesForDisplay WRITE setCustomResizeImagesForDisplay NOTIFY customResizeImagesForDisplayChanged)
    Q_PROPERTY(qint64 jpegQuality READ jpegQuality WRITE setJpegQuality NOTIFY jpegQualityChanged)
    Q_PROPERTY(qint64 displaySizeMode READ displaySizeMode WRITE setDisplaySizeMode NOTIFY displaySizeModeChanged)
    Q_PROPERTY(qint64 imageOptimizationMode READ imageOptimizationMode WRITE setImageOptimizationMode NOTIFY imageOptimizationModeChanged)
    Q_PROPERTY(bool resizeImagesForDisplay READ resizeImagesForDisplay WRITE setResizeImagesForDisplay NOTIFY resizeImagesForDisplayChanged)
    Q_PROPERTY(bool allowImageCropping READ allowImageCropping WRITE setAllowImageCropping NOTIFY allowImageCroppingChanged)
    Q_PROPERTY(qint64 flattenEmbeddedDocumentsMode READ flattenEmbeddedDocumentsMode WRITE setFlattenEmbeddedDocumentsMode NOTIFY flattenEmbeddedDocumentsModeChanged)
    Q_PROPERTY(qint64 saveOptimizedFileNameMode READ saveOptimizedFileNameMode WRITE setSaveOptimizedFileNameMode NOTIFY saveOptimizedFileNameModeChanged)
    Q_PROPERTY(qint64 saveOptimizedFilePathMode READ saveOptimizedFilePathMode WRITE setSaveOptimizedFilePathMode NOTIFY saveOptimizedFilePathModeChanged)
    Q_PROPERTY(QString customTargetPath READ customTargetPath WRITE setCustomTargetPath NOTIFY customTargetPathChanged)
    Q_PROPERTY(bool preserveOriginalFileTimestamp READ preserveOriginalFileTimestamp WRITE setPreserveOriginalFileTimestamp NOTIFY preserveOriginalFileTimestampChanged)
    Q_PROPERTY(qint64 namingAddTextMode READ namingAddTextMode WRITE setNamingAddTextMode NOTIFY namingAddTextModeChanged)
    Q_PROPERTY(QString namingAddText READ namingAddText WRITE setNamingAddText NOTIFY namingAddTextChanged)

    Q_PROPERTY(int displayWidth READ displayWidth NOTIFY displayWidthChanged)
    Q_PROPERTY(int displayHeight READ displayHeight NOTIFY displayHeightChanged)
    Q_PROPERTY(bool imageOptimizationModeIsCustom READ imageOptimizationModeIsCustom WRITE setImageOptimizationModeIsCustom NOTIFY imageOptimizationModeIsCustomChanged)
    Q_PROPERTY(bool optimizedFileIsCustomTargetPath READ optimizedFileIsCustomTargetPath WRITE setOptimizedFileIsCustomTargetPath NOTIFY optimizedFileIsCustomTargetPathChanged)
    Q_PROPERTY(bool namingModeIsCustom READ namingModeIsCustom WRITE setNamingModeIsCustom NOTIFY namingModeIsCustomChanged)
    Q_PROPERTY(QString visualCustomTargetPath READ visualCustomTargetPath WRITE setVisualCustomTargetPath NOTIFY visualCustomTargetPathChanged)
    Q_PROPERTY(QString visualCustomTargetPathTooltip READ visualCustomTargetPathTooltip WRITE setVisualCustomTargetPathTooltip NOTIFY visualCustomTargetPathTooltipChanged)
    Q_PROPERTY(QString sampleName READ sampleName WRITE setSampleName NOTIFY sampleNameChanged)

public:
    // A model over the given store, loaded from it. The process's own is sharedSettingsModel.
    explicit SettingsModel(UserDefaults* store, QObject* parent = nullptr);

    // The process's model over the standard user defaults, created (and loaded) on first use
    // and released when the application object goes.
    static SettingsModel* sharedSettingsModel();
    static qint64 defaultSaveOptimizedFilePathMode() { return 0; }
    static qint64 customSaveOptimizedFilePathMode() { return 1; }

    // A new, independent model with the same fifteen values, over the same store; it does not
    // read the store and is not the shared model. The caller owns it.
    SettingsModel* copy() const;

    qint64 customJpegQuality() const { return customJpegQuality_; }
    qint64 customDisplaySizeMode() const { return customDisplaySizeMode_; }
    bool customResizeImagesForDisplay() const { return customResizeImagesForDisplay_; }
    qint64 jpegQuality() const { return jpegQuality_; }
    qint64 displaySizeMode() const { return displaySizeMode_; }
    qint64 imageOptimizationMode() const { return imageOptimizationMode_; }
    bool resizeImagesForDisplay() const { return resizeImagesForDisplay_; }
    bool allowImageCropping() const { return allowImageCropping_; }
    qint64 flattenEmbeddedDocumentsMode() const { return flattenEmbeddedDocumentsMode_; }
    qint64 saveOptimizedFileNameMode() const { return saveOptimizedFileNameMode_; }
    qint64 saveOptimizedFilePathMode() const { return saveOptimizedFilePathMode_; }
    // The stored folder with a leading "~" expanded.
    QString customTargetPath() const;
    bool preserveOriginalFileTimestamp() const { return preserveOriginalFileTimestamp_; }
    qint64 namingAddTextMode() const { return namingAddTextMode_; }
    // A null string when absent.
    QString namingAddText() const { return namingAddText_; }

    int displayWidth() const;
    int displayHeight() const;
    bool imageOptimizationModeIsCustom() const { return imageOptimizationMode_ == 3; }
    bool optimizedFileIsCustomTargetPath() const { return saveOptimizedFilePathMode_ == 1; }
    bool namingModeIsCustom() const { return saveOptimizedFileNameMode_ == 1; }
    QString visualCustomTargetPath() const;
    QString visualCustomTargetPathTooltip() const;
    QString sampleName() const;

public slots:
    void setCustomJpegQuality(qint64 value);
    // Outside the display-size table: its default.
    void setCustomDisplaySizeMode(qint64 value);
    void setCustomResizeImagesForDisplay(bool value);
    // The next three also keep the custom preset's value while the custom preset is in force
    // (not while loading: a reload never changes the custom values).
    void setJpegQuality(qint64 value);
    // Outside the display-size table: its default.
    void setDisplaySizeMode(qint64 value);
    void setResizeImagesForDisplay(bool value);
    // Applies the preset: 0, 1, 2 fixed, 3 the custom values.
    void setImageOptimizationMode(qint64 value);
    void setAllowImageCropping(bool value);
    void setFlattenEmbeddedDocumentsMode(qint64 value);
    void setSaveOptimizedFileNameMode(qint64 value);
    // 0 (the input's folder) also sets the name mode to 1: an output beside its input always
    // gets the added text, so that it cannot take the input's name.
    void setSaveOptimizedFilePathMode(qint64 value);
    void setCustomTargetPath(const QString& value);
    void setPreserveOriginalFileTimestamp(bool value);
    void setNamingAddTextMode(qint64 value);
    // Announces no derived property; callers announce sampleName themselves.
    void setNamingAddText(const QString& value);

    // Announce-only: the argument is ignored.
    void setImageOptimizationModeIsCustom(bool ignored);
    void setOptimizedFileIsCustomTargetPath(bool ignored);
    void setNamingModeIsCustom(bool ignored);
    void setVisualCustomTargetPath(const QString& ignored);
    void setVisualCustomTargetPathTooltip(const QString& ignored);
    void setSampleName(const QString& ignored);

    // Writes every option to the store and the store to disk; false when that failed.
    bool saveUserDefaults();
    // Writes the flatten mode alone to the store and the store to disk: the answer to the
    // flatten question must not store the folder or name that one run put in force.
    bool saveFlattenEmbeddedDocumentsMode();
    // Reads every option from the store through the setters, defaults for absent keys.
    void loadUserDefaults();

signals:
    void customJpegQualityChanged();
    void customDisplaySizeModeChanged();
    void customResizeImagesForDisplayChanged();
    void jpegQualityChanged();
    void displaySizeModeChanged();
    void imageOptimizationModeChanged();
    void resizeImagesForDisplayChanged();
    void allowImageCroppingChanged();
    void flattenEmbeddedDocumentsModeChanged();
    void saveOptimizedFileNameModeChanged();
    void saveOptimizedFilePathModeChanged();
    void customTargetPathChanged();
    void preserveOriginalFileTimestampChanged();
    void namingAddTextModeChanged();
    void namingAddTextChanged();
    void displayWidthChanged();
    void displayHeightChanged();
    void imageOptimizationModeIsCustomChanged();
    void optimizedFileIsCustomTargetPathChanged();
    void namingModeIsCustomChanged();
    void visualCustomTargetPathChanged();
    void visualCustomTargetPathTooltipChanged();
    void sampleNameChanged();

private:
    struct NoLoad {};
    SettingsModel(UserDefaults* store, NoLoad);

    UserDefaults* store_;
    bool loading_ = false;
    qint64 customJpegQuality_ = kDefaultCustomJpegQuaility;
    qint64 customDisplaySizeMode_ = kDefaultCustomDisplaySizeMode;
    bool customResizeImagesForDisplay_ = kDefaultCustomResizeImagesForDisplay;
    qint64 jpegQuality_ = kDefaultJpegQuaility;
    qint64 displaySizeMode_ = kDefaultDisplaySizeMode;
    // A new model starts in preset 0, so its first load mirrors nothing.
    qint64 imageOptimizationMode_ = 0;
    bool resizeImagesForDisplay_ = kDefaultResizeImagesForDisplay;
    bool allowImageCropping_ = kDefaultAllowImageCropping;
    qint64 flattenEmbeddedDocumentsMode_ = kDefaultFlattenEmbeddedDocumentsMode;
    qint64 saveOptimizedFileNameMode_ = kDefaultSaveOptimizedFileNameMode;
    qint64 saveOptimizedFilePathMode_ = kDefaultSaveOptimizedFilePathMode;
    QString customTargetPath_;
    bool preserveOriginalFileTimestamp_ = kDefaultPreserveOriginalFileTimestamp;
    qint64 namingAddTextMode_ = kDefaultNamingAddTextMode;
    QString namingAddText_;
};
