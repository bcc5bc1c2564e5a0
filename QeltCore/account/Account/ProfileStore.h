#pragma once
// The own-profile store: the avatar upload, and the factory of the editor, the
// person cards, the flag pages and the security page. Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/DirectChatOpener.h"
#include "Account/MyProfilePort.h"
#include "Account/ProfileAPI.h"
#include "Account/UserFlagsSection.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qelt {

class ProfileEditStore;
class SecurityStore;
class UserCardStore;
class UserFlagsStore;

class ProfileStore final : public MyProfilePort {
    Q_OBJECT

public:
    // Keeps the three, loads nothing. The client, the chats opener (may be null) and
    // the session must outlive the store and everything it makes.
    ProfileStore(APIClient& api, DirectChatOpener* chats, CurrentUserSource& session, QObject* parent = nullptr);

    bool isUploadingAvatar() const override { return m_isUploadingAvatar; }
    std::optional<User> signedInUser() const override { return m_session.user(); }
    void changeAvatar(QString path) override;
    const ProfileAPI& api() const { return m_api; }
    DirectChatOpener* chats() const { return m_chats; }
    CurrentUserSource& session() const { return m_session; }

    // Uploads the photo at the path as the avatar; the text to show, none while an
    // upload runs. Never fails. The new record is installed only while the sign-in
    // that started the upload holds and names the same person; otherwise nothing is
    // installed and there is nothing to show.
    QCoro::Task<std::optional<QString>> uploadAvatar(QString path);

    // Each call makes a new store.
    std::unique_ptr<ProfileEditStore> makeEditor() const;
    std::unique_ptr<UserCardStore> makeUserCard(const QString& userId) const;
    std::unique_ptr<UserFlagsStore> makeFlags(UserFlagsSection section) const;
    std::unique_ptr<SecurityStore> makeSecurity() const;

private:
    void setUploadingAvatar(bool value);

    bool m_isUploadingAvatar = false;
    ProfileAPI m_api;
    DirectChatOpener* m_chats;
    CurrentUserSource& m_session;
};

} // namespace qelt
