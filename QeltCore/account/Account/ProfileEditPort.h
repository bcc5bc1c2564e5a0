#pragma once
// What the own-profile editor sees: the form, its errors once shown, and the save, which
// returns at once; `saveAnswered` tells what came of it. `ProfileEditStore` serves it.

#include "Account/ProfileForm.h"

#include <QtCore/QObject>
#include <QtCore/QString>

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

class ProfileEditPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const ProfileForm& form() const = 0;
    virtual void setForm(ProfileForm form) = 0;
    virtual bool isSaving() const = 0;
    // The form's error for the field once errors are shown, else none.
    virtual std::optional<QString> error(ProfileForm::Field field) const = 0;

    // After a success `isSaving` stays set (the editor closes).
    virtual void requestSave() = 0;
    // Ends the saving state a success leaves, for an editor that stays on screen after it.
    virtual void finishSave() = 0;

Q_SIGNALS:
    void formChanged();
    void isSavingChanged();
    void showErrorsChanged();
    // Once for each `requestSave`, while the editor lives.
    void saveAnswered(const ProfileSaveResult& result);
};

} // namespace qelt
