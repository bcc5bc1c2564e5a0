/*
 * Stacks a chat's header, pinned bar, message feed and input row into one column and passes typed
 * text to the room port. Return and the button share one send path, while each edit updates the
 * button and tells the room whether the field holds text. The room may be null, in which case
 * nothing is sent.
 */
#include "ChatPane/ChatPane.h"

#include "ChatPane/ChatHeader.h"
#include "ChatPane/PinnedBar.h"
#include "ChatRoom/ChatRoomPort.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

ChatPane::ChatPane(ChatRoute route, ChatRoomPort* room, ChatFeedSetup setup, QWidget* parent)
    : QWidget(parent)
    , m_route(std::move(route))
    , m_room(room)
{
    setObjectName(QStringLiteral("chatPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ChatHeader(m_route, room, this);
    column->addWidget(m_header);
    m_pinned = new PinnedBar(this);
    m_pinned->follow(room);
    column->addWidget(m_pinned);

    // The feed lies over the wallpaper layer, which lets every click through.
    auto* body = new QWidget(this);
    auto* layers = new QStackedLayout(body);
    layers->setStackingMode(QStackedLayout::StackAll);
    m_background = new ChatBackground(body);
    m_feed = new ChatFeedView(room, std::move(setup), body);
    layers->addWidget(m_background);
    layers->addWidget(m_feed);
    // QStackedLayout keeps its current widget on top, here the background as the first one added,
    // so the feed must be raised explicitly.
    m_feed->raise();
    column->addWidget(body, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatPaneInput"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_field = new QLineEdit(bar);
    m_field->setPlaceholderText(placeholderText);
    m_field->setAccessibleName(placeholderText);
    m_send = new QPushButton(sendText, bar);
    // Return already sends through the field; inside a dialog, an auto-default button could be
    // clicked by the same key press.
    m_send->setAutoDefault(false);
    row->addWidget(m_field, 1);
    row->addWidget(m_send);
    column->addWidget(bar);

    connect(m_field, &QLineEdit::returnPressed, this, [this] { send(); });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateSendButton();
        if (m_room)
            m_room->textDidChange(!text.isEmpty());
    });
    updateSendButton();
    setFocusProxy(m_field);
}

// The feed is detached while the child widgets still exist, as QWidget deletes them after this
// body. The callback is emptied before it is called, so it cannot run twice.
ChatPane::~ChatPane()
{
    m_feed->detach();
    if (auto onClose = std::exchange(m_onClose, nullptr))
        onClose();
}

// Trimming only decides whether there is anything to send; the text goes out with its outer
// spaces.
bool ChatPane::send()
{
    const QString text = m_field->text();
    if (!m_room || text.trimmed().isEmpty())
        return false;
    // A refused text stays in the field so that nothing the user typed is lost.
    if (!m_room->sendText(text))
        return false;
    // Clearing fires textChanged, which disables the button and reports an empty field to the
    // room.
    m_field->clear();
    return true;
}

void ChatPane::updateSendButton()
{
    m_send->setEnabled(!m_field->text().trimmed().isEmpty());
}

} // namespace qelt
