/*
 * Builds the app's single list of keyboard shortcuts and presents it to QML as a flat, read-only
 * model. The list is made on the first call to shortcutTable() and does not change afterwards, so
 * the model never has to signal inserted or changed rows. Row order matters: it is the display
 * order, and entries of one group must stay next to each other because a group's start is found by
 * comparing a row with the one before it.
 */
#include "ui/shell/shortcuts.h"

#include "core/chat/chat_store.h"
#include "ui/shell/shell_state.h"

namespace palvio {

namespace {

QList<ShortcutEntry> makeTable() {
    using Action = ShortcutEntry::Action;
    const QString sections = QStringLiteral("Sections");
    const QString chats = QStringLiteral("Conversations");
    const QString general = QStringLiteral("General");

    QList<ShortcutEntry> table;
    // Desktop inbox users expect the sections under Ctrl+1 to Ctrl+5, in the rail's order.
    for (int i = 0; i < ShellState::sectionCount; ++i) {
        // Qt's digit keys have consecutive codes, so i = 2 gives Ctrl+3 for section 2. The entries
        // after this loop belong to no section and carry -1.
        table.append({Action::showSection,
                      i,
                      {QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i))},
                      QStringLiteral("Go to %1").arg(ShellState::sectionLabel(i)),
                      sections});
    }
    table.append({Action::search,
                  -1,
                  {QKeySequence(Qt::CTRL | Qt::Key_K)},
                  QStringLiteral("Search conversations"),
                  chats});
    table.append({Action::searchThread,
                  -1,
                  {QKeySequence(Qt::CTRL | Qt::Key_F)},
                  QStringLiteral("Search in the open conversation"),
                  chats});
    // The platform's own back keys (Alt+Left here) and a keyboard's Back key.
    QList<QKeySequence> back = QKeySequence::keyBindings(QKeySequence::Back);
    // Appended last so that a platform binding, where there is one, stays first and is the one
    // keysText() shows.
    back.append(QKeySequence(Qt::Key_Back));
    table.append({Action::back, -1, back, QStringLiteral("Back to the conversation list"), chats});
    table.append({Action::dismiss,
                  -1,
                  {QKeySequence(Qt::Key_Escape)},
                  QStringLiteral("Close the open sheet, menu, search or details; then go back"),
                  general});
    table.append({Action::showShortcuts,
                  -1,
                  {QKeySequence(Qt::CTRL | Qt::Key_Slash)},
                  QStringLiteral("Show keyboard shortcuts"),
                  general});
    return table;
}

} // namespace

QString ShortcutEntry::keysText() const {
    // first() must not be called on an empty list, hence the check.
    return keys.isEmpty() ? QString() : keys.first().toString(QKeySequence::NativeText);
}

QString ShortcutEntry::actionName() const {
    // There is no default label, so a compiler that warns about unhandled enum values can point at
    // an action added without a name.
    switch (action) {
    case Action::showSection:
        return QStringLiteral("section");
    case Action::search:
        return QStringLiteral("search");
    case Action::searchThread:
        return QStringLiteral("searchThread");
    case Action::dismiss:
        return QStringLiteral("dismiss");
    case Action::back:
        return QStringLiteral("back");
    case Action::showShortcuts:
        break;
    }
    return QStringLiteral("shortcuts");
}

const QList<ShortcutEntry> &shortcutTable() {
    static const QList<ShortcutEntry> table = makeTable();
    return table;
}

ShortcutTable::ShortcutTable(QObject *parent)
    : QAbstractListModel(parent) {}

int ShortcutTable::rowCount(const QModelIndex &parent) const {
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant ShortcutTable::data(const QModelIndex &index, int role) const {
    // Rejects invalid, out-of-range and nested indexes, so at() below stays within the table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QList<ShortcutEntry> &table = shortcutTable();
    const ShortcutEntry &entry = table.at(index.row());
    switch (role) {
    case ActionRole:
        return entry.actionName();
    case SectionRole:
        return entry.section;
    case SequencesRole: {
        QStringList sequences;
        for (const QKeySequence &keys : entry.keys)
            sequences.append(keys.toString(QKeySequence::PortableText));
        return sequences;
    }
    case Qt::DisplayRole:
    case KeysRole:
        return entry.keysText();
    case DescriptionRole:
        return entry.description;
    case GroupRole:
        return entry.group;
    case GroupStartRole:
        // Row 0 is settled first, so row - 1 is never negative. With five sections in rows 0 to 4,
        // this is true for rows 0, 5 and 8.
        return index.row() == 0 || table.at(index.row() - 1).group != entry.group;
    default:
        return {};
    }
}

QHash<int, QByteArray> ShortcutTable::roleNames() const {
    return {{ActionRole, "action"},           {SectionRole, "section"},
            {SequencesRole, "sequences"},     {KeysRole, "keys"},
            {DescriptionRole, "description"}, {GroupRole, "group"},
            {GroupStartRole, "groupStart"}};
}

} // namespace palvio
