/*
 * Forwards a mouse press on the location line to MainWindowController::editLocation, but only
 * while the edit button still exists and is enabled and a controller is set. The QPointer fields
 * become null if those objects are destroyed.
 */
#include "ClickEditTextFieldView.h"

#include "MainWindowController.h"

#include <QAbstractButton>
#include <QMouseEvent>

ClickEditTextFieldView::ClickEditTextFieldView(QWidget* parent) : QWidget(parent) {}

ClickEditTextFieldView::~ClickEditTextFieldView() = default;

void ClickEditTextFieldView::setEditButton(QAbstractButton* button)
{
    editButton = button;
}

void ClickEditTextFieldView::setMainWindowController(MainWindowController* controller)
{
    mainWindowController = controller;
}

void ClickEditTextFieldView::mousePressEvent(QMouseEvent* event)
{
    // The press is accepted even when it does nothing, so it never reaches the parent widget.
    event->accept();
    if (editButton && editButton->isEnabled() && mainWindowController)
        mainWindowController->editLocation();
}
