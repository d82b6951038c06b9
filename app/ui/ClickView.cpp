/*
 * Turns a press anywhere in the drop area into MainWindowController::browsePresentation and paints
 * the area's dashed, rounded frame. A destroyed controller leaves the QPointer null, and a null
 * controller ignores the click.
 */
#include "ClickView.h"

#include "MainWindowController.h"

#include <QMouseEvent>
#include <QPainter>

ClickView::ClickView(QWidget* parent) : QWidget(parent) {}

ClickView::~ClickView() = default;

void ClickView::setMainWindowController(MainWindowController* controller)
{
    mainWindowController = controller;
}

void ClickView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (mainWindowController)
        mainWindowController->browsePresentation();
}

void ClickView::paintEvent(QPaintEvent*)
{
    // A dashed frame says "drop here".
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Mid), 2, Qt::DashLine);
    painter.setPen(pen);
    // An inset of 2 pixels on every side keeps the 2-pixel pen inside the widget so the frame is
    // not clipped at the edges; the corner radius is 10.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
}
