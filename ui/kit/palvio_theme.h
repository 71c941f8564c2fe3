#pragma once

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantAnimation>
#include <QVariantMap>

#include <QtQml/qqml.h>

namespace palvio {

class Notices;

// One step of the type scale: size, weight, letter spacing, line height (a factor) and colour.
struct TypeStyle {
    Q_GADGET
    QML_VALUE_TYPE(typeStyle)
    Q_PROPERTY(qreal size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    Q_PROPERTY(QColor color MEMBER color)
public:
    qreal size = 15;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal lineHeight = 1.45;
    QColor color;
};

// One soft shadow: offset, blur and colour.
struct ShadowStyle {
    Q_GADGET
    QML_VALUE_TYPE(shadowStyle)
    Q_PROPERTY(qreal dx MEMBER dx)
    Q_PROPERTY(qreal dy MEMBER dy)
    Q_PROPERTY(qreal blur MEMBER blur)
    Q_PROPERTY(QColor color MEMBER color)
public:
    qreal dx = 0;
    qreal dy = 2;
    qreal blur = 8;
    QColor color;
};

// The app's design tokens for light and dark, seeded from the brand blue: colours, the type
// scale, motion (which keeps still when the desktop asks), shadows, and the notice of the
// window. Screens get it handed in as `theme`. A change between light and dark blends every
// colour over 200 ms (at once when motion is reduced).
class PalvioTheme : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // The blend between the light (0) and dark (1) colours; moves during a theme change.
    Q_PROPERTY(qreal darkness READ darkness NOTIFY changed)
    // True when the desktop asks apps to disable animations.
    Q_PROPERTY(bool stillness READ stillness WRITE setStillness NOTIFY stillnessChanged)
    Q_PROPERTY(qreal textScale READ textScale CONSTANT)
    Q_PROPERTY(palvio::Notices *notices READ notices CONSTANT)
    // False where the only pointer is a touch screen: no hover tints, no hover tooltips.
    Q_PROPERTY(bool hoverable READ hoverable CONSTANT)
    // A full-window screen (a call) is drawn over everything: sheets and dialogs keep what was
    // typed in them but hide their content, and menus and tooltips close, until it goes.
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY coveredChanged)

    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    // Text on a primary fill: white in light; in dark the primary is a light blue, which white
    // text reads on at only 2.5:1, so it takes the dark ink.
    Q_PROPERTY(QColor inkOnPrimary READ inkOnPrimary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    // The lowest surface container: the page background.
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    // The highest surface container: placeholders and neutral badges.
    Q_PROPERTY(QColor surfaceHighest READ surfaceHighest NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error CONSTANT)
    // On-surface and on-surface-variant; also the `_ink` and `_soft` of the type scale.
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor inkSoft READ inkSoft NOTIFY changed)
    // Soft text on the highest container (segmented controls), where the soft ink is too faint
    // in light.
    Q_PROPERTY(QColor inkSoftOnContainer READ inkSoftOnContainer NOTIFY changed)
    // Text in the error colour: the error red in light; in dark the red reads at only 2.6:1 on
    // the surface, so error text takes its light form.
    Q_PROPERTY(QColor errorInk READ errorInk NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor noticeBackground READ noticeBackground NOTIFY changed)
    // The sign-in error red (also the field's error border).
    Q_PROPERTY(QColor danger READ error CONSTANT)

