#pragma once

#include "core/people/customer_profile.h"
#include "core/records/staff.h"
#include "core/session/session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QtQml/qqml.h>

#include <optional>

namespace palvio {

class ChatStore;

// The customer details beside the thread: who the open conversation's customer is, their CRM
// record (loaded here, one load at a time), the pictures and attachments of the thread, the reply
// window, the private notes, and the quick actions with their role checks. Everything the view
// shows is in `view`, rebuilt from the chat engine and the loaded profile; `changed` fires only
// when something in it differs.
//
// `view` holds: hasConversation, name, phone, botActive, customerId, loading, showSkeleton,
// hasProfile, noRecord, badges [{label, tone}], hasOrders, bookingsValue, bookingsLabel, spentText,
// pointsText, orders [booking_view::order of each booking], bookingsSubtitle, imageCount,
// imagesText, tiles [{url, more}], images (every address, newest first), otherAttachmentsText,
// sessionOpen, replyWindowText, notes [{content, byline}], workingTags.
class DetailsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QStringList presetTags READ presetTags CONSTANT)

public:
    // A grid shows at most this many tiles; past it the last one counts the rest.
    static constexpr int kMaxTiles = 9;

    explicit DetailsPanelModel(QObject *parent = nullptr);
    ~DetailsPanelModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    QVariantMap view() const { return m_view; }
    static QStringList presetTags();

    // The customer id of the last load started; empty before the first.
    QString loadedFor() const { return m_loadedFor.value_or(QString()); }
    bool loading() const { return m_loading; }

    // The bot switch: refused (with a notice) unless the signed-in staff member is an admin;
    // otherwise the engine switches it for the open conversation.
    Q_INVOKABLE void toggleBot();
    // True when the tag sheet may open; its working set then starts as the shown profile's tags.
    Q_INVOKABLE bool beginTags();
    // Adds the tag to the end of the working set, or takes it out. The shown profile follows;
    // the service is not told (its tags come back with the next load).
    Q_INVOKABLE void toggleTag(const QString &tag);
    // True when the note dialog may open.
    Q_INVOKABLE bool beginNote();
    // Saves the text as a note of the open conversation when it is not blank.
    Q_INVOKABLE void saveNote(const QString &text);

signals:
    void sessionChanged();
    void changed();
    // A refusal to show in the window's notice, in the neutral tone.
    void notice(const QString &message);
    // The service did not take the bot switch; the sentence to show in the danger tone.
    void failed(const QString &message);
    // The service did not take a note: the sentence, and the note's text to offer again.
    void noteNotSaved(const QString &message, const QString &text);

private:
    void attach(ChatStore *chat);
    // Reads the engine and the profile again; starts a load when the customer changed.
    void rebuild();
    void maybeLoad();
    QCoro::Task<> load(QString customerId);
    std::optional<Staff> staff() const;
    // The profile while it belongs to the open conversation.
    const CustomerProfile *shownProfile() const;

    QPointer<Session> m_session;
    QPointer<ChatStore> m_chat;
    std::optional<CustomerProfile> m_profile;
    std::optional<QString> m_loadedFor;
    bool m_loading = false;
    bool m_loadQueued = false;
    QStringList m_workingTags;
    QVariantMap m_view;
};

} // namespace palvio
