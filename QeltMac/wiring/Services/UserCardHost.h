#pragma once
// Shows the card of the user the router names, as a sheet over a window, and clears
// the router when the sheet is closed. A new user replaces the card; a router
// cleared elsewhere closes it. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace qelt {

class UserCardRouter;

class UserCardHost final : public QObject {
    Q_OBJECT
public:
    // The card page for a user; `close` ends the sheet. The people pages are not built
    // yet: without a factory the card is the pending page.
    using CardFactory = std::function<QWidget*(const QString& userId, std::function<void()> close, QWidget* parent)>;

    // The window and the router outlive the host.
    UserCardHost(QWidget& window, UserCardRouter& router, CardFactory makeCard = {});
    ~UserCardHost() override;

    // The sheet while a card is shown; null otherwise.
    QDialog* sheet() const;

private:
    void follow();
    void close();

    QWidget& m_window;
    UserCardRouter& m_router;
    CardFactory m_makeCard;
    QPointer<QDialog> m_sheet;
    std::optional<QString> m_shown;
};

} // namespace qelt
