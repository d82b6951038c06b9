/*
 * Builds the settings dialog once and fills its quality and display-size lists. It ties each
 * control straight to a SettingsModel property, so an edit takes effect at once. Changes come back
 * through refreshFromModel, which is connected to every notify signal the model's own class
 * declares. It sets each control under a QSignalBlocker, so the round trip does not loop. OK
 * pushes the field text and saves the model to the user defaults; Cancel, Escape and the close box
 * all reach the dialog's rejected signal, which reloads them.
 */
#include "SettingsController.h"

#include "AlertPresenter.h"
#include "ClickSettingsView.h"
#include "FormLocalizer.h"
#include "HelpWindow.h"
#include "Localization.h"
#include "MaxLengthFormatter.h"
#include "SettingsModel.h"

#include "ui_Settings.h"

#include <QDialog>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalBlocker>

const char* const kOptionsImageHelpAnchor = "ImageOptimization";
const char* const kOptionsHiddenHelpAnchor = "HiddenData";
const char* const kOptionsFileHelpAnchor = "Optimizedfile";

namespace {
// The validator installed on the naming field refuses any text longer than this as it is typed.
constexpr int kNamingAddTextMaxLength = 40;
// The JPEG quality levels offered, lowest first.
constexpr int kLowestJpegQuality = 1;
// The quality list holds one entry per level, so index i stands for level kLowestJpegQuality + i:
// index 0 is level 1, index 9 is level 10. Both the binding below and refreshFromModel rely on
// this offset.
constexpr int kHighestJpegQuality = 10;
} // namespace

