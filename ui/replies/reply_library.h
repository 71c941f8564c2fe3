#pragma once

#include "core/records/reply_records.h"
#include "core/session/session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <QtQml/qqml.h>

namespace palvio {

// The reply library behind its sheet: suggestions for the open conversation, the workspace's
// saved replies and its approved templates, loaded afresh each time the sheet opens and
// filtered by the search text. A suggestion or a saved reply goes back to the thread as text; a
// template opens the template composer.
class ReplyLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    // 0 "Suggested", 1 "Saved", 2 "Templates".
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
    // "" or "Could not load your replies".
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadChanged)
    Q_PROPERTY(bool suggesting READ suggesting NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The saved replies the query keeps: {title, content, category}.
    Q_PROPERTY(QVariantList savedReplies READ savedReplies NOTIFY listsChanged)
    // The templates the query keeps: {index, name, badge, body, needs}; `badge` is "Carousel",
    // the header media type, or "".
    Q_PROPERTY(QVariantList templateRows READ templateRows NOTIFY listsChanged)

public:
    enum Tab { Suggested = 0, Saved = 1, Templates = 2 };
    Q_ENUM(Tab)

    explicit ReplyLibrary(QObject *parent = nullptr);
    ~ReplyLibrary() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    int tab() const { return m_tab; }
    void setTab(int tab);
    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    bool suggesting() const { return m_suggesting; }
    QStringList suggestions() const { return m_suggestions; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList savedReplies() const;
    QVariantList templateRows() const;

    // The sheet opened: on the Templates tab when `templatesFirst`, else on Suggested; saved
    // replies, templates and suggestions are asked for at once.
    Q_INVOKABLE void open(bool templatesFirst);
    // "Try again" on the Saved tab.
    Q_INVOKABLE void retryLoad();
    // "Try again" / "Suggest again" on the Suggested tab.
    Q_INVOKABLE void suggestAgain();

    // The template of a row of `templateRows` (by its index).
    MessageTemplate templateAt(int index) const;

    // The last line of a template row: "en_US · needs 3 card images, 2 values" or
    // "en_US · ready to send".
    static QString needsLine(const MessageTemplate &t);
    // The filter of the search field over saved replies and templates.
    static bool keeps(const QString &query, const CannedResponse &reply);
    static bool keeps(const QString &query, const MessageTemplate &t);

    QCoro::Task<> load();
    QCoro::Task<> suggest();

signals:
    void dependenciesChanged();
    void tabChanged();
    void loadChanged();
    void suggestionsChanged();
    void queryChanged();
    void listsChanged();

private:
    QPointer<Session> m_session;
    int m_tab = Suggested;
    bool m_loading = false;
    QString m_loadError;
    bool m_suggesting = false;
    QStringList m_suggestions;
    QString m_query;
    QList<CannedResponse> m_saved;
    QList<MessageTemplate> m_templates;
};

} // namespace palvio
