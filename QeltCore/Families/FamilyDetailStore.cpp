/*
 * Holds one family's card, fetches it through a coalescer and uploads a new crest. Socket events
 * that concern the family, bus changes, load and refresh all schedule the same work, which runs
 * fetch; load first shows a saved card and stops asking after a success. The setters compare
 * before they emit, and their signals are joined into changed. A fetch applies its result only
 * while the store exists and the sign-in is current.
 */
#include "Families/FamilyDetailStore.h"

#include "Account/PictureUpload.h"
#include "Api/APIError.h"
#include "CommunityKit/CommunityText.h"
#include "SocketRouting/RoutedEvent.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>

namespace qelt {

FamilyDetailStore::FamilyDetailStore(FamiliesAPI api, QString familyId, std::shared_ptr<CommunityContext> context,
                                     QObject* parent)
    : QObject(parent), m_api(api), m_familyId(std::move(familyId)), m_context(std::move(context))
{
    connect(this, &FamilyDetailStore::detailChanged, this, &FamilyDetailStore::changed);
    connect(this, &FamilyDetailStore::isLoadingChanged, this, &FamilyDetailStore::changed);
    connect(this, &FamilyDetailStore::loadErrorChanged, this, &FamilyDetailStore::changed);
    connect(this, &FamilyDetailStore::isUploadingCrestChanged, this, &FamilyDetailStore::changed);
    // Without a context nothing is subscribed and isCurrent stays true, so the store changes only
    // through direct calls.
    if (!m_context)
        return;
    if (SocketEventRouter* events = m_context->events())
        m_subscriptions.push_back(events->subscribeCommunity(this, [this](const SocketEvent&, const CommunityEvent& event) {
            using K = CommunityEvent::Kind;
            const bool kind = event.kind == K::familyUpdated || event.kind == K::familyDecision
                || event.kind == K::membershipDecision;
            if (kind && concerns(event, m_familyId))
                refresher().schedule();
        }));
    m_subscriptions.push_back(m_context->bus().subscribe(
        this, [](const CommunityChange& change) { return change.is<CommunityChange::Families>(); },
        [this](const CommunityChange&) { refresher().schedule(); }));
    m_subscriptions.push_back(connect(m_context.get(), &CommunityContext::ended, this, [this] {
        // Tests the pointer instead of calling refresher(), which would create a coalescer just to
        // cancel it. The card itself stays.
        if (m_refresher)
            m_refresher->cancel();
    }));
}

FamilyDetailStore::~FamilyDetailStore()
{
    for (const QMetaObject::Connection& connection : m_subscriptions)
        disconnect(connection);
}

bool FamilyDetailStore::concerns(const CommunityEvent& event, const QString& familyId)
{
    // An event without a usable family id cannot be ruled out, so it counts as ours at the price
    // of a fetch.
    if (!event.familyIdIsString || !event.familyIdText)
        return true;
    return *event.familyIdText == familyId;
}

bool FamilyDetailStore::isCurrent() const { return !m_context || m_context->isCurrent(); }

Coalescer& FamilyDetailStore::refresher()
{
    if (!m_refresher) {
        QPointer<FamilyDetailStore> self(this);
        m_refresher = std::make_unique<Coalescer>(Coalescer::Work([self](CancelToken) { return work(self); }));
    }
    return *m_refresher;
}

// The store travels by value in the frame: the coalescer may go while a fetch runs.
QCoro::Task<void> FamilyDetailStore::work(QPointer<FamilyDetailStore> self)
{
    if (self)
        co_await self->fetch();
}

QCoro::Task<void> FamilyDetailStore::fetch()
{
    if (!isCurrent())
        co_return;
    QPointer<FamilyDetailStore> self(this);
    setLoading(true);
    std::optional<FamilyDetail> answer;
    std::exception_ptr failure;
    try {
        auto asking = m_api.detail(m_familyId, m_context ? m_context->taskContext() : TaskContext());
        answer = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both can change during the await. self is tested first because isCurrent reads a member,
    // which a destroyed store no longer has.
    if (!self || !isCurrent())
        co_return;
    if (answer) {
        setDetail(std::move(answer));
        // Set on success alone, so load() asks again after a failed fetch.
        m_fetchedOnce = true;
        setLoadError(std::nullopt);
    } else if (!CommunityText::isCancellation(failure)) {
        // A failure leaves the earlier card in place beside the error; a cancelled fetch leaves
        // the earlier error too.
        setLoadError(CommunityText::error(failure));
    }
    setLoading(false);
}

void FamilyDetailStore::load()
{
    if (!isCurrent())
        return;
    if (!m_detail) {
        std::optional<FamilyDetail> saved = m_api.savedDetail(m_familyId, m_context ? m_context->taskContext()
                                                                                    : TaskContext());
        if (!isCurrent())
            return;
        if (saved)
            setDetail(std::move(saved));
    }
    // Repeated calls do not repeat a fetch that succeeded or is running; refresh() makes no such
    // test.
    if (m_fetchedOnce || refresher().isRunning())
        return;
    refresher().schedule();
}

QCoro::Task<void> FamilyDetailStore::refresh()
{
    if (!isCurrent())
        co_return;
    refresher().schedule();
    auto waiting = refresher().idle();
    co_await std::move(waiting);
}

QCoro::Task<void> FamilyDetailStore::uploadCrest(QString filePath)
{
    // Refused before anything is read once the sign-in has gone.
    if (m_context)
        m_context->check();
    QPointer<FamilyDetailStore> self(this);
    // Held in the frame so that the publish at the end does not need the store.
    const std::shared_ptr<CommunityContext> context = m_context;
    const TaskContext ctx = context ? context->taskContext() : TaskContext();
    setUploading(true);
    std::optional<Family> family;
    std::exception_ptr failure;
    try {
        const FileRead file = co_await readFile(filePath);
        // Thrown inside the try so that an unreadable file leaves the same way as a failed
        // request: the flag is lowered first, then the error reaches the caller.
        if (!file.ok)
            throw APIError::transport(URLErrorCode::noPermissionsToReadFile, file.error);
        // The random part makes it improbable that the boundary occurs in the picture's bytes. The
        // body and the content type must carry the same one.
        const QByteArray boundary = "qelt-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        auto sending = m_api.uploadCrest(m_familyId, multipartFile(boundary, "file", "crest.jpg", "image/jpeg", file.bytes),
                                         QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary),
                                         ctx);
        family = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setUploading(false);
    if (failure)
        std::rethrow_exception(failure);
    // Only the crest is replaced, on a copy, because setDetail compares the new card with the held
    // one. With no card held, or no address in the answer, nothing is changed here.
    if (self && family && family->avatarUrl && self->m_detail) {
        FamilyDetail detail = *self->m_detail;
        detail.avatarUrl = family->avatarUrl;
        self->setDetail(std::move(detail));
    }
    // An ended account publishes nothing.
    if (context)
        context->publish(CommunityChange::families());
}

void FamilyDetailStore::setDetail(std::optional<FamilyDetail> detail)
{
    // An equal card emits nothing, so a refresh with the same answer raises no detailChanged.
    if (m_detail == detail)
        return;
    m_detail = std::move(detail);
    Q_EMIT detailChanged();
}

void FamilyDetailStore::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void FamilyDetailStore::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
}

void FamilyDetailStore::setUploading(bool uploading)
{
    if (m_isUploadingCrest == uploading)
        return;
    m_isUploadingCrest = uploading;
    Q_EMIT isUploadingCrestChanged();
}

} // namespace qelt
