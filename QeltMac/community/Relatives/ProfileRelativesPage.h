#pragma once
// The own profile's "Семья и родные": a page stack of its own whose root is the relatives
// page of the user's own person, titled "Моя семья". Its root has no close of its own:
// the profile sheet's back leaves the page.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

namespace qelt {

class KinTreePort;
class PaneNavigator;
class PaneStack;

class ProfileRelativesPage final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileRelativesPage(QPointer<KinTreePort> tree, QWidget* parent = nullptr);
    ~ProfileRelativesPage() override;

    PaneNavigator& navigator() const { return *m_navigator; }
    PaneStack* stack() const { return m_stack; }

private:
    std::unique_ptr<PaneNavigator> m_navigator;
    PaneStack* m_stack = nullptr;
};

} // namespace qelt
