// The one optimization the application handles at a time: the input path, the output path
// composed from it and the options, the texts of the progress and summary windows, the
// stopwatch with elapsed and remaining time, and the progress object the engine reports to.
// Observable like the option model; its displayed properties change on the main thread only.
#pragma once

#include "SVProgress.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;
class SettingsModel;

class OptFilesModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString originalFilePath READ originalFilePath WRITE setOriginalFilePath NOTIFY originalFilePathChanged)
    Q_PROPERTY(QString optimizeFilePath READ optimizeFilePath WRITE setOptimizeFilePath NOTIFY optimizeFilePathChanged)
    Q_PROPERTY(QString optimizeFileName READ optimizeFileName WRITE setOptimizeFileName NOTIFY optimizeFileNameChanged)
    Q_PROPERTY(bool optimizationInProgress READ optimizationInProgress WRITE setOptimizationInProgress NOTIFY optimizationInProgressChanged)
    Q_PROPERTY(bool isOptimizeSuccess READ isOptimizeSuccess WRITE setIsOptimizeSuccess NOTIFY isOptimizeSuccessChanged)
    Q_PROPERTY(double reductionPercent READ reductionPercent WRITE setReductionPercent NOTIFY reductionPercentChanged)
    Q_PROPERTY(QString originalFileSizeString READ originalFileSizeString WRITE setOriginalFileSizeString NOTIFY originalFileSizeStringChanged)
    Q_PROPERTY(QString optimizeFileSizeString READ optimizeFileSizeString WRITE setOptimizeFileSizeString NOTIFY optimizeFileSizeStringChanged)
    Q_PROPERTY(QString reductionString READ reductionString WRITE setReductionString NOTIFY reductionStringChanged)
    Q_PROPERTY(QString detailString READ detailString WRITE setDetailString NOTIFY detailStringChanged)
    Q_PROPERTY(bool dontAskAgainFlattenEmbedded READ dontAskAgainFlattenEmbedded WRITE setDontAskAgainFlattenEmbedded NOTIFY dontAskAgainFlattenEmbeddedChanged)
    Q_PROPERTY(qint64 progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString elapsedTimeString READ elapsedTimeString WRITE setElapsedTimeString NOTIFY elapsedTimeStringChanged)
    Q_PROPERTY(QString remainingTimeString READ remainingTimeString WRITE setRemainingTimeString NOTIFY remainingTimeStringChanged)
    Q_PROPERTY(QString visualOriginalFilePath READ visualOriginalFilePath WRITE setVisualOriginalFilePath NOTIFY visualOriginalFilePathChanged)
    Q_PROPERTY(bool originalFilePathIsValid READ originalFilePathIsValid WRITE setOriginalFilePathIsValid NOTIFY originalFilePathIsValidChanged)

public:
    // A run model composing paths by the given options (the shared ones when null); it must
    // live on the main thread.
    explicit OptFilesModel(SettingsModel* options = nullptr, QObject* parent = nullptr);
    ~OptFilesModel() override;

    // The process's model, created on first use and released when the application object goes.
    static OptFilesModel* sharedOptFilesModel();

    QString originalFilePath() const { return originalFilePath_; }
    QString optimizeFilePath() const { return optimizeFilePath_; }
    QString optimizeFileName() const { return optimizeFileName_; }
    bool optimizationInProgress() const { return optimizationInProgress_; }
    bool isOptimizeSuccess() const { return isOptimizeSuccess_; }
    double reductionPercent() const { return reductionPercent_; }
    QString originalFileSizeString() const { return originalFileSizeString_; }
    QString optimizeFileSizeString() const { return optimizeFileSizeString_; }
    QString reductionString() const { return reductionString_; }
    QString detailString() const { return detailString_; }
    bool dontAskAgainFlattenEmbedded() const { return dontAskAgainFlattenEmbedded_; }
    qint64 progress() const { return progress_; }
    QString elapsedTimeString() const { return elapsedTimeString_; }
    QString remainingTimeString() const { return remainingTimeString_; }
    QString visualOriginalFilePath() const { return originalFilePath_; }
    bool originalFilePathIsValid() const { return !originalFilePath_.isEmpty(); }
    // The repeating one-second timer while the stopwatch runs, else null.
    QTimer* timer() const { return timer_; }
    SVProgress* svProgress() const { return svProgress_.get(); }
    bool showEstimate() const { return showEstimate_; }

    // Composes the output path from the input path and the options (see the source), stores
    // both and hands them back. An input path without a folder part is taken relative to the
    // current folder.
    void composeInOutPath(QString& inPath, QString& outFullPath);

    // The remaining-time text for an estimate of `seconds` once it has settled.
    static QString remainingTimeText(double seconds);

public slots:
    void setOriginalFilePath(const QString& value);
    void setOptimizeFilePath(const QString& value);
    void setOptimizeFileName(const QString& value);
    void setOptimizationInProgress(bool value);
    void setIsOptimizeSuccess(bool value);
    void setReductionPercent(double value);
    void setOriginalFileSizeString(const QString& value);
    void setOptimizeFileSizeString(const QString& value);
    void setReductionString(const QString& value);
    void setDetailString(const QString& value);
    void setDontAskAgainFlattenEmbedded(bool value);
    void setProgress(qint64 value);
    void setElapsedTimeString(const QString& value);
    void setRemainingTimeString(const QString& value);
    // Announce-only.
    void setVisualOriginalFilePath(const QString& ignored);
    void setOriginalFilePathIsValid(bool ignored);

    // Clears the run's figures and texts; the input path and the success flag stay.
    void resetOnCancel();
    // resetOnCancel, and no input path.
    void reset();
    // The progress object's target: the bar follows the engine's whole percent.
    void progressUpdated();
    // Both may be called from any thread: they run on the main thread, the caller waiting.
    void startStopwatch();
    void stopStopwatch();
    void tick();
    void setRemainingTime();

signals:
    void originalFilePathChanged();
    void optimizeFilePathChanged();
    void optimizeFileNameChanged();
    void optimizationInProgressChanged();
    void isOptimizeSuccessChanged();
    void reductionPercentChanged();
    void originalFileSizeStringChanged();
    void optimizeFileSizeStringChanged();
    void reductionStringChanged();
    void detailStringChanged();
    void dontAskAgainFlattenEmbeddedChanged();
    void progressChanged();
    void elapsedTimeStringChanged();
    void remainingTimeStringChanged();
    void visualOriginalFilePathChanged();
    void originalFilePathIsValidChanged();

private:
    SettingsModel* options() const;

    SettingsModel* options_;
    QString originalFilePath_;
    QString optimizeFilePath_;
    QString optimizeFileName_;
    bool optimizationInProgress_ = false;
    bool isOptimizeSuccess_ = false;
    double reductionPercent_ = 0.0;
    QString originalFileSizeString_;
    QString optimizeFileSizeString_;
    QString reductionString_;
    QString detailString_;
    bool dontAskAgainFlattenEmbedded_ = false;
    qint64 progress_ = 0;
    QString elapsedTimeString_;
    QString remainingTimeString_;
    QTimer* timer_ = nullptr;
    std::unique_ptr<SVProgress> svProgress_;
    bool showEstimate_ = false;
    double lastSecsRemaining_ = 0.0;
};
