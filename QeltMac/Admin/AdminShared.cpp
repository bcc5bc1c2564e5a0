/*
 * Builds a reload button whose click and keyboard shortcut run one shared handler, and measures
 * wrapped text.
 */
#include "Admin/AdminShared.h"

#include "ViewKit/IconButton.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QShortcut>

#include <memory>

namespace qelt {

IconButton* AdminRefreshButton::make(QWidget* page, std::function<QCoro::Task<void>()> reload)
{
    // The handler exists before the button, so it reads this holder, filled in once the button is
    // made.
    auto button = std::make_shared<QPointer<IconButton>>();
    const auto press = [button, reload] {
        IconButton* refresh = *button;
        // The shortcut bypasses the button, so its disabled state is checked here.
        if (!refresh || !refresh->isEnabled())
            return;
        refresh->setEnabled(false);
        // Passed as parameters, both values live in the coroutine's frame; captures would die with
        // this temporary lambda.
        [](std::function<QCoro::Task<void>()> reload, QPointer<IconButton> button) -> QCoro::Task<void> {
            co_await reload();
            if (button)
                button->setEnabled(true);
        }(reload, refresh);
    };
    auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), help, 16, std::nullopt, press);
    *button = refresh;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, press);
    return refresh;
}

int adminTextHeight(const QFont& font, const QString& text, int width)
{
    // The 100000 is only room to wrap in; the result is the text's own height.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

} // namespace qelt
