#include "GradientBackgroundView.h"

#include <QLinearGradient>
#include <QPainter>

GradientBackgroundView::GradientBackgroundView(QWidget* parent) : QWidget(parent) {}

void GradientBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Upwards from the bottom edge: the start colour there, white at the top edge.
    const QRectF bounds = rect();
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setColorAt(0.0, startColor());
    gradient.setColorAt(1.0, Qt::white);
    painter.fillRect(bounds, gradient);
}
