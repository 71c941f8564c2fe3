/*
 * Turns one number, the darkness from 0 (light) to 1 (dark), into the colours, text styles and
 * shadows that QML binds to. The getters cache nothing: each blended value is mixed when it is
 * read. setDark either animates the darkness or jumps, and both ways go through setDarkness, whose
 * changed signal makes bindings read the getters again.
 */
#include "ui/kit/palvio_theme.h"

#include "ui/kit/app_fonts.h"

#include "ui/kit/notices.h"
#include "ui/kit/tone.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QScreen>

namespace palvio {

namespace {

TypeStyle style(qreal size, int weight, qreal letterSpacing, qreal lineHeight, QColor colour) {
    TypeStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.lineHeight = lineHeight;
    s.color = colour;
    return s;
}

// A pointer that can hover: anything but a touch screen. A machine that lists no pointer at all
// (a desktop session before its first pointer event) is taken to have a mouse.
bool canHover() {
    // Set once a touch screen is seen; a mouse, touchpad or other device ends the search at once.
    // So a touch screen alone gives false, a touch screen with a mouse true, and keyboards alone
    // true.
    bool pointer = false;
    for (const QInputDevice *device : QInputDevice::devices()) {
        switch (device->type()) {
        case QInputDevice::DeviceType::Keyboard:
            break;
        case QInputDevice::DeviceType::TouchScreen:
            pointer = true;
            break;
        default:
            return true;
        }
    }
    return !pointer;
}

} // namespace

// Hovering is decided once, here, so a mouse plugged in later does not change it. The notices are
// a child object and are deleted with the theme.
PalvioTheme::PalvioTheme(QObject *parent)
    : QObject(parent)
    , m_notices(new Notices(this))
    , m_hoverable(canHover()) {
    m_blend.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_blend, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setDarkness(value.toReal()); });
}

PalvioTheme::~PalvioTheme() = default;

// QML calls this after assigning the initial property values, so a dark value set in the markup
// jumps and later ones can blend.
void PalvioTheme::componentComplete() {
    m_complete = true;
}

void PalvioTheme::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
    const qreal target = dark ? 1.0 : 0.0;
    // Stopping leaves m_darkness where the blend had got to, and the next one starts from there:
    // turning back at 0.3 runs from 0.3 to 0 over the full 200 ms, without a jump.
    m_blend.stop();
    // The first value is taken as it is; later changes blend.
    if (!m_complete || m_stillness) {
        setDarkness(target);
        return;
    }
    m_blend.setDuration(themeDuration);
    m_blend.setStartValue(m_darkness);
    m_blend.setEndValue(target);
    m_blend.start();
}

void PalvioTheme::setCovered(bool covered) {
    if (covered == m_covered)
        return;
    m_covered = covered;
    emit coveredChanged();
}

void PalvioTheme::setStillness(bool still) {
    if (still == m_stillness)
        return;
    m_stillness = still;
    // A blend already under way would keep moving, so it is cut short at the value it was heading
    // for.
    if (still && m_blend.state() == QAbstractAnimation::Running) {
        m_blend.stop();
        setDarkness(m_dark ? 1.0 : 0.0);
    }
    emit stillnessChanged();
}

void PalvioTheme::setDarkness(qreal darkness) {
    // qFuzzyCompare is relative and does not work near zero, hence the 1 added to both sides.
    if (qFuzzyCompare(darkness + 1, m_darkness + 1))
        return;
    m_darkness = darkness;
    emit changed();
}

