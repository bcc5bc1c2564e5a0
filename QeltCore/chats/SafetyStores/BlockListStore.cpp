#include "SafetyStores/BlockListStore.h"

#include "Api/APIClient.h"
#include "SafetyStores/SafetyTexts.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QPointer>

namespace qelt {

BlockListStore::BlockListStore(std::optional<SafetyAPI> api, SocketEventRouter* events,
                               std::optional<QString> directory, std::shared_ptr<SerialQueue> disk, QObject* parent)
    : BlockListPort(parent), m_api(std::move(api)), m_file(disk ? SafetyDiskFile::in(directory, fileName) : SafetyDiskFile{}),
      m_disk(std::move(disk)),
      m_loads(std::function<QCoro::Task<void>()>([self = QPointer<BlockListStore>(this)] { return loadIfThere(self); }),
              Coalescer::Start::atOnce)
{
    if (events) {
        // The event says only that the list changed somewhere: it is fetched again.
        events->subscribeChats(this, [this](const SocketEvent&, const ChatEvent& event) {
            if (event.kind == ChatEvent::Kind::blockUpdated)
                refreshSoon();
        });
    }
}

BlockListStore::~BlockListStore() = default;

bool BlockListStore::isBlocked(const std::optional<QString>& userId) const
{
    return userId && !userId->isEmpty() && m_ids.contains(*userId);
}

QMetaObject::Connection BlockListStore::subscribeIDs(QObject* context,
                                                     std::function<void(const QSet<QString>&)> handler)
{
    handler(m_ids);
    return connect(this, &BlockListStore::idsChanged, context, std::move(handler));
}

namespace {

QCoro::Task<void> tellAnswer(QPointer<BlockListStore> store, QCoro::Task<std::optional<QString>> changing,
                             QString userId, bool block)
{
    const std::optional<QString> failure = co_await std::move(changing);
    if (store)
        Q_EMIT store->blockAnswered(userId, block, failure);
}

} // namespace

void BlockListStore::requestBlock(BlockedUser user)
{
    QString id = user.id;
    tellAnswer(this, block(std::move(user)), std::move(id), true);
}

void BlockListStore::requestUnblock(QString userId)
{
    tellAnswer(this, unblock(userId), userId, false);
}

QCoro::Task<std::optional<QString>> BlockListStore::block(BlockedUser user,
                                                          std::optional<APIRequestSession> expectedSession)
{
    return change(true, std::move(user), std::move(expectedSession));
}

QCoro::Task<std::optional<QString>> BlockListStore::unblock(QString userId,
                                                            std::optional<APIRequestSession> expectedSession)
{
    return change(false, BlockedUser{std::move(userId), QString(), std::nullopt}, std::move(expectedSession));
}

QCoro::Task<std::optional<QString>> BlockListStore::change(bool block, BlockedUser user,
                                                           std::optional<APIRequestSession> expectedSession)
{
    if (!m_api)
        co_return std::nullopt;
    const SafetyAPI api = *m_api;
    APIClient* client = &api.client();
    const APIRequestSession session = expectedSession ? *expectedSession : client->requestSession();
    if (!client->isCurrent(session))
        co_return SafetyTexts::networkError;
    // A second request for the same person sends nothing; only a caller that named its
    // sign-in is told that this one was not sent.
    if (m_busy.contains(user.id))
        co_return expectedSession ? std::optional<QString>(SafetyTexts::networkError) : std::nullopt;
    const quint64 generation = m_ownerGeneration;
    const std::optional<QString> owner = m_userId;
    m_busy.insert(user.id);
    Q_EMIT busyChanged();
    QPointer<BlockListStore> self(this);
    std::exception_ptr failure;
    try {
        auto sending = block ? api.block(user.id, session) : api.unblock(user.id, session);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // The scope that owns the store ends it at a sign-out; the client's checkpoint ended a
    // request whose sign-in went meanwhile. What is left to ask is a reset meanwhile.
    if (!self)
        co_return SafetyTexts::networkError;
    const bool stillOurs = m_ownerGeneration == generation && m_userId == owner;
    std::optional<QString> outcome;
    if (failure) {
        outcome = stillOurs ? SafetyTexts::errorText(failure) : SafetyTexts::networkError;
    } else if (!stillOurs) {
        outcome = SafetyTexts::networkError;
    } else {
        std::vector<BlockedUser> users;
        users.reserve(m_users.size() + 1);
        if (block)
            users.push_back(user);
        for (BlockedUser& known : m_users)
            if (known.id != user.id)
                users.push_back(std::move(known));
        setList(std::move(users));
        commit();
    }
    endBusy(user.id, generation, owner);
    co_return outcome;
}

void BlockListStore::note(const QString& userId, bool blocked, const std::optional<QString>& name,
                          const std::optional<QString>& owner)
{
    if (userId.isEmpty() || blocked == m_ids.contains(userId))
        return;
    if (owner && owner != m_userId)
        return;
    std::vector<BlockedUser> users;
    users.reserve(m_users.size() + 1);
    if (blocked)
        users.push_back(BlockedUser{userId, name.value_or(QString()), std::nullopt});
    for (BlockedUser& known : m_users)
        if (known.id != userId)
            users.push_back(std::move(known));
    setList(std::move(users));
    commit();
}

QCoro::Task<void> BlockListStore::open(std::optional<QString> userId)
{
    m_userId = std::move(userId);
    ++m_ownerGeneration;
    const quint64 generation = m_ownerGeneration;
    const quint64 changes = m_changes;
    QPointer<BlockListStore> self(this);
    if (m_disk && m_file.url) {
        const SafetyDiskFile file = m_file;
        auto reading = awaitOnWorker(*m_disk, [file] { return file.read(); });
        const std::optional<SafetyDiskFile::Payload> payload = co_await std::move(reading);
        if (!self || m_ownerGeneration != generation)
            co_return;
        if (m_changes == changes) {
            if (payload && payload->userId == m_userId) {
                std::vector<BlockedUser> users;
                if (payload->users) {
                    users = *payload->users;
                } else {
                    for (const QString& id : payload->values)
                        users.push_back(BlockedUser{id, QString(), std::nullopt});
                }
                setList(std::move(users));
            } else {
                // Another owner's list is not this user's: the file now says so.
                persist();
            }
        }
    }
    refreshSoon();
}

void BlockListStore::wipe()
{
    reset(std::nullopt);
}

void BlockListStore::reset(const std::optional<QString>& owner)
{
    ++m_ownerGeneration;
    m_userId = owner;
    setList({});
    if (!m_busy.isEmpty()) {
        m_busy.clear();
        Q_EMIT busyChanged();
    }
    setState(State::idle());
    if (!owner)
        removeFile();
}

void BlockListStore::refreshSoon()
{
    m_loads.schedule();
}

QCoro::Task<void> BlockListStore::refresh()
{
    m_loads.schedule();
    return m_loads.idle();
}

QCoro::Task<void> BlockListStore::loadIfThere(QPointer<BlockListStore> self)
{
    if (!self)
        co_return;
    auto loading = self->load();
    co_await std::move(loading);
}

QCoro::Task<void> BlockListStore::load()
{
    if (!m_api) {
        setState(State::loaded(m_users));
        co_return;
    }
    if (!m_state.value())
        setState(State::loading());
    const quint64 generation = m_ownerGeneration;
    const std::optional<QString> owner = m_userId;
    const SafetyAPI api = *m_api;
    // The answer belongs to the sign-in current now; the client refuses it for another.
    const TaskContext ctx(api.client().requestSession(), CancelToken());
    QPointer<BlockListStore> self(this);
    std::vector<BlockedUser> users;
    std::exception_ptr failure;
    try {
        auto fetching = api.myBlocks(ctx);
        users = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_ownerGeneration != generation || m_userId != owner)
        co_return;
    if (failure) {
        // A list on screen stays there; only a first load shows the failure.
        if (!m_state.value())
            setState(State::failed(SafetyTexts::errorText(failure)));
        co_return;
    }
    setList(users);
    setState(State::loaded(std::move(users)));
    persist();
}

void BlockListStore::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void BlockListStore::setList(std::vector<BlockedUser> users)
{
    ++m_changes;
    QSet<QString> ids;
    ids.reserve(qsizetype(users.size()));
    for (const BlockedUser& user : users)
        ids.insert(user.id);
    m_users = std::move(users);
    if (ids == m_ids)
        return;
    m_ids = std::move(ids);
    Q_EMIT idsChanged(m_ids);
}

void BlockListStore::endBusy(const QString& userId, quint64 generation, const std::optional<QString>& owner)
{
    if (m_ownerGeneration != generation || m_userId != owner)
        return;
    if (m_busy.remove(userId))
        Q_EMIT busyChanged();
}

void BlockListStore::commit()
{
    if (m_state.value() || !m_users.empty())
        setState(State::loaded(m_users));
    persist();
}

void BlockListStore::persist()
{
    if (!m_disk || !m_file.url)
        return;
    SafetyDiskFile::Payload payload;
    payload.userId = m_userId;
    for (const BlockedUser& user : m_users)
        payload.values.push_back(user.id);
    payload.users = m_users;
    m_disk->submit([file = m_file, payload = std::move(payload)] { file.write(payload); });
}

void BlockListStore::removeFile()
{
    if (m_disk && m_file.url)
        m_disk->submit([file = m_file] { file.remove(); });
}

QCoro::Task<void> BlockListStore::settleDisk()
{
    if (!m_disk)
        co_return;
    auto settling = awaitOnWorker(*m_disk, [] { return true; });
    co_await std::move(settling);
}

} // namespace qelt
