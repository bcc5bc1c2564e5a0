#include "MessageSounds/MessageSoundClaims.h"

#include "Support/AppPaths.h"
#include "Support/AwaitOnWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qelt {

namespace {

// The lock held from before the read until after the replace; released on every path.
class ClaimLock {
public:
    explicit ClaimLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ClaimLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

MessageSoundLedger readLedger(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return MessageSoundLedger::fromJSON(JSONValue::fromData(file.readAll())).value_or(MessageSoundLedger{});
    } catch (const Error&) {
        return {};
    }
}

} // namespace

bool MessageSoundClaims::claim(const QString& messageId, const QString& deliveryId, Date now, bool allowed) const
{
    if (messageId.isEmpty() || deliveryId.isEmpty() || m_file.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return false;
    const ClaimLock lock(m_file + QStringLiteral(".lock"));
    if (!lock.held())
        return false;
    MessageSoundLedger ledger = readLedger(m_file);
    const bool audible = ledger.claim(messageId, deliveryId, now, allowed);
    QByteArray bytes;
    try {
        bytes = ledger.toJSON().encoded();
    } catch (const Error&) {
        return false;
    }
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(bytes) != bytes.size() || !out.commit()) {
        out.cancelWriting();
        return false;
    }
    return audible;
}

QCoro::Task<bool> MessageSoundClaims::claimOn(SerialQueue& worker, QString messageId, QString deliveryId, Date now,
                                              bool allowed) const
{
    const QString file = m_file;
    auto work = [file, messageId, deliveryId, now, allowed] {
        return MessageSoundClaims(file).claim(messageId, deliveryId, now, allowed);
    };
    auto claiming = awaitOnWorker(worker, std::move(work));
    co_return co_await std::move(claiming);
}

std::optional<MessageSoundClaims> MessageSoundRules::claims()
{
    const QString data = AppPaths::supportDirectory();
    if (data.isEmpty())
        return std::nullopt;
    return MessageSoundClaims(data + QStringLiteral("/Share/MessageSounds/claims.json"));
}

bool MessageSoundRules::recent(std::optional<Date> time, Date now)
{
    if (!time)
        return true;
    const qint64 d = now.microsecondsSinceEpoch - time->microsecondsSinceEpoch;
    return d >= -60'000'000 && d <= 120'000'000;
}

bool MessageSoundRules::allowed(MessageSoundChoice choice, bool active, bool authorized, bool soundEnabled,
                                bool messagesEnabled, bool muted, bool inCall)
{
    return active && authorized && soundEnabled && messagesEnabled && choice != MessageSoundChoice::silent && !muted
           && !inCall;
}

} // namespace qelt
