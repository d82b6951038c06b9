// Draws the application's three alert icons and its own icon (in the sizes the desktop's icon
// theme takes) at build time (shapes only, no fonts, so no windowing system is needed):
// drawicons <output folder>.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kSide = 64;

QImage canvas()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The exclamation mark or the "i": a bar and a dot in white.
void bar(QPainter& p, double top, double bottom, double dotY)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(28, top, 8, bottom - top), 3, 3);
    p.drawEllipse(QPointF(32, dotY), 5, 5);
}

QImage warning()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(32, 4);
    triangle.lineTo(61, 58);
    triangle.lineTo(3, 58);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(150, 95, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(245, 176, 30));
    p.drawPath(triangle);
    bar(p, 20, 44, 51);
    return image;
}

QImage information()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 70, 150), 2));
    p.setBrush(QColor(45, 120, 215));
    p.drawEllipse(QRectF(3, 3, 58, 58));
    bar(p, 26, 50, 17);
    return image;
}

QImage question()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 110, 60), 2));
    p.setBrush(QColor(60, 165, 95));
    p.drawEllipse(QRectF(3, 3, 58, 58));
    // The hook of the question mark: an arc, then a short stroke down to the stem.
    QPainterPath hook;
    hook.arcMoveTo(QRectF(21, 12, 22, 20), 160);
    hook.arcTo(QRectF(21, 12, 22, 20), 160, -230);
    hook.lineTo(32, 37);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 49), 5, 5);
    return image;
}

// The application's icon: a slide whose picture is pressed smaller by two arrows.
QImage application(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    p.setPen(QPen(QColor(150, 60, 20), 1.5));
    p.setBrush(QColor(215, 90, 40));
    p.drawRoundedRect(QRectF(3, 9, 58, 46), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9, 15, 46, 34), 3, 3);
    // The picture: a sun and a hill.
    p.setBrush(QColor(245, 176, 30));
    p.drawEllipse(QPointF(24, 26), 5, 5);
    QPainterPath hill;
    hill.moveTo(9, 49);
    hill.lineTo(26, 34);
    hill.lineTo(36, 42);
    hill.lineTo(44, 36);
    hill.lineTo(55, 49);
    hill.closeSubpath();
    p.setBrush(QColor(60, 165, 95));
    p.drawPath(hill);
    // Two arrows pointing in from the corners.
    p.setPen(QPen(QColor(20, 70, 150), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5, 5), QPointF(17, 17));
    p.drawPolyline(QPolygonF({QPointF(9, 17), QPointF(17, 17), QPointF(17, 9)}));
    p.drawLine(QPointF(59, 59), QPointF(47, 47));
    p.drawPolyline(QPolygonF({QPointF(55, 47), QPointF(47, 47), QPointF(47, 55)}));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawicons <output folder>\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const struct {
        const char* name;
        QImage image;
    } icons[] = {{"warning_icon.png", warning()},
                 {"question_icon.png", question()},
                 {"information_icon.png", information()},
                 {"sveltra-48.png", application(48)},
                 {"sveltra-128.png", application(128)},
                 {"sveltra-256.png", application(256)}};
    for (const auto& icon : icons) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(icon.name);
        if (!icon.image.save(path, "PNG")) {
            std::fprintf(stderr, "drawicons: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