SettingsController::SettingsController(SettingsModel* options, QObject* parent) : QObject(parent), options_(options)
{
    // The form is built here only; every showMainWindowWithTab reuses this same dialog and its
    // widgets.
    window_ = std::make_unique<QDialog>();
    ui_ = std::make_unique<Ui::Settings>();
    ui_->setupUi(window_.get());
    localizeForm(window_.get());

    maxLengthFormatter_ = new MaxLengthFormatter(kNamingAddTextMaxLength, this);
    ui_->namingTextField->setValidator(maxLengthFormatter_);

    // The lambdas below capture this pointer, so they keep using the model resolved now, the
    // shared one when none was given.
    SettingsModel* model = this->options();
    // The display sizes by their sizes; the quality levels by number, with the presets that
    // use a level and what the two ends mean.
    for (int i = 0; i < kDisplaySizeCount; ++i)
        ui_->displaySizeMode->addItem(QStringLiteral("%1 \u00d7 %2").arg(displayWArray[i]).arg(displayHArray[i]));
    // A preset's name is the imageOptimizationMode item at the preset's index, so that list's
    // first kFixedPresetCount entries must follow kFixedPresets in order. A level no preset uses
    // and not at either end stays a bare number.
    for (int level = kLowestJpegQuality; level <= kHighestJpegQuality; ++level) {
        QStringList meaning;
        if (level == kLowestJpegQuality)
            meaning << localizedString("smallest file");
        for (int preset = 0; preset < kFixedPresetCount; ++preset)
            if (kFixedPresets[preset].jpegQuality == level)
                meaning << ui_->imageOptimizationMode->itemText(preset);
        if (level == kHighestJpegQuality)
            meaning << localizedString("best pictures");
        ui_->jpegQuality->addItem(meaning.isEmpty() ? QString::number(level)
                                                    : QStringLiteral("%1 (%2)").arg(level).arg(meaning.join(QStringLiteral(", "))));
    }

    // Controls to the model, at once.
    const auto bindIndex = [model](QComboBox* box, const char* property) {
        // setProperty goes through the model's meta-object, so each name must match a writable
        // declared property; a misspelt name only adds a dynamic property and the model's setter
        // never runs.
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), model,
                [model, property](int index) { model->setProperty(property, qint64(index)); });
    };
    bindIndex(ui_->imageOptimizationMode, "imageOptimizationMode");
    bindIndex(ui_->flattenEmbeddedDocumentsMode, "flattenEmbeddedDocumentsMode");
    bindIndex(ui_->saveOptimizedFilePathMode, "saveOptimizedFilePathMode");
    bindIndex(ui_->saveOptimizedFileNameMode, "saveOptimizedFileNameMode");
    bindIndex(ui_->namingAddTextMode, "namingAddTextMode");
    bindIndex(ui_->displaySizeMode, "displaySizeMode");
    // Index back to level: index 4 sets quality 5.
    connect(ui_->jpegQuality, qOverload<int>(&QComboBox::currentIndexChanged), model,
            [model](int index) { model->setJpegQuality(kLowestJpegQuality + index); });
    const auto bindCheck = [model](QCheckBox* box, const char* property) {
        connect(box, &QCheckBox::toggled, model, [model, property](bool on) { model->setProperty(property, on); });
    };
    bindCheck(ui_->resizeImagesForDisplay, "resizeImagesForDisplay");
    bindCheck(ui_->allowImageCropping, "allowImageCropping");
    bindCheck(ui_->preserveOriginalFileTimestamp, "preserveOriginalFileTimestamp");
    // textEdited fires for typing only, not for the setText in refreshFromModel, so a model update
    // is not written back as an edit.
    connect(ui_->namingTextField, &QLineEdit::textEdited, this, &SettingsController::textDidChange);

    // The model to the controls, whatever changed it (presets change several values).
    const QMetaObject* meta = model->metaObject();
    // The slot is found by its normalized signature, because the connection below joins two
    // meta-methods, and notifySignal() yields one.
    const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfSlot("refreshFromModel()"));
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Properties without a notify signal are not watched; changing only such a value leaves
        // the controls as they were until the next refresh.
        if (property.hasNotifySignal())
            connect(model, property.notifySignal(), this, refresh);
    }

    connect(ui_->okButton, &QPushButton::clicked, this, &SettingsController::okDidPress);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &SettingsController::cancelDidPress);
    connect(ui_->browseButton, &QPushButton::clicked, this, &SettingsController::browseDidPress);
    connect(ui_->helpButton, &QPushButton::clicked, this, &SettingsController::helpDidPress);
    ui_->targetFolderArea->setBrowseButton(ui_->browseButton);
    ui_->targetFolderArea->setSettingsController(this);
    // Escape and the close box drop the changes as Cancel does.
    connect(window_.get(), &QDialog::rejected, this, [this] { this->options()->loadUserDefaults(); });
    helpOpener_ = [](const QString& anchor) { HelpWindow::openHelpAnchor(anchor); };
    // Fills every control before the first showing, so the window opens in step with the model.
    refreshFromModel();
}

SettingsController::~SettingsController() = default;

SettingsModel* SettingsController::options() const
{
    // Resolved on each call, so a controller made without a model always follows the shared one.
    return options_ ? options_ : SettingsModel::sharedSettingsModel();
}

