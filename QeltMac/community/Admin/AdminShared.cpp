#include "Admin/AdminShared.h"

#include "PaneNavigation/PaneNavigator.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QAbstractItemView>

#include <memory>

namespace qelt {

IconButton* AdminRefreshButton::make(QWidget* page, std::function<void()> reload)
{
    auto button = std::make_shared<QPointer<IconButton>>();
    const auto press = [button, reload] {
        IconButton* refresh = *button;
        if (!refresh || !refresh->isEnabled())
            return;
        refresh->setEnabled(false);
        reload();
    };
    auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), help, 16, std::nullopt, press);
    *button = refresh;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, press);
    return refresh;
}

void AdminRefreshButton::ended(IconButton* button)
{
    if (button)
        button->setEnabled(true);
}

QColor AdminHoverCard::fill(bool hover, const KitColors& colors)
{
    return hover ? colors.hover : colors.card;
}

QColor AdminHoverCard::border(bool hover, const KitColors& colors)
{
    return hover ? colors.inputBorder : colors.divider;
}

void AdminHoverCard::paint(QPainter& p, const QRectF& box, bool hover, bool focused, const KitColors& colors)
{
    // Corners kept per look: the plates of a long list cost a stretch each, not an antialiased fill.
    PaintCache::drawRoundedBox(p, box, radius, fill(hover, colors), QPen(border(hover, colors), 1));
    if (focused) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
        p.restore();
    }
}

namespace {

class CardKeys final : public QObject {
public:
    CardKeys(QAbstractItemView* list, std::function<bool(int, AdminCardKeys::Key)> press)
        : QObject(list), m_list(list), m_viewport(list->viewport()), m_press(std::move(press))
    {
    }

protected:
    // The list's destructor still sends it events (its focus leaving): they are told apart
    // by the pointers taken while it was whole, never by asking the dying list.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::MouseButtonPress) {
            setKeyboard(false);
            return false;
        }
        if (watched == m_list && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (RowKeys::byKeyboard(reason))
                setKeyboard(true);
            return false;
        }
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        setKeyboard(true);
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<AdminCardKeys::Key> meaning = AdminCardKeys::meaning(key->key(), key->modifiers());
        const QModelIndex current = m_list->currentIndex();
        if (!meaning || !current.isValid())
            return false;
        // A key the card does not take goes on to the list, as it would without us.
        return m_press(current.row(), *meaning);
    }

private:
    void setKeyboard(bool keyboard) { RowKeys::setKeyboardUse(m_list, keyboard); }

    QAbstractItemView* m_list;
    QObject* m_viewport;
    std::function<bool(int, AdminCardKeys::Key)> m_press;
};

} // namespace

std::optional<AdminCardKeys::Key> AdminCardKeys::meaning(int key, Qt::KeyboardModifiers modifiers)
{
    // Enter of the number pad carries the keypad modifier; nothing else may be held.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::accept;
    case Qt::Key_Delete: return Key::remove;
    default: return std::nullopt;
    }
}

void AdminCardKeys::install(QAbstractItemView* list, std::function<bool(int row, Key key)> press)
{
    auto* keys = new CardKeys(list, std::move(press));
    list->installEventFilter(keys);
    list->viewport()->installEventFilter(keys);
}

int adminTextHeight(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

void openAdminDirectChat(DirectChatPort& chats, const QString& userId, const QString& title, PaneNavigator* nav)
{
    if (!chats.available())
        return;
    // This open's answer only: either one ends both.
    auto answers = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    const auto done = [answers] {
        QObject::disconnect(answers->first);
        QObject::disconnect(answers->second);
    };
    QPointer<PaneNavigator> pane(nav);
    // The pane goes first, so that the chat is what the user sees.
    answers->first = QObject::connect(&chats, &DirectChatPort::found, &chats, [pane, done] {
        done();
        if (pane && pane->close())
            pane->close()();
    });
    answers->second = QObject::connect(&chats, &DirectChatPort::failed, &chats, [done](const QString&) { done(); });
    chats.open(userId, title);
}

} // namespace qelt
