#include "ui/kit/tone.h"

namespace palvio {

namespace {

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// The tone's own colour: the badge text. In dark the light theme's deep tones fall below a 4.5:1
// contrast over their own translucent fill, so the dark theme takes the tones' light forms (those
// of the notice icons, and the dark primary for brand). The neutral text in light is a step
// darker than the soft ink, which reads at only 4.3:1 over the highest container.
QColor toneColour(Tone tone, bool dark) {
    switch (tone) {
    case Tone::neutral:
        return dark ? QColor(0xFF94A3B8) : QColor(0xFF475569);
    case Tone::brand:
        return dark ? QColor(0xFF60A5FA) : QColor(0xFF2563EB);
    case Tone::success:
        return dark ? QColor(0xFF34D399) : QColor(0xFF047857);
    case Tone::pending:
        return dark ? QColor(0xFFFBBF24) : QColor(0xFFB45309);
    case Tone::danger:
        return dark ? QColor(0xFFF87171) : QColor(0xFFB91C1C);
    }
    return QColor(0xFF64748B);
}

} // namespace

Tone ToneStyle::fromName(const QString &name) {
    if (name == QLatin1String("brand"))
        return Tone::brand;
    if (name == QLatin1String("success"))
        return Tone::success;
    if (name == QLatin1String("pending"))
        return Tone::pending;
    if (name == QLatin1String("danger"))
        return Tone::danger;
    return Tone::neutral;
}

QString ToneStyle::name(Tone tone) {
    switch (tone) {
    case Tone::neutral:
        return QStringLiteral("neutral");
    case Tone::brand:
        return QStringLiteral("brand");
    case Tone::success:
        return QStringLiteral("success");
    case Tone::pending:
        return QStringLiteral("pending");
    case Tone::danger:
        return QStringLiteral("danger");
    }
    return QStringLiteral("neutral");
}

QColor ToneStyle::badgeText(Tone tone, bool dark) {
    const QColor c = toneColour(tone, dark);
    // In dark the tone colour stays nearly opaque over its own translucent fill.
    return dark && tone != Tone::neutral ? withAlpha(c, 0.95) : c;
}

QColor ToneStyle::badgeBackground(Tone tone, bool dark) {
    if (tone == Tone::neutral)
        return dark ? QColor(0xFF16202F) : QColor(0xFFF1F5F9);
    if (dark)
        return withAlpha(toneColour(tone, dark), 0.16);
    switch (tone) {
    case Tone::brand:
        return QColor(0xFFEFF4FF);
    case Tone::success:
        return QColor(0xFFECFDF5);
    case Tone::pending:
        return QColor(0xFFFFFBEB);
    case Tone::danger:
        return QColor(0xFFFEF2F2);
    case Tone::neutral:
        break;
    }
    return QColor(0xFFF1F5F9);
}

QString ToneStyle::noticeIcon(Tone tone) {
    switch (tone) {
    case Tone::success:
        return QStringLiteral("check_circle");
    case Tone::pending:
        return QStringLiteral("schedule");
    case Tone::danger:
        return QStringLiteral("error");
    case Tone::neutral:
    case Tone::brand:
        break;
    }
    return QStringLiteral("info");
}

QColor ToneStyle::noticeIconColor(Tone tone) {
    switch (tone) {
    case Tone::success:
        return QColor(0xFF34D399);
    case Tone::pending:
        return QColor(0xFFFBBF24);
    case Tone::danger:
        return QColor(0xFFF87171);
    case Tone::neutral:
    case Tone::brand:
        break;
    }
    return QColor::fromRgbF(1, 1, 1, 0.7f);
}

} // namespace palvio