QColor PalvioTheme::blend(QRgb light, QRgb dark) const {
    // The two ends return the given colours exactly. Between them all four channels are mixed
    // linearly, alpha included: a shadow alpha of 13 in light and 115 in dark is 64 at darkness
    // 0.5.
    if (m_darkness <= 0)
        return QColor::fromRgba(light);
    if (m_darkness >= 1)
        return QColor::fromRgba(dark);
    const QColor a = QColor::fromRgba(light);
    const QColor b = QColor::fromRgba(dark);
    const qreal t = m_darkness;
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor PalvioTheme::primary() const {
    return blend(0xFF2563EB, 0xFF60A5FA);
}
QColor PalvioTheme::surface() const {
    return blend(0xFFFFFFFF, 0xFF0F1521);
}
QColor PalvioTheme::background() const {
    return blend(0xFFF8FAFC, 0xFF090D14);
}
QColor PalvioTheme::surfaceHighest() const {
    return blend(0xFFF1F5F9, 0xFF16202F);
}
QColor PalvioTheme::outlineVariant() const {
    return blend(0xFFE2E8F0, 0xFF1E293B);
}
QColor PalvioTheme::ink() const {
    return blend(0xFF0F172A, 0xFFE2E8F0);
}
QColor PalvioTheme::inkSoft() const {
    return blend(0xFF64748B, 0xFF94A3B8);
}
QColor PalvioTheme::inkSoftOnContainer() const {
    return blend(0xFF475569, 0xFF94A3B8);
}
QColor PalvioTheme::errorInk() const {
    return blend(0xFFB91C1C, 0xFFF87171);
}
QColor PalvioTheme::inkOnPrimary() const {
    return blend(0xFFFFFFFF, 0xFF0F172A);
}
QColor PalvioTheme::fieldFill() const {
    return blend(0xFFFFFFFF, 0xFF141C28);
}
QColor PalvioTheme::noticeBackground() const {
    return blend(0xFF0F172A, 0xFF1E293B);
}

TypeStyle PalvioTheme::pageTitle() const {
    return style(26, 700, -0.6, 1.15, ink());
}
TypeStyle PalvioTheme::section() const {
    return style(15, 700, -0.2, 1.3, ink());
}
TypeStyle PalvioTheme::body() const {
    return style(15, 400, 0, 1.45, ink());
}
TypeStyle PalvioTheme::secondary() const {
    return style(13.5, 400, 0, 1.4, inkSoft());
}
TypeStyle PalvioTheme::label() const {
    return style(11.5, 700, 0.2, 1.2, inkSoft());
}

ShadowStyle PalvioTheme::shadow() const {
    ShadowStyle s;
    s.dy = 2;
    s.blur = 8;
    // A shadow hardly shows on a dark surface, so its opacity rises from about 5% (13 of 255) to
    // 45% (115 of 255).
    s.color = blend(qRgba(0x0F, 0x17, 0x2A, 13), qRgba(0, 0, 0, 115));
    return s;
}

ShadowStyle PalvioTheme::lift() const {
    ShadowStyle s;
    s.dy = 2;
    s.blur = 10;
    s.color = blend(qRgba(0x0F, 0x17, 0x2A, 13), qRgba(0, 0, 0, 102));
    return s;
}

QVariantMap PalvioTheme::tones() const {
    // Badge colours switch with the theme rather than blend: their dark form is translucent.
    const bool dark = m_darkness >= 0.5;
    QVariantMap map;
    // A tone left out of this list has no entry in the map, so a new one must be added here too.
    for (Tone tone : {Tone::neutral, Tone::brand, Tone::success, Tone::pending, Tone::danger}) {
        QVariantMap entry;
        entry.insert(QStringLiteral("text"), ToneStyle::badgeText(tone, dark));
        entry.insert(QStringLiteral("background"), ToneStyle::badgeBackground(tone, dark));
        entry.insert(QStringLiteral("icon"), ToneStyle::noticeIcon(tone));
        entry.insert(QStringLiteral("iconColor"), ToneStyle::noticeIconColor(tone));
        map.insert(ToneStyle::name(tone), entry);
    }
    return map;
}

void PalvioTheme::notify(const QString &message, const QString &tone) {
    m_notices->show(message, ToneStyle::fromName(tone));
}

qreal PalvioTheme::points(qreal px) const {
    return scaledPoints(px);
}

qreal PalvioTheme::textScale() const {
    return desktopTextScale();
}

ShadowStyle PalvioTheme::shadowOf(qreal dx, qreal dy, qreal blur, const QColor &colour) const {
    ShadowStyle s;
    s.dx = dx;
    s.dy = dy;
    s.blur = blur;
    s.color = colour;
    return s;
}

QColor PalvioTheme::alpha(const QColor &colour, qreal opacity) const {
    // Scales the alpha the colour already has: 0.5 on a half-transparent colour gives about 0.25.
    // Keep the opacity between 0 and 1.
    QColor c = colour;
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace palvio
