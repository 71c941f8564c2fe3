/*
 * Presents a thread model as a reversed, filtered list for the message view. The central state is
 * m_rows, which holds the source row behind each listed row in strictly descending order; the
 * insert, remove, move and change handlers keep it in step with the source and find their place in
 * it by binary search. data() looks the message up through m_rows at each read, so no message
 * content is copied into this model. Setting the base address, the clock or the translating
 * callback announces no change, so rows a view has already read keep their old values until they
 * are read again.
 */
#include "ui/thread/thread_rows.h"

#include "core/records/json_readers.h"
#include "core/records/text_direction.h"
#include "ui/inbox/cldr_dates.h"
#include "ui/thread/linkable_text.h"

#include <algorithm>

namespace palvio {

namespace {

// The order of the tests matters. An image counts as one only when its address resolves; otherwise
// it falls through to "unsaved" if it has a media URL, or to "" if it has none. Whatever has an
// address but is not image, audio or video ends as "document".
QString mediaKind(const Message &m, const QString &baseUrl) {
    const std::optional<QString> address = m.resolvedMedia(baseUrl);
    if (address && m.isImage())
        return QStringLiteral("image");
    if (m.mediaUrl && !address)
        return QStringLiteral("unsaved");
    if (!address)
        return {};
    if (m.isAudio())
        return QStringLiteral("audio");
    if (m.isVideo())
        return QStringLiteral("video");
    return QStringLiteral("document");
}

QString statusIcon(const Message &m) {
    if (m.isInbound())
        return {};
    // Upper-casing makes the comparison ignore case. A status not named below, unknown ones
    // included, gets "done_all".
    const QString status = m.status.toUpper();
    if (status == QLatin1String("FAILED"))
        return QStringLiteral("error");
    if (status == QLatin1String("QUEUED"))
        return QStringLiteral("cloud_off");
    if (status == QLatin1String("PENDING"))
        return QStringLiteral("schedule");
    return QStringLiteral("done_all");
}

QString statusLine(const Message &m) {
    // Only failed and queued messages get words; a pending one has its icon but no line.
    const QString status = m.status.toUpper();
    if (status == QLatin1String("FAILED"))
        return QStringLiteral("Not sent");
    if (status == QLatin1String("QUEUED"))
        return QStringLiteral("Waiting to send");
    return {};
}

QString senderWords(const Message &m) {
    // With no default label, the compiler can warn when a new direction is added without a case
    // here.
    switch (m.direction) {
    case MessageDirection::inbound:
        return QStringLiteral("From the customer");
    case MessageDirection::bot:
        return QStringLiteral("Sent by the bot");
    case MessageDirection::outbound:
        break;
    }
    return QStringLiteral("Sent by an agent");
}

// Keep these kinds in step with mediaKind(): a kind without a branch here yields "" and is left
// out of the screen reader text.
QString mediaWords(const QString &kind) {
    if (kind == QLatin1String("image"))
        return QStringLiteral("Picture");
    if (kind == QLatin1String("unsaved"))
        return QStringLiteral("Attachment was not saved");
    if (kind == QLatin1String("audio"))
        return QStringLiteral("Voice note");
    if (kind == QLatin1String("video"))
        return QStringLiteral("Video");
    if (kind == QLatin1String("document"))
        return QStringLiteral("Document");
    return {};
}

QVariantList cardsOf(const Message &m, const QString &baseUrl) {
    const QList<PayloadCard> cards = m.templateCardsList();
    QVariantList list;
    list.reserve(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const PayloadCard &card = cards.at(i);
        // A missing image and an empty one both become "", which skips the address resolver below.
        // The title differs: only a missing one is replaced, by "Card 1" for the first card, while
        // an empty title stays empty.
        const QString image = card.image.value_or(QString());
        list.append(QVariantMap{
            {QStringLiteral("image"),
             image.isEmpty() ? QString() : templates::resolveImageAddress(image, baseUrl)},
            {QStringLiteral("title"),
             card.title.value_or(QStringLiteral("Card ") + QString::number(i + 1))},
            {QStringLiteral("body"), card.body},
        });
    }
    return list;
}

QVariantList buttonsOf(const Message &m) {
    const QList<PayloadButton> buttons = m.templateButtonsList();
    QVariantList list;
    list.reserve(buttons.size());
    for (const PayloadButton &button : buttons) {
        list.append(QVariantMap{{QStringLiteral("text"), button.text},
                                {QStringLiteral("url"), button.url.value_or(QString())}});
    }
    return list;
}

} // namespace

ThreadRows::ThreadRows(QObject *parent)
    : QAbstractListModel(parent) {}

QString ThreadRows::dayLabel(const QDateTime &when, const QDateTime &now) {
    // Calendar days are compared, not elapsed time: a message from 23:50 read at 00:10 is already
    // "Yesterday". Both times go to local time first, so the day turns at local midnight.
    const QDate day = when.toLocalTime().date();
    const QDateTime localNow = now.toLocalTime();
    if (day == localNow.date())
        return QStringLiteral("Today");
    if (day == localNow.addSecs(-24 * 3600).date())
        return QStringLiteral("Yesterday");
    return CldrDates::skeleton(when, QStringLiteral("yMMMd"));
}

bool ThreadRows::newDay(const QDateTime *previous, const QDateTime &when) {
    return !previous || previous->toLocalTime().date() != when.toLocalTime().date();
}

void ThreadRows::setSource(ThreadModel *source) {
    if (source == m_source)
        return;
    // Without this, the old source would go on editing m_rows with row numbers that no longer
    // belong to the current one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { onInserted(first, last); });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { onRemoved(first, last); });
        connect(m_source, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    onMoved(first, last, to);
                });
        connect(m_source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) {
                    onChanged(from.row(), to.row());
                });
        // After a reset or a new layout the old row numbers say nothing about the new order, so
        // the list is built afresh.
        connect(m_source, &QAbstractItemModel::modelReset, this, &ThreadRows::rebuild);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &ThreadRows::rebuild);
    }
    // Also runs for a null source, which empties the list.
    rebuild();
}

