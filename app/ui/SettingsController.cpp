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
constexpr int kNamingAddTextMaxLength = 40;
}

SettingsController::SettingsController(SettingsModel* options, QObject* parent) : QObject(parent), options_(options)
{
    window_ = std::make_unique<QDialog>();
    ui_ = std::make_unique<Ui::Settings>();
    ui_->setupUi(window_.get());
    localizeForm(window_.get());

    maxLengthFormatter_ = new MaxLengthFormatter(kNamingAddTextMaxLength, this);
    ui_->namingTextField->setValidator(maxLengthFormatter_);

    SettingsModel* model = this->options();
    // Controls to the model, at once.
    const auto bindIndex = [model](QComboBox* box, const char* property) {
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), model,
                [model, property](int index) { model->setProperty(property, qint64(index)); });
    };
    bindIndex(ui_->imageOptimizationMode, "imageOptimizationMode");
    bindIndex(ui_->flattenEmbeddedDocumentsMode, "flattenEmbeddedDocumentsMode");
    bindIndex(ui_->saveOptimizedFilePathMode, "saveOptimizedFilePathMode");
    const auto bindValue = [model](QSpinBox* spin, const char* property) {
        connect(spin, &QSpinBox::valueChanged, model, [model, property](int value) { model->setProperty(property, qint64(value)); });
    };
    bindValue(ui_->jpegQuality, "jpegQuality");
    bindValue(ui_->displaySizeMode, "displaySizeMode");
    const auto bindCheck = [model](QCheckBox* box, const char* property) {
        connect(box, &QCheckBox::toggled, model, [model, property](bool on) { model->setProperty(property, on); });
    };
    bindCheck(ui_->resizeImagesForDisplay, "resizeImagesForDisplay");
    bindCheck(ui_->allowImageCropping, "allowImageCropping");
    bindCheck(ui_->preserveOriginalFileTimestamp, "preserveOriginalFileTimestamp");
    connect(ui_->namingTextField, &QLineEdit::textEdited, this, &SettingsController::textDidChange);

    // The model to the controls, whatever changed it (presets change several values).
    const QMetaObject* meta = model->metaObject();
    const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfSlot("refreshFromModel()"));
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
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
    refreshFromModel();
}

SettingsController::~SettingsController() = default;

SettingsModel* SettingsController::options() const
{
    return options_ ? options_ : SettingsModel::sharedSettingsModel();
}

void SettingsController::refreshFromModel()
{
    SettingsModel* model = options();
    const auto setIndex = [](QComboBox* box, qint64 value) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(value >= 0 && value < box->count() ? int(value) : -1);
    };
    setIndex(ui_->imageOptimizationMode, model->imageOptimizationMode());
    setIndex(ui_->flattenEmbeddedDocumentsMode, model->flattenEmbeddedDocumentsMode());
    setIndex(ui_->saveOptimizedFilePathMode, model->saveOptimizedFilePathMode());
    const auto setValue = [](QSpinBox* spin, qint64 value) {
        const QSignalBlocker block(spin);
        spin->setValue(int(value));
    };
    setValue(ui_->jpegQuality, model->jpegQuality());
    setValue(ui_->displaySizeMode, model->displaySizeMode());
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
    ui_->visualCustomTargetPath->setText(model->visualCustomTargetPath());
    ui_->visualCustomTargetPath->setToolTip(model->visualCustomTargetPathTooltip());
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
    if (ui_->namingTextField->text() != options()->namingAddText())
        textDidChange(ui_->namingTextField->text());
    options()->saveUserDefaults();
    options()->setImageOptimizationModeIsCustom(options()->imageOptimizationMode() == 3);
    window_->done(QDialog::Accepted);
}

void SettingsController::cancelDidPress()
{
    window_->reject(); // reloads the user defaults
}

void SettingsController::browseDidPress()
{
    AlertPresenter* presenter = AlertPresenter::shared();
    if (!presenter)
        return;
    const QString folder = presenter->chooseFolder(localizedString("Choose a folder"), options()->customTargetPath());
    if (!folder.isEmpty())
        options()->setCustomTargetPath(folder);
}

void SettingsController::helpDidPress()
{
    static const char* const anchors[] = {kOptionsImageHelpAnchor, kOptionsHiddenHelpAnchor, kOptionsFileHelpAnchor};
    const int index = ui_->tabView->currentIndex();
    if (index >= 0 && index < 3)
        helpOpener_(QString::fromLatin1(anchors[index]));
}
