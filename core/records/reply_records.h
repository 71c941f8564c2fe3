#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvio {

// A saved reply of the workspace; chosen, it lands in the message field for editing.
struct CannedResponse {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString category MEMBER category)

public:
    QString title = QStringLiteral("Reply");
    QString content;
    QString category = QStringLiteral("General");

    static CannedResponse fromJson(const QJsonObject &json);
    bool operator==(const CannedResponse &) const = default;
};

// One card of a carousel template: its body may hold placeholders of its own.
struct TemplateCard {
    QString body;
    std::optional<QString> imageUrl;

    static TemplateCard fromJson(const QJsonObject &json);
    // The body with placeholder i replaced by value i (see fillPlaceholders).
    QString filled(const QStringList &values) const;
    bool operator==(const TemplateCard &) const = default;
};

// A WhatsApp template as Meta approved it: it is sent exactly as it stands, with only its
// numbered placeholders, its header media and its cards' images and placeholders filled in.
struct MessageTemplate {
    QString name;
    QString language = QStringLiteral("en_US");
    QString category = QStringLiteral("UTILITY");
    QString status = QStringLiteral("DRAFT");
    QString bodyContent;
    QString headerType = QStringLiteral("NONE");
    QList<TemplateCard> cards;
    std::optional<QString> headerContent;
    std::optional<QString> footerContent;

    static MessageTemplate fromJson(const QJsonObject &json);

    bool approved() const;
    bool isCarousel() const { return !cards.isEmpty(); }
    QString headerMediaType() const { return headerType.toLower(); }
    bool needsHeaderMedia() const;
    // The distinct placeholder numbers of the body, ascending.
    QList<int> placeholders() const;
    QString filled(const QStringList &values) const;
    bool operator==(const MessageTemplate &) const = default;
};

namespace templates {

// The distinct numbers written as "{{n}}" (blanks allowed inside the braces), ascending.
QList<int> placeholdersIn(const QString &text);

// For i from 1 to values.size(): every "{{ i }}" becomes value i, or the compact "{{i}}" when
// value i is empty. Higher placeholders stay as they are; values are inserted literally.
QString fillPlaceholders(const QString &text, const QStringList &values);

} // namespace templates

} // namespace palvio

Q_DECLARE_METATYPE(palvio::CannedResponse)