void ThreadRows::setNeedle(const QString &needle) {
    // Normalised before the comparison, so a change in case or outer spaces alone does not reset
    // the list. matches() relies on the needle being lower case already.
    const QString next = needle.trimmed().toLower();
    if (next == m_needle)
        return;
    m_needle = next;
    rebuild();
}

void ThreadRows::refreshTranslating(const QSet<QString> &ids) {
    if (!m_source || ids.isEmpty())
        return;
    for (int row = 0; row < m_rows.size(); ++row) {
        // touch() names no roles, so the view rereads the whole row, not just the translating
        // state.
        if (ids.contains(m_source->messages().at(m_rows.at(row)).id))
            touch(row);
    }
}

bool ThreadRows::matches(int sourceRow) const {
    // Only the content is searched, not the translation or the text from templates::body(). With a
    // needle set, the source must exist and the row must be in range.
    return m_needle.isEmpty() ||
           m_source->messages().at(sourceRow).content.toLower().contains(m_needle);
}

void ThreadRows::rebuild() {
    beginResetModel();
    m_rows.clear();
    if (m_source) {
        const int n = m_source->count();
        m_rows.reserve(n);
        // Counting down gives m_rows the descending order that positionAtOrBelow() needs.
        for (int s = n - 1; s >= 0; --s) {
            if (matches(s))
                m_rows.append(s);
        }
    }
    endResetModel();
    emit countChanged();
}

int ThreadRows::positionAtOrBelow(int sourceRow) const {
    // The comparison is reversed because the rows descend. With rows 9, 7, 4, 2, asking for 7
    // gives position 1, asking for 5 gives position 2 (row 4), and asking for 1 gives 4, the end.
    const auto at = std::lower_bound(m_rows.cbegin(), m_rows.cend(), sourceRow,
                                     [](int row, int wanted) { return row > wanted; });
    return int(at - m_rows.cbegin());
}

void ThreadRows::touch(int row) {
    // Out-of-range rows are ignored, so callers may pass the neighbour of the first row, which is
    // -1.
    if (row >= 0 && row < m_rows.size())
        emit dataChanged(index(row), index(row));
}

void ThreadRows::onInserted(int first, int last) {
    const int n = last - first + 1;
    // Existing entries move to their new source numbers before the search below, which would
    // otherwise compare old numbers with new ones. With rows 4, 2, 0 and an insertion at 2 to 3,
    // they become 6, 4, 0. If both new messages match, they go in at position 2, giving 6, 4, 3,
    // 2, 0.
    for (int &row : m_rows) {
        if (row >= first)
            row += n;
    }
    QList<int> added;
    for (int s = last; s >= first; --s) {
        if (matches(s))
            added.append(s);
    }
    // The shift above is still needed when the search text hides every new message; only the
    // signals are skipped.
    if (added.isEmpty())
        return;
    // No shifted entry lies between first and last, so the new rows form one unbroken block here.
    const int at = positionAtOrBelow(last);
    beginInsertRows({}, at, at + int(added.size()) - 1);
    for (int i = 0; i < added.size(); ++i)
        m_rows.insert(at + i, added.at(i));
    endInsertRows();
    emit countChanged();
    // The row just newer than the new ones has a new older neighbour: its day label may change.
    touch(at - 1);
}

