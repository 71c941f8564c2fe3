#include "ui/kit/app_fonts.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFonts, "palvio.fonts")

namespace palvio {

QStringList appFontFamilies() {
    return {QStringLiteral("Inter"), QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Color Emoji")};
}

QString iconFontFamily() {
    return QStringLiteral("Material Icons");
}

void installAppFonts() {
    static bool installed = false;
    if (installed)
        return;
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
    font.setPixelSize(15);
    QGuiApplication::setFont(font);
}

} // namespace palvio
