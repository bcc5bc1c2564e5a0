/*
 * Holds the preferences on show and a busy flag. A setter copies what is shown, changes one field
 * and gives the whole set to save, which shows it before the request and falls back to the stored
 * set if that fails. The background differs: its address is known only after the upload, so
 * nothing new is shown until then.
 */
#include "TreeStores/FamilySettingsStore.h"

#include "Account/CommunityError.h"
#include "TreeStores/KinTreeStore.h"

#include <exception>

namespace qelt {

// The preferences are read with the member, since the parameter has been moved from by then; this
// relies on m_familyId being declared before m_prefs.
FamilySettingsStore::FamilySettingsStore(KinTreeStore& kinTree, QString familyId, QObject* parent)
    : QObject(parent), m_kin(&kinTree), m_familyId(std::move(familyId)), m_prefs(kinTree.familyPrefs(m_familyId))
{
}

FamilyPrefs FamilySettingsStore::stored() const
{
    return m_kin ? m_kin->familyPrefs(m_familyId) : FamilyPrefs{};
}

void FamilySettingsStore::setPrefs(const FamilyPrefs& prefs)
{
    m_prefs = prefs;
    Q_EMIT prefsChanged();
}

void FamilySettingsStore::setBusy(bool busy)
{
    if (m_isBusy == busy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

QCoro::Task<void> FamilySettingsStore::save(FamilyPrefs prefs)
{
    setPrefs(prefs);
    setBusy(true);
    // The store may be deleted during the request, so members are touched afterwards only through
    // this pointer; the failure is a local and still reaches the caller.
    QPointer<FamilySettingsStore> self(this);
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing sign-in is rolled back like a failed request.
        if (!m_kin)
            throw CommunityError::notSignedIn();
        auto saving = m_kin->saveFamilyPrefs(prefs, m_familyId);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Goes back to what the kin tree store holds now, not to what was last shown: with 0.2
        // stored, 0.5 previewed and a failed commit of 0.6, the page returns to 0.2.
        if (failure)
            setPrefs(stored());
        setBusy(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> FamilySettingsStore::setVisibility(qint64 kolen)
{
    FamilyPrefs next = m_prefs;
    next.visibilityKolen = kolen;
    auto saving = save(next);
    co_await std::move(saving);
}

QCoro::Task<void> FamilySettingsStore::clearBackground()
{
    FamilyPrefs next = m_prefs;
    next.bgUrl.reset();
    auto saving = save(next);
    co_await std::move(saving);
}

void FamilySettingsStore::previewLighten(double value)
{
    FamilyPrefs next = m_prefs;
    next.bgLighten = value;
    setPrefs(next);
}

QCoro::Task<void> FamilySettingsStore::commitLighten(double value)
{
    FamilyPrefs next = m_prefs;
    next.bgLighten = value;
    auto saving = save(next);
    co_await std::move(saving);
}

QCoro::Task<void> FamilySettingsStore::setBackground(QString filePath)
{
    setBusy(true);
    QPointer<FamilySettingsStore> self(this);
    QString url;
    try {
        if (!m_kin)
            throw CommunityError::notSignedIn();
        auto uploading = m_kin->uploadBackground(filePath);
        url = co_await std::move(uploading);
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    // Copied after the upload, so a lighten value previewed meanwhile is kept and saved along.
    FamilyPrefs next = m_prefs;
    next.bgUrl = url;
    auto saving = save(next);
    co_await std::move(saving); // clears the flag either way
}

} // namespace qelt
