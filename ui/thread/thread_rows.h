#pragma once

#include "core/chat/thread_model.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <functional>

namespace palvio {

// The open thread as the message list shows it: newest first (the list is laid out from the
// bottom), only the messages that contain the search text, and what a bubble displays as roles.
// It follows the thread model row by row: a new message is one insertion here, a status change
// one row change; a day label that a new or removed neighbour turns on or off is one more row
// change. Only a new search text redoes the rows.
class ThreadRows : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ContentRole,
        KindRole,
        StatusRole,
        DirectionRole,
        CreatedAtRole,
        TranslationRole,
        ReasonRole,
        LocalRole,
        KeyRole,      // "msg_" + id + "_" + ms since the epoch
        OutgoingRole, // staff or bot
        BotRole,
        FailedRole,
        ShowDayRole,  // the first message of its day among the listed ones
        DayLabelRole, // "Today", "Yesterday" or "Mar 5, 2024"
        TimeTextRole, // "jm"
        RtlRole,      // the content runs right to left
        TranslationRtlRole,
        StyledRole,        // the content as styled text with links; "" when it has none
        CanTranslateRole,  // the bubble's own "Translate" link
        MenuTranslateRole, // the menu's translate entry
        MediaKindRole,     // "image", "unsaved", "audio", "video", "document" or ""
        MediaAddressRole,
        StatusIconRole, // outgoing only: "error", "cloud_off", "schedule", "done_all"
        StatusLineRole, // "Not sent", "Waiting to send" or ""
        TranslatingRole,
        DateLineRole,   // "yMMMEd" + " " + "jm"
        SenderLineRole, // "From the customer · sent"
        AccessibleRole, // one sentence for a screen reader
        // Template and interactive messages only; the others read empty values, not computed.
        IsTemplateRole,
        TemplateBodyRole,    // the text shown in place of a JSON payload
        TemplateStyledRole,  // that text as styled text with links; "" when it has none
        TemplateHeaderRole,  // the resolved address of the picture at the top; "" for none
        TemplateCardsRole,   // [{image (resolved or ""), title ("Card N" when none), body}]
        TemplateButtonsRole, // [{text, url ("" for none)}]
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;
    using Translating = std::function<bool(const QString &id)>;

    explicit ThreadRows(QObject *parent = nullptr);

    void setSource(ThreadModel *source);
    // Lower-cased and trimmed; "" lists every message.
    void setNeedle(const QString &needle);
    QString needle() const { return m_needle; }
    void setServiceBaseUrl(const QString &url) { m_baseUrl = url; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setTranslating(Translating translating) { m_isTranslating = std::move(translating); }
    // The ids whose "Translating" state may have changed.
    void refreshTranslating(const QSet<QString> &ids);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // The source row shown at `row`; -1 when out of range.
    int sourceRow(int row) const;
    const Message *messageAt(int row) const;

    // "Today", "Yesterday" or the date in "yMMMd", by the calendar day of local time.
    static QString dayLabel(const QDateTime &when, const QDateTime &now);
    // Whether `when` begins a new day after `previous` (an older message; none: the first).
    static bool newDay(const QDateTime *previous, const QDateTime &when);

signals:
    void countChanged();

private:
    bool matches(int sourceRow) const;
    void rebuild();
    // Proxy position of the first listed row whose source row is at most `sourceRow`.
    int positionAtOrBelow(int sourceRow) const;
    void onInserted(int first, int last);
    void onRemoved(int first, int last);
    void onMoved(int first, int last, int destination);
    void onChanged(int first, int last);
    void touch(int row);

    QPointer<ThreadModel> m_source;
    // Source rows, newest (highest) first.
    QList<int> m_rows;
    QString m_needle;
    QString m_baseUrl;
    Clock m_clock;
    Translating m_isTranslating;
};

} // namespace palvio