void ThreadRows::onRemoved(int first, int last) {
    const int n = last - first + 1;
    // The source range is one block here too, with its highest row on top. Removing 2 to 3 from 6,
    // 4, 3, 2, 0 finds positions 2 and 3, and the renumbering below turns the remaining 6, 4, 0
    // into 4, 2, 0.
    const int from = positionAtOrBelow(last);
    int to = from;
    while (to < m_rows.size() && m_rows.at(to) >= first)
        ++to;
    // Qt's remove signals need a non-empty range, so they are skipped when the search text hid all
    // the removed messages. The renumbering below runs either way.
    if (to > from) {
        beginRemoveRows({}, from, to - 1);
        m_rows.remove(from, to - from);
        endRemoveRows();
    }
    for (int &row : m_rows) {
        if (row > last)
            row -= n;
    }
    if (to > from) {
        emit countChanged();
        // The row just newer than the gap now has another older neighbour, which may change its
        // day label.
        touch(from - 1);
    }
}

void ThreadRows::onMoved(int first, int last, int destination) {
    const int n = last - first + 1;
    onRemoved(first, last);
    // The destination is counted before the move, so a move towards higher rows loses the n rows
    // taken out ahead of it: moving 1 to 2 to destination 5 puts them at 3 to 4. A lower
    // destination stays as it is.
    const int start = destination > last ? destination - n : destination;
    onInserted(start, start + n - 1);
}

void ThreadRows::onChanged(int first, int last) {
    // Source order is reversed here: the last changed source row gives the first listed position.
    // With rows 6, 4, 3, 2, 0, a change of 2 to 3 covers positions 2 to 3, and the signal covers 1
    // to 3.
    const int from = positionAtOrBelow(last);
    int to = from;
    while (to < m_rows.size() && m_rows.at(to) >= first)
        ++to;
    if (to == from)
        return;
    // The newer neighbour too: a changed date may change its day label.
    emit dataChanged(index(std::max(0, from - 1)), index(to - 1));
}

