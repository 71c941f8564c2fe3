/*
 * Keeps secrets in the system keychain by running one QtKeychain job per call. Each operation
 * builds its job, hands it to finish(), which starts it and waits within the timeout, and then
 * reads the outcome off the job. Ownership depends on how the wait ended: a finished job is
 * deleted by the operation, a timed-out one is left to delete itself. The auto-delete flag tells
 * the two cases apart.
 */
#include "core/platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "palvio.secrets")

namespace palvio {

namespace {

// Runs a started job and waits for it within the timeout. A job that does not finish in time is
// left to delete itself when (if ever) it does.
QCoro::Task<bool> finish(QKeychain::Job *job, std::chrono::milliseconds timeout, const char *what) {
    QPointer<QKeychain::Job> guard(job);
    // Auto-deletion is off while waiting, because error() here and the result in the caller are
    // read after the job has finished.
    job->setAutoDelete(false);
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!done) {
        qCWarning(lcSecrets).noquote() << "[Secrets] " << what << ": timed out";
        if (guard)
            guard->setAutoDelete(true);
        co_return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    // A missing entry still returns false, but it is an ordinary answer and is not logged.
    if (!ok && job->error() != QKeychain::EntryNotFound)
        qCInfo(lcSecrets).noquote() << "[Secrets] " << what << ": " << job->errorString();
    co_return ok;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    const bool ok = co_await finish(job, m_timeout, "read");
    std::optional<QString> result;
    // Without a successful job the result stays empty, so a missing entry, an error and a timeout
    // look the same to the caller.
    if (ok && guard)
        result = guard->textData();
    // After a timeout finish() has turned auto-delete back on, and the job must then not be
    // deleted here.
    if (guard && !guard->autoDelete())
        guard->deleteLater();
    co_return result;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    QPointer<QKeychain::Job> guard(job);
    const bool ok = co_await finish(job, m_timeout, "write");
    if (guard && !guard->autoDelete())
        guard->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QPointer<QKeychain::Job> guard(job);
    bool ok = co_await finish(job, m_timeout, "remove");
    // Nothing stored is as good as removed.
    if (!ok && guard && guard->error() == QKeychain::EntryNotFound)
        ok = true;
    if (guard && !guard->autoDelete())
        guard->deleteLater();
    co_return ok;
}

} // namespace palvio
