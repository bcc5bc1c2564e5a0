#pragma once
// "Приватность" of the settings: the blocked people with their number, the switch of
// the last-seen time, and what others may see on the user's card. The switches are
// the user's server-side flags; every failed save is told again.

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace qelt {

class HubLinkRow;
class HubToggleRow;
class PaneNavigator;
class Toast;
class UserFlagsPort;

class PrivacyPage final : public QWidget {
    Q_OBJECT
public:
    static inline const QString lastSeenShown = QStringLiteral("Собеседники видят «в сети» и когда вы заходили");
    static inline const QString lastSeenHidden = QStringLiteral("Скрыто: собеседники видят «был(а) недавно»");

    struct Links {
        // How many people are blocked, and a call on every change of that.
        std::function<int()> blockedCount;
        std::function<void(QObject* context, std::function<void()> changed)> followBlocked;
        // Opens the blocked people on the pane's stack; none: a placeholder page is pushed.
        std::function<void(PaneNavigator& navigator)> openBlocked;
    };

    PrivacyPage(std::unique_ptr<UserFlagsPort> store, Links links, PaneNavigator* navigator,
                QWidget* parent = nullptr);
    ~PrivacyPage() override;

    UserFlagsPort& store() const { return *m_store; }
    HubLinkRow* blockedRow() const { return m_blocked; }
    HubToggleRow* lastSeenRow() const { return m_lastSeen; }
    const std::vector<HubToggleRow*>& fieldRows() const { return m_fields; }
    Toast* toast() const { return m_toast; }

private:
    void rebuildBlockedRow();

    std::unique_ptr<UserFlagsPort> m_store;
    Links m_links;
    PaneNavigator* m_navigator;
    QWidget* m_blockedHolder = nullptr;
    HubLinkRow* m_blocked = nullptr;
    HubToggleRow* m_lastSeen = nullptr;
    std::vector<HubToggleRow*> m_fields;
    Toast* m_toast = nullptr;
};

} // namespace qelt
