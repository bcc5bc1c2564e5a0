#pragma once
// The own-profile editor: the form, its validation and the save. Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/ProfileAPI.h"
#include "Account/ProfileForm.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <variant>

namespace qelt {

struct ProfileSaveResult {
    struct Busy {
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    struct Invalid {
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct Saved {
        QString message;
        friend bool operator==(const Saved&, const Saved&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Busy, Invalid, Saved, Failed> value;

    static ProfileSaveResult busy() { return {Busy{}}; }
    static ProfileSaveResult invalid() { return {Invalid{}}; }
    static ProfileSaveResult saved(QString message) { return {Saved{std::move(message)}}; }
    static ProfileSaveResult failed(QString message) { return {Failed{std::move(message)}}; }

    friend bool operator==(const ProfileSaveResult&, const ProfileSaveResult&) = default;
};

class ProfileEditStore final : public QObject {
    Q_OBJECT

public:
    // The form starts from the session's current user. The client and the session
    // must outlive the store.
    ProfileEditStore(ProfileAPI api, CurrentUserSource& session, QObject* parent = nullptr);

    const ProfileForm& form() const { return m_form; }
    void setForm(ProfileForm form);
    bool isSaving() const { return m_isSaving; }
    bool isUploadingAvatar() const { return m_isUploadingAvatar; }
    bool showErrors() const { return m_showErrors; }

    // The form's error for the field once errors are shown, else none.
    std::optional<QString> error(ProfileForm::Field field) const;

    // PATCH "/users/me" with the form; the answer becomes the session's user. After a
    // success `isSaving` stays set (the editor closes). Never fails.
    QCoro::Task<ProfileSaveResult> save();
    // Ends the saving state a success leaves, for an editor that stays on screen after it.
    void finishSave() { setSaving(false); }

Q_SIGNALS:
    void formChanged();
    void isSavingChanged();
    void isUploadingAvatarChanged();
    void showErrorsChanged();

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
