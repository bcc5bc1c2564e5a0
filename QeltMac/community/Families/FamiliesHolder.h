#pragma once
// The families section of the account signed in now: built at each account's start and
// dropped when the account ends, so that no page of one account stays on screen under
// another. Between accounts it shows nothing.

#include "Families/FamiliesContext.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace qelt {

class FamiliesSection;
class MyFamiliesPort;

// What the holder takes of the application; filled by the wiring, all of it outlives the view.
struct FamiliesHolderServices {
    // The signed-in account's families; null while no account is signed in.
    std::function<std::shared_ptr<MyFamiliesPort>()> families;
    // Each account's start (its session made) and the start of its end, while the context lives.
    std::function<void(QObject* context, std::function<void()>)> accountStarted;
    std::function<void(QObject* context, std::function<void()>)> accountEnding;
};

class FamiliesHolder final : public QWidget {
    Q_OBJECT
public:
    FamiliesHolder(FamiliesHolderServices services, std::shared_ptr<FamiliesContext> context,
                   QWidget* parent = nullptr);

    // The section shown now; null between accounts.
    FamiliesSection* section() const;

private:
    void rebuild();

    FamiliesHolderServices m_services;
    std::shared_ptr<FamiliesContext> m_context;
    QPointer<FamiliesSection> m_section;
};

} // namespace qelt
