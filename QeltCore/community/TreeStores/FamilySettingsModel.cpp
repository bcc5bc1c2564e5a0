/*
 * Connects the settings page to its store: reads and the lighten preview go straight through,
 * while the saves and the upload run as jobs whose failure comes back as a notice. The store's
 * change signals are passed on as the port's own. Every job captures the shared pointer to the
 * store, not this object, so a request does not depend on the model to keep the store alive.
 */
#include "TreeStores/FamilySettingsModel.h"

#include "CommunityKit/PortJobs.h"
#include "TreeStores/FamilySettingsStore.h"
#include "TreeStores/KinTreeStore.h"
#include "Trees/TreeText.h"

#include <QtCore/QFile>

namespace qelt {

namespace {

// Any failure, worded for an upload or a save.
void run(FamilySettingsModel* port, TaskOwner& tasks, std::function<QCoro::Task<void>()> request, bool upload)
{
    runPortJob<FamilySettingsModel>(port, tasks, std::move(request),
                                   [upload](FamilySettingsModel& self, const std::exception_ptr& failure) {
                                       // Success emits nothing here; the page sees it through the
                                       // store's own signals.
                                       if (failure)
                                           Q_EMIT self.notice(upload ? TreeText::uploadFailed(failure)
                                                                     : CommunityText::error(failure));
                                   });
}

} // namespace

// The limit exists as two constants, one for the page and one for the store; changing only one of
// them stops the build.
static_assert(FamilySettingsPort::backgroundMaxSide == KinTreeStore::backgroundMaxSide);

FamilySettingsModel::FamilySettingsModel(std::shared_ptr<FamilySettingsStore> store)
    : m_store(std::move(store)), m_tasks(std::make_unique<TaskOwner>())
{
    connect(m_store.get(), &FamilySettingsStore::prefsChanged, this, &FamilySettingsPort::prefsChanged);
    connect(m_store.get(), &FamilySettingsStore::isBusyChanged, this, &FamilySettingsPort::isBusyChanged);
}

// Defined here because the header only declares TaskOwner, and deleting it through the unique_ptr
// needs the full type.
FamilySettingsModel::~FamilySettingsModel() = default;

const FamilyPrefs& FamilySettingsModel::prefs() const { return m_store->prefs(); }
bool FamilySettingsModel::isBusy() const { return m_store->isBusy(); }
void FamilySettingsModel::previewLighten(double value) { m_store->previewLighten(value); }

void FamilySettingsModel::setVisibility(qint64 kolen)
{
    run(this, *m_tasks, [store = m_store, kolen] { return store->setVisibility(kolen); }, false);
}

void FamilySettingsModel::clearBackground()
{
    run(this, *m_tasks, [store = m_store] { return store->clearBackground(); }, false);
}

void FamilySettingsModel::commitLighten(double value)
{
    run(this, *m_tasks, [store = m_store, value] { return store->commitLighten(value); }, false);
}

void FamilySettingsModel::setBackground(const QString& path)
{
    // The body reads its captures again after the await, so the function object has to live until
    // the task ends.
    run(
        this, *m_tasks,
        [store = m_store, path]() -> QCoro::Task<void> {
            // The failure is held back so that the removal below is reached on both paths, and
            // then thrown on so that the notice still appears.
            std::exception_ptr failure;
            try {
                co_await store->setBackground(path);
            } catch (...) {
                failure = std::current_exception();
            }
            // The prepared copy is a private photo: it goes once the upload has ended either way.
            QFile::remove(path);
            if (failure)
                std::rethrow_exception(failure);
        },
        true);
}

} // namespace qelt
