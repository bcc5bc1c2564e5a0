/*
 * Uploads the avatar for the signed-in user and makes the stores of the related pages, handing
 * each the same client and session. An upload remembers who started it, sends, then compares that
 * with the state after the answer before installing the new user. The coroutine may outlive this
 * store, so it works on locals and touches members again only through a guarded pointer.
 */
#include "Account/ProfileStore.h"

#include "Account/AccountErrorText.h"
#include "Account/ProfileEditStore.h"
#include "Account/SecurityStore.h"
#include "Account/UserCardStore.h"
#include "Account/UserFlagsStore.h"
#include "Api/APIClient.h"
#include "Support/Error.h"

#include <QtCore/QPointer>

namespace qelt {

ProfileStore::ProfileStore(APIClient& api, DirectChatOpener* chats, CurrentUserSource& session, QObject* parent)
    : MyProfilePort(parent), m_api{api}, m_chats(chats), m_session(session)
{
}

namespace {

// The path travels along so the listener can tell which request was answered. A second call during
// an upload is answered with no message, and its signal fires before changeAvatar returns.
QCoro::Task<void> tellUploaded(QPointer<ProfileStore> store, QCoro::Task<std::optional<QString>> uploading, QString path)
{
    const std::optional<QString> message = co_await std::move(uploading);
    if (store)
        Q_EMIT store->avatarUploaded(path, message);
}

} // namespace

void ProfileStore::changeAvatar(QString path)
{
    tellUploaded(this, uploadAvatar(path), path);
}

QCoro::Task<std::optional<QString>> ProfileStore::uploadAvatar(QString path)
{
    if (m_isUploadingAvatar)
        co_return std::nullopt;
    QPointer<ProfileStore> self(this);
    CurrentUserSource& session = m_session; // outlives the store
    APIClient& client = m_api.api;          // outlives the store
    // The sign-in the upload belongs to: an answer that comes back after it ended is
    // no photo of the account now signed in.
    const APIRequestSession signIn = client.requestSession();
    // The person is remembered besides the sign-in, to be compared with both the current user and
    // the answer.
    const std::optional<User> uploader = session.user();
    setUploadingAvatar(true);
    std::exception_ptr failure;
    bool dropped = false;
    try {
        // A local copy, because the upload coroutine still uses its ProfileAPI after suspending,
        // and the member would be gone if the store were destroyed meanwhile.
        ProfileAPI profiles{client};
        auto upload = profiles.uploadAvatar(std::move(path), TaskContext(signIn, {}));
        const User user = co_await std::move(upload);
        const std::optional<User> now = session.user();
        // All three ids must agree under the same sign-in. If user 7 started the upload and user 9
        // is current when the answer for 7 arrives, it is dropped and 9 stays installed.
        if (client.isCurrent(signIn) && now && uploader && now->id == uploader->id && user.id == now->id)
            session.setUser(user);
        else
            dropped = true;
    } catch (const CancellationError&) {
        dropped = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs for success, drop and failure alike, so the next upload is not refused as already
    // running.
    if (self)
        setUploadingAvatar(false);
    if (dropped)
        co_return std::nullopt;
    if (failure)
        co_return QStringLiteral("Не удалось загрузить фото: ") + AccountErrorText::of(failure);
    co_return QStringLiteral("Фото профиля обновлено");
}

std::unique_ptr<ProfileEditStore> ProfileStore::makeEditor() const
{
    return std::make_unique<ProfileEditStore>(m_api, m_session);
}

std::unique_ptr<UserCardStore> ProfileStore::makeUserCard(const QString& userId) const
{
    return std::make_unique<UserCardStore>(userId, m_api, m_chats, m_session);
}

std::unique_ptr<UserFlagsStore> ProfileStore::makeFlags(UserFlagsSection section) const
{
    return std::make_unique<UserFlagsStore>(section, m_api.api, m_session);
}

std::unique_ptr<SecurityStore> ProfileStore::makeSecurity() const
{
    return std::make_unique<SecurityStore>(m_api.api, m_session);
}

void ProfileStore::setUploadingAvatar(bool value)
{
    if (m_isUploadingAvatar == value)
        return;
    m_isUploadingAvatar = value;
    Q_EMIT isUploadingAvatarChanged();
}

} // namespace qelt
