/*
 * Holds the state of one optimization run for the windows: paths, size and reduction texts,
 * progress and the stopwatch. composeInOutPath derives the output path from the input and the
 * option model. SVProgress reports through progressUpdated, and the one-second timer started by
 * startStopwatch drives tick, which updates the elapsed time and, once two estimates agree, the
 * remaining time. Every setter emits its change signal, and resetOnCancel and reset return the
 * texts to their starting state.
 */
#include "OptFilesModel.h"

#include "Localization.h"
#include "MainThread.h"
#include "PathUtils.h"
#include "SettingsModel.h"
#include "Singletons.h"

#include "foundation/Compatibility.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

std::mutex sharedLock;
OptFilesModel* sharedModel = nullptr;

// Whole seconds toward zero as an unsigned 32-bit number, clamped to what that can hold.
unsigned int wholeSeconds(double seconds)
{
    // Written as !(seconds > 0) so NaN, zero and negatives give 0; 12.9 gives 12.
    if (!(seconds > 0.0))
        return 0;
    if (seconds >= static_cast<double>(UINT_MAX))
        return UINT_MAX;
    return static_cast<unsigned int>(seconds);
}

} // namespace

OptFilesModel::OptFilesModel(SettingsModel* options, QObject* parent)
    : QObject(parent), options_(options), svProgress_(new SVProgress(this, "progressUpdated"))
{
    // Starts with the same texts a cancelled run shows, such as "Calculating..." and "00:00".
    reset();
}

OptFilesModel::~OptFilesModel()
{
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
}

OptFilesModel* OptFilesModel::sharedOptFilesModel()
{
    std::lock_guard<std::mutex> guard(sharedLock);
    if (!sharedModel) {
        OptFilesModel* model = new OptFilesModel();
        // Its timer and notifications belong to the main thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance())
            if (model->thread() != app->thread())
                model->moveToThread(app->thread());
        sharedModel = model;
        // The release takes the lock again and nulls the pointer, so a later call builds a new
        // model.
        singletons::releaseAtExit([] {
            std::lock_guard<std::mutex> g(sharedLock);
            delete sharedModel;
            sharedModel = nullptr;
        });
    }
    return sharedModel;
}

SettingsModel* OptFilesModel::options() const
{
    // A model built without options follows the shared option model, looked up on each use.
    return options_ ? options_ : SettingsModel::sharedSettingsModel();
}

void OptFilesModel::composeInOutPath(QString& inPath, QString& outFullPath)
{
    SettingsModel* o = options();
    QString input = originalFilePath_;
    // A bare name (or any relative path) names a file of the current folder.
    if (!input.isEmpty() && !input.startsWith(QLatin1Char('/')) && !input.startsWith(QLatin1Char('~')))
        input = QDir::current().absoluteFilePath(input);
    input = paths::stringByExpandingTildeInPath(input);

    const QString name = paths::lastPathComponent(input);
    const QString baseName = paths::stringByDeletingPathExtension(name);
    // The tail of the name that baseName lacks, so baseName + extensionPart rebuilds the name.
    const QString extensionPart = name.mid(baseName.size());

    // Mode 0 writes beside the input; any other mode uses the custom target folder.
    QString folder = o->saveOptimizedFilePathMode() == 0 ? paths::stringByDeletingLastPathComponent(input)
                                                         : o->customTargetPath();
    folder = paths::stringByExpandingTildeInPath(folder);

    QString outName;
    // A name set on the model wins over the naming options; with naming on and add text "-small",
    // "Deck.pptx" becomes "Deck-small.pptx" in a nonzero add-text mode and "-smallDeck.pptx" in
    // mode 0.
    if (!optimizeFileName_.isEmpty()) {
        outName = optimizeFileName_;
    } else if (o->saveOptimizedFileNameMode() != 0) {
        const QString addText = o->namingAddText().isNull() ? QString() : o->namingAddText();
        if (o->namingAddTextMode() != 0)
            outName = formatString(QStringLiteral("%@%@%@"), {baseName, addText, extensionPart});
        else
            outName = formatString(QStringLiteral("%@%@"), {addText, name});
    } else {
        outName = name;
    }

    // The root folder is joined without a second slash: "/Deck.pptx", not "//Deck.pptx".
    const QString output = folder == QLatin1String("/") ? QLatin1Char('/') + outName
                                                       : formatString(QStringLiteral("%@/%@"), {folder, outName});
    // The output path is stored before the input path; setOriginalFilePath also announces the
    // visual path and the validity.
    setOptimizeFilePath(output);
    setOriginalFilePath(input);
    inPath = input;
    outFullPath = output;
}

QString OptFilesModel::remainingTimeText(double y)
{
    if (y < 10)
        return localizedString("less than 10 seconds");
    if (y < 60)
        return formatString(localizedString("less than %d seconds"), {qint64(static_cast<int>(y / 10 + 0.5)) * 10});
    // Rounds to whole minutes, clamped to INT_MAX: 60 to 89 seconds give 1 and the singular text,
    // 90 gives 2 → "about 2 minutes".
    const int n = static_cast<int>(std::min(y / 60 + 0.5, double(INT_MAX)));
    if (n == 1)
        return localizedString("About minute");
    return formatString(localizedString("about %d minutes"), {qint64(n)});
}

// Each generated setter stores the value and emits its signal, even when the value is unchanged.
#define SVTR_SETTER(Type, name, Setter)                                                                                \
    void OptFilesModel::Setter(Type value)                                                                             \
    {                                                                                                                  \
        name##_ = value;                                                                                               \
        emit name##Changed();                                                                                          \
    }

