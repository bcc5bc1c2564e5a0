#pragma once
// What the own profile page sees: the signed-in user and the avatar's upload. The upload
// returns at once; `avatarUploaded` tells what came of it, also after the page has gone.
// `ProfileStore` serves it.

#include "Account/User.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class MyProfilePort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // None while nobody is signed in.
    virtual std::optional<User> signedInUser() const = 0;
    virtual bool isUploadingAvatar() const = 0;
    // Uploads the photo at the path as the avatar.
    virtual void changeAvatar(QString path) = 0;

Q_SIGNALS:
    void isUploadingAvatarChanged();
    // Once for each `changeAvatar`, with its path and the text to show; none when there is
    // nothing to show (an upload already ran, or the sign-in changed meanwhile).
    void avatarUploaded(const QString& path, const std::optional<QString>& message);
};

} // namespace qelt
