/*
 * Forwards a mouse press to SettingsController::browseDidPress, but only while the Browse button
 * still exists and is enabled and a controller is set. The QPointer fields become null when those
 * objects are destroyed.
 */
#include "ClickSettingsView.h"

#include "SettingsController.h"

#include <QAbstractButton>
#include <QMouseEvent>

ClickSettingsView::ClickSettingsView(QWidget* parent) : QWidget(parent) {}

ClickSettingsView::~ClickSettingsView() = default;

void ClickSettingsView::setBrowseButton(QAbstractButton* button)
{
    browseButton = button;
}

void ClickSettingsView::setSettingsController(SettingsController* controller)
{
    settingsController = controller;
}

void ClickSettingsView::mousePressEvent(QMouseEvent* event)
{
    // The press is accepted in every case, so it never propagates to the parent.
    event->accept();
    if (browseButton && browseButton->isEnabled() && settingsController)
        settingsController->browseDidPress();
}
