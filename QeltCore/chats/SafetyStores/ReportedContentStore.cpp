#include "SafetyStores/ReportedContentStore.h"

#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroSignal>

namespace qelt {

ReportedContentStore::ReportedContentStore(std::optional<QString> directory, std::shared_ptr<SerialQueue> disk,
                                           QObject* parent)
    : QObject(parent), m_file(disk ? SafetyDiskFile::in(directory, fileName) : SafetyDiskFile{}),
      m_disk(std::move(disk))
{
    if (m_disk && m_file.url)
        readFile();
    else
        m_read = true;
}

ReportedContentStore::~ReportedContentStore() = default;

QCoro::Task<void> ReportedContentStore::readFile()
{
    QPointer<ReportedContentStore> self(this);
    const SafetyDiskFile file = m_file;
    auto reading = awaitOnWorker(*m_disk, [file] { return file.read(); });
    std::optional<SafetyDiskFile::Payload> payload;
    try {
        payload = co_await std::move(reading);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (payload) {
        m_userId = payload->userId;
        apply(payload->values);
    }
    m_read = true;
    // What came before the file is applied over it, in order.
    std::vector<std::function<void()>> early = std::move(m_early);
    m_early.clear();
    for (auto& step : early)
        step();
    Q_EMIT fileRead();
}

void ReportedContentStore::whenRead(std::function<void()> step)
{
    if (m_read)
        step();
    else
        m_early.push_back(std::move(step));
}

void ReportedContentStore::setUser(const std::optional<QString>& userId)
{
    if (!userId)
        return;
    whenRead([this, user = *userId] {
        if (m_userId == user)
            return;
        m_userId = user;
        // With no keys there is nothing to take from another owner: a sign-out's wipe,
        // bound again while its user is still known, must not leave a file behind.
        const bool hadKeys = !m_keys.isEmpty();
        apply({});
        if (hadKeys)
            persist();
    });
}

void ReportedContentStore::hide(const ReportTarget& target)
{
    whenRead([this, key = ReportKeys::key(target.type, target.id)] {
        if (m_set.contains(key))
            return;
        QStringList keys = m_keys;
        keys.removeAll(key);
        keys.append(key);
        if (keys.size() > maxKeys)
            keys = keys.mid(keys.size() - maxKeys);
        apply(std::move(keys));
        persist();
    });
}

void ReportedContentStore::wipe()
{
    whenRead([this] {
        m_userId.reset();
        apply({});
        if (m_disk && m_file.url)
            m_disk->submit([file = m_file] { file.remove(); });
    });
}

void ReportedContentStore::apply(QStringList keys)
{
    QSet<QString> set(keys.cbegin(), keys.cend());
    m_keys = std::move(keys);
    if (set == m_set)
        return;
    m_set = std::move(set);
    Q_EMIT keysChanged(m_set);
}

void ReportedContentStore::persist()
{
    if (!m_disk || !m_file.url)
        return;
    SafetyDiskFile::Payload payload;
    payload.userId = m_userId;
    payload.values = m_keys;
    m_disk->submit([file = m_file, payload = std::move(payload)] { file.write(payload); });
}

QCoro::Task<void> ReportedContentStore::settleDisk()
{
    QPointer<ReportedContentStore> self(this);
    if (!m_disk)
        co_return;
    // The steps told before the read queue their writes when it ends; a worker round
    // alone can finish before that, since an awaited job that is already done does
    // not pass through the event loop.
    if (!m_read)
        co_await qCoro(this, &ReportedContentStore::fileRead);
    if (!self)
        co_return;
    auto settling = awaitOnWorker(*m_disk, [] { return true; });
    co_await std::move(settling);
}

} // namespace qelt
