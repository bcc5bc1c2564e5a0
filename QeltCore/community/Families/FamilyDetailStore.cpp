/*
 * Keeps one family's card fresh and replaces its crest. Socket events and the bus's families
 * change both end in refreshSoon, which refetches through the loaders handed to the base store. An
 * upload reads the file, wraps it as a single multipart part, sends it under the context taken at
 * the start, patches the card in memory and then tells the bus, to which this store itself
 * listens. The store may go while an upload is suspended, so the card and the uploading flag are
 * touched after the request only through a guarded pointer.
 */
#include "Families/FamilyDetailStore.h"

#include "Account/PictureUpload.h"
#include "Api/APIError.h"
#include "ChatsApi/MultipartFile.h"
#include "SocketRouting/RoutedEvent.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUuid>

namespace qelt {

// The base is built before the members, so both loaders copy familyId while it is still whole;
// m_familyId takes the string by move only afterwards.
FamilyDetailStore::FamilyDetailStore(FamiliesAPI api, QString familyId, std::shared_ptr<CommunityContext> context,
                                     QObject* parent)
    : RemoteDetailsStore<FamilyDetail>(
          [api, familyId](TaskContext ctx) { return api.detail(familyId, std::move(ctx)); },
          [api, familyId](const TaskContext& ctx) { return api.savedDetail(familyId, ctx); }, context, parent)
    , m_api(api)
    , m_familyId(std::move(familyId))
{
    // The upload flag counts as part of the page's state, so a listener of stateChanged alone also
    // sees an upload start and end.
    connect(this, &FamilyDetailStore::isUploadingCrestChanged, this, &RemoteDetailsStoreBase::stateChanged);
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        m_subscriptions.push_back(events->subscribeCommunity(this, [this](const SocketEvent&, const CommunityEvent& event) {
            using K = CommunityEvent::Kind;
            const bool kind = event.kind == K::familyUpdated || event.kind == K::familyDecision
                || event.kind == K::membershipDecision;
            if (kind && concerns(event, m_familyId))
                refreshSoon();
        }));
    m_subscriptions.push_back(context->bus().subscribe(
        this, [](const CommunityChange& change) { return change.is<CommunityChange::Families>(); },
        [this](const CommunityChange&) { refreshSoon(); }));
}

// Cut here, while m_familyId still exists: the socket callback reads it, and the QObject base
// would drop its connections only after the members are gone.
FamilyDetailStore::~FamilyDetailStore()
{
    for (const QMetaObject::Connection& connection : m_subscriptions)
        disconnect(connection);
}

bool FamilyDetailStore::concerns(const CommunityEvent& event, const QString& familyId)
{
    // An event without a textual id may be about this family, so it costs a refetch rather than
    // leave an old card. For the store of "a", an event naming "b" is ignored and one naming
    // nothing is followed.
    if (!event.familyIdIsString || !event.familyIdText)
        return true;
    return *event.familyIdText == familyId;
}

QCoro::Task<void> FamilyDetailStore::uploadCrest(QString filePath)
{
    // Held by the coroutine itself, so the change can still be published when the store has been
    // destroyed during the upload.
    const std::shared_ptr<CommunityContext> account = context();
    // Refused before anything is read once the sign-in has gone.
    if (account)
        account->check();
    QPointer<FamilyDetailStore> self(this);
    const TaskContext ctx = requestContext();
    setUploading(true);
    std::optional<Family> family;
    std::exception_ptr failure;
    try {
        const FileRead file = co_await readFile(filePath);
        // An unreadable file is reported as an APIError, the type a failed request also gives, so
        // a caller handles one kind of failure.
        if (!file.ok)
            throw APIError::transport(URLErrorCode::noPermissionsToReadFile, file.error);
        // A fresh UUID keeps the boundary from turning up among the picture's bytes; the same
        // value must stand in the part and in the content type below.
        const QByteArray boundary = "qelt-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        // The part carries the picture's own name and the type of its extension.
        const QString name = QFileInfo(filePath).fileName();
        const QByteArray part = multipartFile(boundary, "file", MultipartFile::safeName(name).toUtf8(),
                                              MultipartFile::mimeType(QFileInfo(name).suffix()).toUtf8(), file.bytes);
        auto sending = m_api.uploadCrest(m_familyId, part,
                                         QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary),
                                         ctx);
        family = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is lowered before the failure reaches the caller, so no failed upload leaves the
    // page marked as uploading.
    if (failure) {
        if (self)
            self->setUploading(false);
        std::rethrow_exception(failure);
    }
    // An answer without an address, or a card not loaded yet, leaves the card as it is; the
    // published change then brings the refetch.
    if (self && family && family->avatarUrl && self->detail()) {
        FamilyDetail detail = *self->detail();
        detail.avatarUrl = family->avatarUrl;
        self->setDetails(std::move(detail));
    }
    // An ended account publishes nothing.
    if (account)
        account->publish(CommunityChange::families());
    // The upload ends once the new crest is shown and told.
    if (self)
        self->setUploading(false);
}

void FamilyDetailStore::setUploading(bool uploading)
{
    if (m_isUploadingCrest == uploading)
        return;
    m_isUploadingCrest = uploading;
    Q_EMIT isUploadingCrestChanged();
}

} // namespace qelt
