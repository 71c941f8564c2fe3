#pragma once

#include "core/api/api_client.h"
#include "core/session/session.h"
#include "ui/people/subscriber_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqml.h>

namespace palvio {

// The contacts section: every contact with a search and an optional label filter, and the
// labels with how many contacts and conversations carry each. Loads both lists together when
// created, on pull-to-refresh, on "Try again" and after a save in the editor.
class PeopleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the view: the client comes from it.
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    Q_PROPERTY(palvio::SubscriberListModel *visible READ visible CONSTANT)
    // {name, customers, conversations, detail}, in the service's order.
    Q_PROPERTY(QVariantList labels READ labelList NOTIFY changed)
    Q_PROPERTY(QStringList labelNames READ labelNames NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "" when the last load went well.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString labelFilter READ labelFilter WRITE setLabelFilter NOTIFY changed)
    // 0 "Subscribers", 1 "Labels".
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString countsLine READ countsLine NOTIFY changed)
    Q_PROPERTY(QString optedInLine READ optedInLine NOTIFY changed)

public:
    explicit PeopleModel(QObject *parent = nullptr);
    ~PeopleModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    ApiClient *api() const { return m_api; }
    SubscriberListModel *visible() { return &m_visible; }
    const QList<Subscriber> &subscribers() const { return m_visible.subscribers(); }
    const QList<Label> &labels() const { return m_labels; }
    QVariantList labelList() const;
    QStringList labelNames() const;
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString labelFilter() const { return m_labelFilter; }
    void setLabelFilter(const QString &name);
    int tab() const { return m_tab; }
    void setTab(int tab);
    QString subtitle() const;
    QString countsLine() const;
    QString optedInLine() const;

    // "1 contact · 3 conversations".
    static QString labelDetail(const Label &label);
    // Whether a contact is shown for a label filter and a query.
    static bool keeps(const Subscriber &s, const QString &labelFilter, const QString &query);

    Q_INVOKABLE void load();
    QCoro::Task<> reload();
    // The Labels tab's tap: shows that label's contacts on the Subscribers tab; the query stays.
    Q_INVOKABLE void chooseLabel(const QString &name);

signals:
    void dependenciesChanged();
    void changed();

private:
    void refilter();

    QPointer<Session> m_session;
    QPointer<ApiClient> m_api;
    SubscriberListModel m_visible;
    QList<Label> m_labels;
    bool m_loading = true;
    QString m_error;
    QString m_query;
    QString m_labelFilter;
    int m_tab = 0;
};

} // namespace palvio
