// The windows' background: pink-beige (248, 217, 206) at the bottom edge fading to white at the
// top, over the whole view at any height.
#pragma once

#include <QColor>
#include <QWidget>

class GradientBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit GradientBackgroundView(QWidget* parent = nullptr);
    static QColor startColor() { return QColor::fromRgbF(0.9725f, 0.8509f, 0.8078f, 1.0f); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
