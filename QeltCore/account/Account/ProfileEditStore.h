#pragma once
// The own-profile editor: the form, its validation and the save. Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/ProfileAPI.h"
#include "Account/ProfileEditPort.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class ProfileEditStore final : public ProfileEditPort {
    Q_OBJECT

public:
    // The form starts from the session's current user. The client and the session
    // must outlive the store.
    ProfileEditStore(ProfileAPI api, CurrentUserSource& session, QObject* parent = nullptr);

    const ProfileForm& form() const override { return m_form; }
    void setForm(ProfileForm form) override;
    bool isSaving() const override { return m_isSaving; }
    bool isUploadingAvatar() const { return m_isUploadingAvatar; }
    bool showErrors() const { return m_showErrors; }

    std::optional<QString> error(ProfileForm::Field field) const override;

    // PATCH "/users/me" with the form; the answer becomes the session's user. After a
    // success `isSaving` stays set (the editor closes). Never fails.
    QCoro::Task<ProfileSaveResult> save();
    void requestSave() override;
    void finishSave() override { setSaving(false); }

Q_SIGNALS:
    void isUploadingAvatarChanged();

private:
    void setSaving(bool value);

    ProfileAPI m_api;
    CurrentUserSource& m_session;
    ProfileForm m_form;
    bool m_isSaving = false;
    bool m_isUploadingAvatar = false;
    bool m_showErrors = false;
};

} // namespace qelt