SVTR_SETTER(const QString&, optimizeFilePath, setOptimizeFilePath)
SVTR_SETTER(const QString&, optimizeFileName, setOptimizeFileName)
SVTR_SETTER(bool, optimizationInProgress, setOptimizationInProgress)
SVTR_SETTER(bool, isOptimizeSuccess, setIsOptimizeSuccess)
SVTR_SETTER(double, reductionPercent, setReductionPercent)
SVTR_SETTER(const QString&, originalFileSizeString, setOriginalFileSizeString)
SVTR_SETTER(const QString&, optimizeFileSizeString, setOptimizeFileSizeString)
SVTR_SETTER(const QString&, reductionString, setReductionString)
SVTR_SETTER(const QString&, detailString, setDetailString)
SVTR_SETTER(bool, dontAskAgainFlattenEmbedded, setDontAskAgainFlattenEmbedded)
SVTR_SETTER(qint64, progress, setProgress)
SVTR_SETTER(const QString&, elapsedTimeString, setElapsedTimeString)
SVTR_SETTER(const QString&, remainingTimeString, setRemainingTimeString)
#undef SVTR_SETTER

void OptFilesModel::setOriginalFilePath(const QString& value)
{
    // The visual path and the validity are read from originalFilePath_, so their setters only
    // announce.
    originalFilePath_ = value;
    emit originalFilePathChanged();
    setVisualOriginalFilePath(QString());
    setOriginalFilePathIsValid(false);
}

void OptFilesModel::setVisualOriginalFilePath(const QString&)
{
    emit visualOriginalFilePathChanged();
}

void OptFilesModel::setOriginalFilePathIsValid(bool)
{
    emit originalFilePathIsValidChanged();
}

void OptFilesModel::resetOnCancel()
{
    // Cleared so a new run shows "Calculating..." until its estimates settle again.
    showEstimate_ = false;
    setRemainingTimeString(localizedString("Calculating..."));
    setElapsedTimeString(QStringLiteral("00:00"));
    setProgress(0);
    svProgress_->reset();
    const QString empty(QLatin1String(""));
    setOriginalFileSizeString(empty);
    setOptimizeFileName(empty);
    setOptimizeFilePath(empty);
    setOptimizeFileSizeString(empty);
    setReductionString(empty);
    setDetailString(empty);
    lastSecsRemaining_ = 0.0;
    setReductionPercent(0.0);
    setDontAskAgainFlattenEmbedded(false);
}

void OptFilesModel::reset()
{
    resetOnCancel();
    setOriginalFilePath(QString(QLatin1String("")));
}

void OptFilesModel::progressUpdated()
{
    setProgress(svProgress_->progress());
}

void OptFilesModel::startStopwatch()
{
    // Runs on the main thread so the timer belongs to its event loop; an earlier timer is deleted
    // first, so a restart never leaves two ticking.
    mainthread::runAndWait([this] {
        if (timer_) {
            timer_->stop();
            delete timer_;
        }
        // A repeating one-second timer: Qt timers fire in every event loop of the thread,
        // modal ones included.
        timer_ = new QTimer(this);
        timer_->setInterval(1000);
        timer_->setSingleShot(false);
        connect(timer_, &QTimer::timeout, this, &OptFilesModel::tick);
        timer_->start();
    });
}

void OptFilesModel::stopStopwatch()
{
    mainthread::runAndWait([this] {
        // A last tick before stopping, so the texts show the final elapsed and remaining time.
        tick();
        if (timer_) {
            timer_->stop();
            delete timer_;
            timer_ = nullptr;
        }
    });
}

void OptFilesModel::tick()
{
    svProgress_->timer();
    setRemainingTime();
    const qint64 elapsed = svProgress_->elapsedSeconds();
    // 125 seconds show as "02:05"; minutes are not capped at 59, so 3700 seconds show as "61:40".
    setElapsedTimeString(formatString(QStringLiteral("%02d:%02d"), {elapsed / 60, elapsed % 60}));
}

void OptFilesModel::setRemainingTime()
{
    // The fraction is within [0, 1], so the estimate is never negative.
    const double p = svProgress_->percentageComplete();
    const double e = static_cast<double>(svProgress_->elapsedSeconds());
    // Time left scaled from time spent: a quarter done after 30 seconds gives 30 / 0.25 − 30 = 90
    // seconds.
    const double y = p > 0 ? e / p - e : 0.0;
    // Until the estimate settles, each tick compares the new estimate with the one kept: the first
    // tick with progress keeps y (0 / y = 0), and a later 80 against a kept 90 gives 80 / 90 ≈
    // 0.89 and settles it.
    if (!showEstimate_ && p > 0) {
        const double x = lastSecsRemaining_;
        const double m = std::max(x, y);
        // Both estimates zero: there is nothing to compare, so the text is shown at once.
        if (m == 0) {
            showEstimate_ = true;
        } else {
            // Two estimates within 20 percent of each other settle it (the engine's min).
            const double q = ::min(wholeSeconds(x), wholeSeconds(y)) / m;
            if (q >= 0.8)
                showEstimate_ = true;
            else
                lastSecsRemaining_ = y;
        }
    }
    // Once settled, every later tick refreshes the text until resetOnCancel clears the flag.
    if (showEstimate_)
        setRemainingTimeString(remainingTimeText(y));
}
