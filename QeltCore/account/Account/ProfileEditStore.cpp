/*
 * Holds the editor's form and saves it, one save at a time. A save passes through three gates:
 * already saving, form invalid, then the request, whose answer replaces the session's user. The
 * signal-based entry point wraps the same coroutine and reports its result only if the editor
 * still exists.
 */
#include "Account/ProfileEditStore.h"

#include "Account/AccountErrorText.h"

#include <QtCore/QPointer>

namespace qelt {

ProfileEditStore::ProfileEditStore(ProfileAPI api, CurrentUserSource& session, QObject* parent)
    : ProfileEditPort(parent), m_api(api), m_session(session), m_form(ProfileForm::fromUser(session.user()))
{
}

void ProfileEditStore::setForm(ProfileForm form)
{
    if (m_form == form)
        return;
    m_form = std::move(form);
    Q_EMIT formChanged();
}

std::optional<QString> ProfileEditStore::error(ProfileForm::Field field) const
{
    return m_showErrors ? m_form.error(field) : std::nullopt;
}

namespace {

QCoro::Task<void> tellSaved(QPointer<ProfileEditStore> store, QCoro::Task<ProfileSaveResult> saving)
{
    const ProfileSaveResult result = co_await std::move(saving);
    if (store)
        Q_EMIT store->saveAnswered(result);
}

} // namespace

void ProfileEditStore::requestSave()
{
    tellSaved(this, save());
}

QCoro::Task<ProfileSaveResult> ProfileEditStore::save()
{
    if (m_isSaving)
        co_return ProfileSaveResult::busy();
    // Errors stay hidden until the first invalid save; from then on they follow the form as it is
    // edited.
    if (!m_form.isValid()) {
        if (!m_showErrors) {
            m_showErrors = true;
            Q_EMIT showErrorsChanged();
        }
        co_return ProfileSaveResult::invalid();
    }
    QPointer<ProfileEditStore> self(this);
    // The editor may be destroyed during the await, so what follows uses this local reference, and
    // members only after the guarded pointer is checked.
    CurrentUserSource& session = m_session; // outlives the editor
    setSaving(true);
    std::exception_ptr failure;
    try {
        const JSONValue answer = co_await m_api.api.patch(QStringLiteral("/users/me"), m_form.json());
        session.setUser(answer.decode<User>());
    } catch (...) {
        // Kept for later, so the saving state is cleared before the text is returned.
        failure = std::current_exception();
    }
    if (!failure)
        co_return ProfileSaveResult::saved(QStringLiteral("Профиль обновлён"));
    if (self)
        setSaving(false);
    co_return ProfileSaveResult::failed(QStringLiteral("Ошибка: ") + AccountErrorText::of(failure));
}

void ProfileEditStore::setSaving(bool value)
{
    if (m_isSaving == value)
        return;
    m_isSaving = value;
    Q_EMIT isSavingChanged();
}

} // namespace qelt
