/*
 * Holds the state behind two sheets, one for the staff member's details and one for the password,
 * and sends each through ProfileApi::updateProfile(). Setters store what is typed and emit
 * changed() only when the value differs. save() starts the coroutine send(), which marks the
 * editor as saving, waits for the service, and then either emits saved() or leaves a sentence in
 * m_error. Nothing is sent until a client is set, and save() is ignored while m_saving is true.
 */
#include "ui/profile/account_editors.h"

#include "core/profile/profile_api.h"

#include <QJsonObject>
#include <QLoggingCategory>

// Declared outside the namespace because profile_screen.cpp defines lcProfile at global scope;
// inside palvio it would name a different function and not link.
Q_DECLARE_LOGGING_CATEGORY(lcProfile)

namespace palvio {

namespace {
const QString kDetailsFailed = QStringLiteral("Those changes were not saved");
const QString kPasswordFailed = QStringLiteral("The password was not changed");
} // namespace

DetailsEditor::DetailsEditor(QObject *parent)
    : QObject(parent) {}

DetailsEditor::~DetailsEditor() = default;

void DetailsEditor::setApi(ApiClient *api) {
    if (api == m_api)
        return;
    m_api = api;
    emit dependenciesChanged();
}

QVariant DetailsEditor::staffValue() const {
    return m_staff ? QVariant::fromValue(*m_staff) : QVariant();
}

// A null variant, or one that cannot become a Staff, is ignored, so a binding without a staff
// member yet leaves the fields alone.
void DetailsEditor::setStaff(const QVariant &staff) {
    if (staff.canConvert<Staff>() && !staff.isNull())
        edit(staff.value<Staff>());
}

// Replaces whatever was typed. The single changed() comes after the last member is set, so
// bindings never read a half-filled editor.
void DetailsEditor::edit(const Staff &staff) {
    m_staff = staff;
    m_name = staff.name;
    m_email = staff.email;
    m_phone = staff.phoneText();
    m_saving = false;
    m_error.clear();
    emit changed();
}

void DetailsEditor::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

void DetailsEditor::setEmail(const QString &email) {
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
}

void DetailsEditor::setPhone(const QString &phone) {
    if (phone == m_phone)
        return;
    m_phone = phone;
    emit changed();
}

QString DetailsEditor::buttonText() const {
    return m_saving ? QStringLiteral("Saving") : QStringLiteral("Save");
}

void DetailsEditor::save() {
    if (m_saving || !m_api)
        return;
    // The outcome is the editor's state; the task has nothing left to say.
    QCoro::connect(send(), this, [] {});
}

QCoro::Task<> DetailsEditor::send() {
    if (m_saving || !m_api)
        co_return;
    // The coroutine does not keep the editor alive. If the sheet is destroyed during the request,
    // self reads null and no member may be touched.
    const QPointer<DetailsEditor> self(this);
    const QPointer<ApiClient> api = m_api;
    // Set before the first suspension. QCoro tasks start running at once, so this already holds
    // when save() returns and a second click does nothing.
    m_saving = true;
    m_error.clear();
    emit changed();
    // All three go every time, an emptied phone as "".
    const QJsonObject changes{{QStringLiteral("name"), m_name.trimmed()},
                              {QStringLiteral("email"), m_email.trimmed()},
                              {QStringLiteral("phone"), m_phone.trimmed()}};
    QString failure;
    std::optional<Staff> staff;
    try {
        staff = co_await ProfileApi::updateProfile(api, changes);
    } catch (const ApiException &e) {
        // The service's sentence goes to the screen as it is; the text of other exceptions goes
        // only to the log.
        failure = e.error();
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] the details were not saved:" << e.what();
        failure = kDetailsFailed;
    }
    if (!self)
        co_return;
    m_saving = false;
    if (staff) {
        // Only m_staff takes the service's version; the fields keep the typed text. changed() goes
        // first, so saving already reads false in the slots of saved().
        m_staff = staff;
        emit changed();
        emit saved(QVariant::fromValue(*staff));
        co_return;
    }
    m_error = failure.isEmpty() ? kDetailsFailed : failure;
    emit changed();
}

PasswordEditor::PasswordEditor(QObject *parent)
    : QObject(parent) {}

PasswordEditor::~PasswordEditor() = default;

void PasswordEditor::setApi(ApiClient *api) {
    if (api == m_api)
        return;
    m_api = api;
    emit dependenciesChanged();
}

void PasswordEditor::setCurrentPassword(const QString &text) {
    if (text == m_current)
        return;
    m_current = text;
    emit changed();
}

void PasswordEditor::setNewPassword(const QString &text) {
    if (text == m_new)
        return;
    m_new = text;
    emit changed();
}

QString PasswordEditor::buttonText() const {
    return m_saving ? QStringLiteral("Changing") : QStringLiteral("Change password");
}

void PasswordEditor::reset() {
    m_current.clear();
    m_new.clear();
    m_error.clear();
    m_saving = false;
    emit changed();
}

void PasswordEditor::save() {
    if (!canSave() || !m_api)
        return;
    // The outcome is the editor's state; the task has nothing left to say.
    QCoro::connect(send(), this, [] {});
}

// canSave() is checked here too because send() is public. With a current password and seven new
// characters nothing is sent; with eight the request goes out.
QCoro::Task<> PasswordEditor::send() {
    if (!canSave() || !m_api)
        co_return;
    const QPointer<PasswordEditor> self(this);
    const QPointer<ApiClient> api = m_api;
    m_saving = true;
    m_error.clear();
    emit changed();
    // Exactly as typed: a password may begin or end with a space.
    const QJsonObject changes{{QStringLiteral("currentPassword"), m_current},
                              {QStringLiteral("newPassword"), m_new}};
    QString failure;
    bool changedPassword = false;
    try {
        // The result is not used: updateProfile() returning without an exception is what counts as
        // success.
        const Staff staff = co_await ProfileApi::updateProfile(api, changes);
        Q_UNUSED(staff)
        changedPassword = true;
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &e) {
        qCInfo(lcProfile) << "[Profile] the password was not changed:" << e.what();
        failure = kPasswordFailed;
    }
    if (!self)
        co_return;
    m_saving = false;
    if (changedPassword) {
        emit changed();
        emit saved();
        co_return;
    }
    // An ApiException may carry an empty text, and the fixed sentence then keeps the failure
    // visible.
    m_error = failure.isEmpty() ? kPasswordFailed : failure;
    emit changed();
}

} // namespace palvio
