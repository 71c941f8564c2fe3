/*
 * Loads the bundled fonts from the resources and sets the application font, with pixel sizes
 * turned into points that follow the desktop's text scale.
 */
#include "ui/kit/app_fonts.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFonts, "palvio.fonts")

namespace palvio {

QStringList appFontFamilies() {
    return {QStringLiteral("Inter"), QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Color Emoji")};
}

QString iconFontFamily() {
    return QStringLiteral("Material Icons");
}

qreal desktopTextScale() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // 144 dpi gives 1.5; 72 dpi gives 0.75, raised to 1; 240 dpi gives 2.5, cut to 2.
    return std::clamp(dpi / 96.0, 1.0, 2.0);
}

qreal scaledPoints(qreal px) {
    // QFont turns points into pixels at the screen's logical resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // For 15 px at 144 dpi this is 15 * 1.5 * 72 / 144 = 11.25 points, which QFont draws 22.5
    // pixels high; at 96 dpi it is also 11.25, drawn at 15.
    return px * desktopTextScale() * 72.0 / dpi;
}

void installAppFonts() {
    static bool installed = false;
    if (installed)
        return;
    // Set before the loading, so a later call does not retry files that failed.
    installed = true;
    QDirIterator files(QStringLiteral(":/palvio/fonts"), QDir::Files);
    int count = 0;
    while (files.hasNext()) {
        const QString file = files.next();
        if (QFontDatabase::addApplicationFont(file) < 0)
            qCWarning(lcFonts) << "[Fonts] could not load" << file;
        else
            ++count;
    }
    if (count == 0)
        qCWarning(lcFonts) << "[Fonts] no bundled fonts found; text falls back to system fonts";
    QFont font(appFontFamilies());
    font.setPointSizeF(scaledPoints(15));
    QGuiApplication::setFont(font);
}

} // namespace palvio