void SettingsController::refreshFromModel()
{
    SettingsModel* model = options();
    const auto setIndex = [](QComboBox* box, qint64 value) {
        const QSignalBlocker block(box);
        // A value outside the list selects nothing rather than being clamped: 12 in a ten-entry
        // list leaves the box blank. The blocker keeps this change from going back to the model.
        box->setCurrentIndex(value >= 0 && value < box->count() ? int(value) : -1);
    };
    setIndex(ui_->imageOptimizationMode, model->imageOptimizationMode());
    setIndex(ui_->flattenEmbeddedDocumentsMode, model->flattenEmbeddedDocumentsMode());
    setIndex(ui_->saveOptimizedFilePathMode, model->saveOptimizedFilePathMode());
    setIndex(ui_->saveOptimizedFileNameMode, model->saveOptimizedFileNameMode());
    setIndex(ui_->namingAddTextMode, model->namingAddTextMode());
    setIndex(ui_->displaySizeMode, model->displaySizeMode());
    // Quality 1 gives index 0; a quality of 0 gives -1 and a blank box.
    setIndex(ui_->jpegQuality, model->jpegQuality() - kLowestJpegQuality);
    const auto setCheck = [](QCheckBox* box, bool on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    };
    setCheck(ui_->resizeImagesForDisplay, model->resizeImagesForDisplay());
    setCheck(ui_->allowImageCropping, model->allowImageCropping());
    setCheck(ui_->preserveOriginalFileTimestamp, model->preserveOriginalFileTimestamp());
    // Custom values are edited in custom mode only.
    const bool custom = model->imageOptimizationModeIsCustom();
    ui_->jpegQuality->setEnabled(custom);
    ui_->displaySizeMode->setEnabled(custom);
    ui_->resizeImagesForDisplay->setEnabled(custom);
    const bool customFolder = model->optimizedFileIsCustomTargetPath();
    ui_->browseButton->setEnabled(customFolder);
    // The folder list names the input's folder; the line below is the other folder's, shown
    // (greyed) also while the input's folder is chosen.
    ui_->visualCustomTargetPath->setText(model->customTargetPath());
    ui_->visualCustomTargetPath->setEnabled(customFolder);
    ui_->visualCustomTargetPath->setToolTip(model->visualCustomTargetPathTooltip());
    // Only another folder may keep the input's name; the text and its place only count when
    // it is added.
    ui_->saveOptimizedFileNameMode->setEnabled(customFolder);
    const bool addText = model->namingModeIsCustom();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->namingTextField, ui_->namingAddTextMode, ui_->sampleName})
        w->setEnabled(addText);
    // Each keystroke comes back here when the model notifies. Rewriting only on a difference
    // leaves equal text alone, so the cursor and selection stay where the user has them.
    if (ui_->namingTextField->text() != model->namingAddText()) {
        const QSignalBlocker block(ui_->namingTextField);
        ui_->namingTextField->setText(model->namingAddText());
    }
    ui_->sampleName->setText(model->sampleName());
}

void SettingsController::showMainWindowWithTab(int tab)
{
    if (tab != 3)
        ui_->tabView->setCurrentIndex(tab);
    options()->setOptimizedFileIsCustomTargetPath(true);
    refreshFromModel();
    // Blocks in a nested event loop until done(Accepted) from OK or a reject; the result is not
    // read.
    window_->exec();
}

void SettingsController::textDidChange(const QString& text)
{
    options()->setNamingAddText(text);
    options()->setSampleName(QString());
}

void SettingsController::okDidPress()
{
    // Ends the editing of the focused field, so that its text is the model's.
    if (QWidget* focused = window_->focusWidget())
        focused->clearFocus();
    // After the focus is dropped, the field's text is pushed when it differs, so the saved
    // defaults hold what the field shows.
    if (ui_->namingTextField->text() != options()->namingAddText())
        textDidChange(ui_->namingTextField->text());
    options()->saveUserDefaults();
    options()->setImageOptimizationModeIsCustom(options()->imageOptimizationMode() == 3);
    // done(Accepted) does not emit rejected, so the reload of the defaults tied to that signal
    // does not undo the save.
    window_->done(QDialog::Accepted);
}

void SettingsController::cancelDidPress()
{
    window_->reject(); // reloads the user defaults
}

void SettingsController::browseDidPress()
{
    // With no presenter there is no folder panel, and the button does nothing.
    AlertPresenter* presenter = AlertPresenter::shared();
    if (!presenter)
        return;
    const QString folder = presenter->chooseFolder(localizedString("Choose a folder"), options()->customTargetPath());
    // An empty answer, as when the panel is dismissed, leaves the path as it was.
    if (!folder.isEmpty())
        options()->setCustomTargetPath(folder);
}

void SettingsController::helpDidPress()
{
    static const char* const anchors[] = {kOptionsImageHelpAnchor, kOptionsHiddenHelpAnchor, kOptionsFileHelpAnchor};
    const int index = ui_->tabView->currentIndex();
    // Any other index, including -1 when there is no current tab, opens nothing.
    if (index >= 0 && index < 3)
        helpOpener_(QString::fromLatin1(anchors[index]));
}
