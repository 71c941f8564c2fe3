#pragma once

#include <QColor>
#include <QString>

namespace palvio {

// The tone of a notice or a badge.
enum class Tone { neutral, brand, success, pending, danger };

// The colours and icons that belong to a tone. Views name tones as text ("success"); anything
// unknown is neutral.
struct ToneStyle {
    static Tone fromName(const QString &name);
    static QString name(Tone tone);

    // Badge text; the neutral tone takes the theme's on-surface-variant.
    static QColor badgeText(Tone tone, bool dark);
    // Badge background: a pale fill in light; in dark the tone colour at 16 %.
    static QColor badgeBackground(Tone tone, bool dark);
    // The icon a notice shows (a Material icon name) and its colour on the dark notice.
    static QString noticeIcon(Tone tone);
    static QColor noticeIconColor(Tone tone);
};

} // namespace palvio
