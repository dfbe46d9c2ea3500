// Draws the program's pictures (bg/*.jpg, bg/icon.png). Build and run by hand:
//   g++ -std=c++20 -fPIC tools/makeart.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/makeart
//   QT_QPA_PLATFORM=offscreen /tmp/makeart bg
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <QFont>
#include <cmath>

static void waves(QPainter& p, const QSize& size, QColor color, int count)
{
    // Each wave is a band filled from a sine curve down to the bottom edge, drawn without an
    // outline.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        // Each band starts 8% of the height lower than the one before. For 1600×1000 the starts
        // are y 550, 630 and 710, and the amplitude is 5% of the height, 50 px.
        const double y0 = size.height() * (0.55 + 0.08 * i);
        path.moveTo(0, y0);
        for (int x = 0; x <= size.width(); x += 8)
            path.lineTo(x, y0 + std::sin(x / (size.width() / (2.5 + i))) * size.height() * 0.05);
        path.lineTo(size.width(), size.height());
        path.lineTo(0, size.height());
        // Later bands are more opaque, at alpha 40, 65 and 90. color is a copy, so the caller's
        // colour is not changed.
        color.setAlpha(40 + 25 * i);
        p.setBrush(color);
        p.drawPath(path);
    }
}

static QImage canvas(QSize size, QColor top, QColor bottom)
{
    // The vertical gradient covers every pixel, so the format needs no alpha.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    return img;
}

static QFont cjk(int px, bool bold)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // A pixel size rather than a point size makes the text size independent of screen DPI.
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, otherwise bg relative to the working directory.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bg");

    { // main window background
        QImage img = canvas({1600, 1000}, QColor(0xf4, 0xf7, 0xfb), QColor(0xd6, 0xe2, 0xef));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        waves(p, img.size(), QColor(0x3a, 0x6e, 0xa5), 3);
        p.setPen(QColor(0x2b, 0x4c, 0x6f, 60));
        p.setFont(cjk(72, true));
        p.drawText(QRect(0, 220, 1600, 120), Qt::AlignCenter, QStringLiteral("企业人事工资管理系统"));
        img.save(dir + QStringLiteral("/bg.jpg"), "JPG", 88);
    }
    { // login form: 500 x 393
        QImage img = canvas({500, 393}, QColor(0xfd, 0xfe, 0xff), QColor(0xdc, 0xe7, 0xf2));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(0, 0, 500, 0);
        band.setColorAt(0, QColor(0x1d, 0x35, 0x57));
        band.setColorAt(1, QColor(0x45, 0x7b, 0x9d));
        // The gradient band fills the top 120 px, and the title and subtitle are drawn over it.
        p.fillRect(QRect(0, 0, 500, 120), band);
        p.setPen(Qt::white);
        p.setFont(cjk(30, true));
        p.drawText(QRect(0, 28, 500, 44), Qt::AlignCenter, QStringLiteral("企业人事工资管理系统"));
        p.setFont(cjk(13, false));
        p.drawText(QRect(0, 76, 500, 24), Qt::AlignCenter, QStringLiteral("人事档案 · 工资发放 · 统计汇总"));
        // a simple badge of people on the left
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            const QColor c[] = {QColor(0x45, 0x7b, 0x9d), QColor(0x1d, 0x35, 0x57), QColor(0xe6, 0x39, 0x46)};
            p.setBrush(c[i]);
            // The three figures sit 34 px apart at x 60, 94 and 128, with the middle one raised 10
            // px to y 180.
            const int x = 60 + i * 34, y = 190 + (i == 1 ? -10 : 0);
            p.drawEllipse(QPoint(x, y), 14, 14);
            // Each body is a rounded rectangle 40 × 46 starting 18 px below the head's centre.
            p.drawRoundedRect(QRect(x - 20, y + 18, 40, 46), 16, 16);
        }
        waves(p, img.size(), QColor(0x45, 0x7b, 0x9d), 2);
        img.save(dir + QStringLiteral("/login.jpg"), "JPG", 90);
    }
    for (const auto& [name, a, b] : {std::tuple{"bg1.jpg", QColor(0x2a, 0x9d, 0x8f), QColor(0x26, 0x46, 0x53)},
                                     std::tuple{"bg2.jpg", QColor(0x45, 0x7b, 0x9d), QColor(0x1d, 0x35, 0x57)}}) {
        QImage img = canvas({121, 480}, a, b); // side strips of the dialogs
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(255, 255, 255, 200));
        p.setFont(cjk(22, true));
        // The strip's text is chosen by file name, since each tuple holds only the name and
        // colours.
        const QString text = QString::fromUtf8(name) == QStringLiteral("bg1.jpg") ? QStringLiteral("人事档案")
                                                                                  : QStringLiteral("系统设置");
        // One character per 40 px slot, starting at y 60, writes the text vertically; four
        // characters fill y 60 to 220.
        for (int i = 0; i < text.size(); ++i)
            p.drawText(QRect(0, 60 + i * 40, 121, 40), Qt::AlignCenter, text.mid(i, 1));
        waves(p, img.size(), QColor(255, 255, 255), 2);
        img.save(dir + QLatin1Char('/') + QString::fromUtf8(name), "JPG", 90);
    }
    { // no photo
        QImage img = canvas({240, 320}, QColor(0xee, 0xf1, 0xf4), QColor(0xd9, 0xde, 0xe4));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xa9, 0xb4, 0xc0));
        p.drawEllipse(QPoint(120, 120), 52, 58);
        p.drawRoundedRect(QRect(40, 190, 160, 160), 70, 70);
        p.setPen(QColor(0x6b, 0x77, 0x85));
        p.setFont(cjk(18, false));
        p.drawText(QRect(0, 276, 240, 30), Qt::AlignCenter, QStringLiteral("暂无照片"));
        img.save(dir + QStringLiteral("/000.jpg"), "JPG", 90);
    }
    { // about banner
        QImage img = canvas({361, 60}, QColor(0x1d, 0x35, 0x57), QColor(0x45, 0x7b, 0x9d));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        waves(p, img.size(), QColor(255, 255, 255), 2);
        img.save(dir + QStringLiteral("/about.jpg"), "JPG", 90);
    }
    { // program icon
        QImage img(64, 64, QImage::Format_ARGB32);
        // Filled transparent so the corners outside the rounded square stay clear in the PNG.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1d, 0x35, 0x57));
        p.setPen(Qt::NoPen);
        // A 2 px margin on each side of the 64 px image keeps the rounded edges from being cut
        // off.
        p.drawRoundedRect(QRect(2, 2, 60, 60), 12, 12);
        p.setPen(Qt::white);
        p.setFont(cjk(34, true));
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("人"));
        img.save(dir + QStringLiteral("/icon.png"), "PNG");
    }
    return 0;
}
