#pragma once

#include <QAbstractListModel>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <QtQml/qqml.h>

namespace palvio {

// One keyboard shortcut of the signed-in app.
struct ShortcutEntry {
    // What the shell does; `section` says which section for showSection.
    enum class Action { showSection, search, searchThread, dismiss, back, showShortcuts };
    Action action;
    int section = -1;
    // Every key sequence that triggers it; the first is the one shown to the user.
    QList<QKeySequence> keys;
    QString description;
    // The heading the shortcuts sheet lists it under.
    QString group;

    // The first key sequence as the user's keyboard labels it ("Ctrl+K", "Esc").
    QString keysText() const;
    // The action's name as the view dispatches it: "section", "search", "searchThread", "dismiss",
    // "back", "shortcuts".
    QString actionName() const;
};

// Every shortcut of the signed-in app, grouped: the shell binds these and the "Keyboard
// shortcuts" sheet lists them, so the two cannot drift apart.
const QList<ShortcutEntry> &shortcutTable();

// The table for QML, one row per entry.
class ShortcutTable : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count CONSTANT)

public:
    enum Role {
        ActionRole = Qt::UserRole + 1,
        SectionRole,
        // Every sequence in portable text, for a QML Shortcut's `sequences`.
        SequencesRole,
        // The first sequence as the keyboard labels it.
        KeysRole,
        DescriptionRole,
        GroupRole,
        // The first row of its group: the sheet puts the group's heading above it.
        GroupStartRole,
    };

    explicit ShortcutTable(QObject *parent = nullptr);

    int count() const { return int(shortcutTable().size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace palvio
