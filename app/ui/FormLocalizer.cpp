/*
 * Translates a built form in place: each text found on the form and on every descendant of a
 * supported kind is replaced by localizedString of its English wording. Empty texts are kept.
 * Editable combo boxes and actions that own a menu are skipped, and such a menu's title is handled
 * by the QMenu pass.
 */
#include "FormLocalizer.h"

#include "Localization.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>

namespace {
QString translated(const QString& english)
{
    // An empty text is returned as it is and is never looked up, so untitled widgets stay
    // untitled.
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
    for (QComboBox* box : form->findChildren<QComboBox*>())
        if (!box->isEditable())
            for (int i = 0; i < box->count(); ++i)
                box->setItemText(i, translated(box->itemText(i)));
    for (QMenu* menu : form->findChildren<QMenu*>())
        menu->setTitle(translated(menu->title()));
    for (QAction* action : form->findChildren<QAction*>())
        if (!action->menu())
            action->setText(translated(action->text()));
}