int ThreadRows::rowCount(const QModelIndex &parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ThreadRows::sourceRow(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : -1;
}

const Message *ThreadRows::messageAt(int row) const {
    const int s = sourceRow(row);
    // m_source is a QPointer and turns null when the source is destroyed, even while m_rows still
    // has entries. The result points at the source's own message, so use it before the source
    // changes and do not keep it.
    if (s < 0 || !m_source || s >= m_source->count())
        return nullptr;
    return &m_source->messages().at(s);
}

QVariant ThreadRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message *found = messageAt(index.row());
    if (!found)
        return {};
    const Message &m = *found;
    // These roles are passed on with their number unchanged, so they must stay one unbroken range
    // in the enum and mean the same in the source model.
    if (role >= IdRole && role <= LocalRole)
        return m_source->data(m_source->index(m_rows.at(index.row())), role);
    switch (role) {
    case KeyRole:
        return QStringLiteral("msg_") + m.id + QLatin1Char('_') +
               QString::number(m.createdAt.toMSecsSinceEpoch());
    case OutgoingRole:
        return !m.isInbound();
    case BotRole:
        return m.isBot();
    case FailedRole:
        return m.status.toUpper() == QLatin1String("FAILED");
    case ShowDayRole: {
        // The next row is the older message. On the last row it is null, which newDay() takes as
        // the start of a day. Under a search the neighbour is the next listed message, not the
        // next one in the thread.
        const Message *older = messageAt(index.row() + 1);
        return newDay(older ? &older->createdAt : nullptr, m.createdAt);
    }
    case DayLabelRole:
        return dayLabel(m.createdAt, m_clock ? m_clock() : QDateTime::currentDateTime());
    case TimeTextRole:
        return CldrDates::skeleton(m.createdAt, QStringLiteral("jm"));
    case RtlRole:
        return Script::isRtl(m.content);
    case TranslationRtlRole:
        return Script::isRtl(m.translationText());
    case StyledRole:
        return LinkableText::styled(m.content);
    case CanTranslateRole:
        // The size counts UTF-16 units after trimming, so one letter is too short while a single
        // emoji outside the basic plane counts as two. The menu role below drops the inbound
        // condition.
        return m.isInbound() && m.content.trimmed().size() >= 2;
    case MenuTranslateRole:
        return m.content.trimmed().size() >= 2;
    case MediaKindRole:
        return mediaKind(m, m_baseUrl);
    case MediaAddressRole:
        return m.resolvedMedia(m_baseUrl).value_or(QString());
    case StatusIconRole:
        return statusIcon(m);
    case StatusLineRole:
        return statusLine(m);
    case TranslatingRole:
        // Calling an empty std::function throws, so without a callback the answer is simply false.
        return m_isTranslating && m_isTranslating(m.id);
    case DateLineRole:
        return CldrDates::skeleton(m.createdAt, QStringLiteral("yMMMEd")) + QLatin1Char(' ') +
               CldrDates::skeleton(m.createdAt, QStringLiteral("jm"));
    case SenderLineRole:
        return senderWords(m) + QStringLiteral(" · ") + m.status.toLower();
    case IsTemplateRole:
        return m.isTemplate();
    case TemplateBodyRole:
        return m.isTemplate() ? templates::body(m) : QString();
    case TemplateStyledRole:
        return m.isTemplate() ? LinkableText::styled(templates::body(m)) : QString();
    case TemplateHeaderRole:
        return m.isTemplate() ? templates::headerAddress(m, m_baseUrl) : QString();
    case TemplateCardsRole:
        return m.isTemplate() ? cardsOf(m, m_baseUrl) : QVariantList();
    case TemplateButtonsRole:
        return m.isTemplate() ? buttonsOf(m) : QVariantList();
    case AccessibleRole: {
        // Parts are spoken in the order they are added, and empty ones are left out so that no
        // stray commas appear. A failed outgoing "Hi" without media or translation reads "You",
        // "Hi", the time, then "Not sent".
        QStringList parts;
        parts << (m.isInbound() ? QStringLiteral("Customer")
                  : m.isBot()   ? QStringLiteral("Bot")
                                : QStringLiteral("You"));
        const QString media = mediaWords(mediaKind(m, m_baseUrl));
        if (!media.isEmpty())
            parts << media;
        if (m.isTemplate())
            parts << QStringLiteral("Template message");
        // For a template the readable body stands in for the raw content.
        const QString text = m.isTemplate() ? templates::body(m) : m.content;
        if (!text.isEmpty())
            parts << cleanUtf16(text);
        if (m.translation)
            parts << QStringLiteral("Translation: ") + cleanUtf16(*m.translation);
        parts << CldrDates::skeleton(m.createdAt, QStringLiteral("jm"));
        const QString line = statusLine(m);
        if (!line.isEmpty())
            parts << line;
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ThreadRows::roleNames() const {
    // Views written in QML bind to these names, so renaming one breaks its bindings, and a role
    // missing here cannot be reached by name. The identifier is called "messageId" because "id" is
    // reserved in QML.
    return {
        {IdRole, "messageId"},
        {ContentRole, "content"},
        {KindRole, "kind"},
        {StatusRole, "status"},
        {DirectionRole, "direction"},
        {CreatedAtRole, "createdAt"},
        {TranslationRole, "translation"},
        {ReasonRole, "reason"},
        {LocalRole, "local"},
        {KeyRole, "key"},
        {OutgoingRole, "outgoing"},
        {BotRole, "bot"},
        {FailedRole, "failed"},
        {ShowDayRole, "showDay"},
        {DayLabelRole, "dayLabel"},
        {TimeTextRole, "timeText"},
        {RtlRole, "rtl"},
        {TranslationRtlRole, "translationRtl"},
        {StyledRole, "styled"},
        {CanTranslateRole, "canTranslate"},
        {MenuTranslateRole, "menuTranslate"},
        {MediaKindRole, "mediaKind"},
        {MediaAddressRole, "mediaAddress"},
        {StatusIconRole, "statusIcon"},
        {StatusLineRole, "statusLine"},
        {TranslatingRole, "translating"},
        {DateLineRole, "dateLine"},
        {SenderLineRole, "senderLine"},
        {AccessibleRole, "accessibleText"},
        {IsTemplateRole, "isTemplate"},
        {TemplateBodyRole, "templateBody"},
        {TemplateStyledRole, "templateStyled"},
        {TemplateHeaderRole, "templateHeader"},
        {TemplateCardsRole, "templateCards"},
        {TemplateButtonsRole, "templateButtons"},
    };
}

} // namespace palvio
