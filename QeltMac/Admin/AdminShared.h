#pragma once
// What the admin pages share: the reload button of their header, pressed by Ctrl+R
// anywhere in the page and taking no second press until the reload it started has
// ended, and the height of a card's wrapped text.

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>

class QFont;
class QWidget;

namespace qelt {

class IconButton;

struct AdminRefreshButton {
    static inline const QString help = QStringLiteral("Обновить (Ctrl+R)");
    // The button for `page`'s header; `reload` holds what it reloads.
    static IconButton* make(QWidget* page, std::function<QCoro::Task<void>()> reload);
};

// The height of `text` wrapped at `width`.
int adminTextHeight(const QFont& font, const QString& text, int width);

} // namespace qelt