    // The type scale.
    Q_PROPERTY(palvio::TypeStyle pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(palvio::TypeStyle section READ section NOTIFY changed)
    Q_PROPERTY(palvio::TypeStyle body READ body NOTIFY changed)
    Q_PROPERTY(palvio::TypeStyle secondary READ secondary NOTIFY changed)
    Q_PROPERTY(palvio::TypeStyle label READ label NOTIFY changed)

    // Shadows: the header and navigation one, and the card lift.
    Q_PROPERTY(palvio::ShadowStyle shadow READ shadow NOTIFY changed)
    Q_PROPERTY(palvio::ShadowStyle lift READ lift NOTIFY changed)

    // Tone colours by tone name: {text, background, icon, iconColor}.
    Q_PROPERTY(QVariantMap tones READ tones NOTIFY changed)

    // The standard durations, already zero when motion is reduced: panels, pills, sign-in
    // buttons (140); the inbox header and the theme change (200); card decoration (120).
    Q_PROPERTY(int stateMotion READ stateMotion NOTIFY stillnessChanged)
    Q_PROPERTY(int headerMotion READ headerMotion NOTIFY stillnessChanged)
    Q_PROPERTY(int cardMotion READ cardMotion NOTIFY stillnessChanged)
    // The fade of a focus ring.
    Q_PROPERTY(int focusMotion READ focusMotion NOTIFY stillnessChanged)
    // One sweep of a Skeleton's shimmer.
    Q_PROPERTY(int shimmerPeriod READ shimmerPeriod CONSTANT)

public:
    static constexpr int stateDuration = 140;
    static constexpr int headerDuration = 200;
    static constexpr int themeDuration = 200;
    static constexpr int cardDuration = 120;
    static constexpr int focusDuration = 100;

    explicit PalvioTheme(QObject *parent = nullptr);
    ~PalvioTheme() override;

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    qreal darkness() const { return m_darkness; }
    bool stillness() const { return m_stillness; }
    void setStillness(bool still);
    Notices *notices() const { return m_notices; }
    bool hoverable() const { return m_hoverable; }
    bool covered() const { return m_covered; }
    void setCovered(bool covered);

    QColor brand() const { return QColor(0xFF2563EB); }
    QColor primary() const;
    QColor inkOnPrimary() const;
    QColor surface() const;
    QColor background() const;
    QColor surfaceHighest() const;
    QColor outlineVariant() const;
    QColor error() const { return QColor(0xFFB91C1C); }
    QColor ink() const;
    QColor inkSoft() const;
    QColor inkSoftOnContainer() const;
    QColor errorInk() const;
    QColor fieldFill() const;
    QColor noticeBackground() const;

    TypeStyle pageTitle() const;
    TypeStyle section() const;
    TypeStyle body() const;
    TypeStyle secondary() const;
    TypeStyle label() const;

    ShadowStyle shadow() const;
    ShadowStyle lift() const;
    QVariantMap tones() const;

    // A zero duration when motion is reduced, otherwise the one given.
    Q_INVOKABLE int motion(int ms) const { return m_stillness ? 0 : ms; }
    int stateMotion() const { return motion(stateDuration); }
    int headerMotion() const { return motion(headerDuration); }
    int cardMotion() const { return motion(cardDuration); }
    int focusMotion() const { return motion(focusDuration); }
    int shimmerPeriod() const { return 1100; }

    // Shows a notice at the bottom of the window, replacing any on screen.
    Q_INVOKABLE void notify(const QString &message,
                            const QString &tone = QStringLiteral("neutral"));
    // The point size that draws text `px` logical pixels high at the desktop's text scale
    // (QML pixel sizes are whole numbers, and the type scale has half pixels).
    Q_INVOKABLE qreal points(qreal px) const;
    // The desktop's text scale: 1, or more when its font settings ask for larger text. Sizes
    // that hold a line of text grow with it.
    qreal textScale() const;
    // A shadow of one's own.
    Q_INVOKABLE palvio::ShadowStyle shadowOf(qreal dx, qreal dy, qreal blur,
                                             const QColor &colour) const;
    // A colour with its opacity multiplied.
    Q_INVOKABLE QColor alpha(const QColor &colour, qreal opacity) const;

    // Between the light and dark value at the current blend.
    QColor blend(QRgb light, QRgb dark) const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void darkChanged();
    void stillnessChanged();
    void coveredChanged();
    void changed();

private:
    void setDarkness(qreal darkness);

    Notices *m_notices;
    QVariantAnimation m_blend;
    bool m_dark = false;
    bool m_stillness = false;
    bool m_complete = false;
    bool m_hoverable = true;
    bool m_covered = false;
    qreal m_darkness = 0;
};

} // namespace palvio
