#pragma once
// The tree settings page's port over one family's settings store. Its jobs end with it; an
// upload already sent lands all the same, and its prepared file goes either way.

#include "Trees/FamilySettingsPort.h"

#include <memory>

namespace qelt {

class FamilySettingsStore;
class TaskOwner;

class FamilySettingsModel final : public FamilySettingsPort {
    Q_OBJECT
public:
    explicit FamilySettingsModel(std::shared_ptr<FamilySettingsStore> store);
    ~FamilySettingsModel() override;

    const FamilyPrefs& prefs() const override;
    bool isBusy() const override;

    void setVisibility(qint64 kolen) override;
    void clearBackground() override;
    void previewLighten(double value) override;
    void commitLighten(double value) override;
    void setBackground(const QString& path) override;

private:
    std::shared_ptr<FamilySettingsStore> m_store;
    std::unique_ptr<TaskOwner> m_tasks;
};

} // namespace qelt
