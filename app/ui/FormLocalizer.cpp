#include "FormLocalizer.h"

#include "Localization.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace {
QString translated(const QString& english)
{
    return english.isEmpty() ? english : localizedString(english.toUtf8().constData());
}
} // namespace

void localizeForm(QWidget* form)
{
    if (!form)
        return;
    form->setWindowTitle(translated(form->windowTitle()));
    for (QLabel* label : form->findChildren<QLabel*>())
        label->setText(translated(label->text()));
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        button->setText(translated(button->text()));
    for (QGroupBox* box : form->findChildren<QGroupBox*>())
        box->setTitle(translated(box->title()));
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, translated(tabs->tabText(i)));
}
