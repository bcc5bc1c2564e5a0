#pragma once
// The tray icon over the application's services: the session's status and each
// account's chat list, a chosen chat opened in the main window.

#include "Shell/TrayIcon.h"

#include <memory>

namespace qelt {

class AppServices;

class AppTraySource final : public TrayIconSource {
    Q_OBJECT
public:
    explicit AppTraySource(AppServices& services, QObject* parent = nullptr);

    std::vector<ChatSummary> chats() const override;
    std::optional<qint64> badge() const override;
    bool signedIn() const override;
    void openChat(const QString& chatId) override;

private:
    AppServices& m_services;
};

// The icon with its source, which it owns.
std::unique_ptr<TrayIcon> makeTrayIcon(AppServices& services);

} // namespace qelt
