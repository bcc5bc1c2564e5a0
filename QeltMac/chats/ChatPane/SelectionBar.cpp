/*
 * Lays out the count and the three buttons, and mirrors the size of the room's selection through
 * follow(). Forwarding and deleting are only passed on as signals for the owner to carry out,
 * while cancelling goes straight to the room.
 */
#include "ChatPane/SelectionBar.h"

#include "ViewKit/FormControls.h"

#include "ChatRoom/ChatPaneRoom.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace qelt {

QString SelectionBar::countText(qsizetype count) { return QStringLiteral("Выбрано: ") + QString::number(count); }

SelectionBar::SelectionBar(ChatPaneRoom* room, QWidget* parent)
    : QWidget(parent)
    , m_room(room)
{
    setObjectName(QStringLiteral("chatSelectionBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_forward = new TextButton(forwardText, TextButtonLook::secondary, this);
    m_delete = new TextButton(deleteText, TextButtonLook::destructive, this);
    m_delete->setProperty("destructive", true);
    m_cancel = new TextButton(cancelText, TextButtonLook::secondary, this);
    // Inside a dialog a push button is auto-default, and Return could then press one of these.
    for (QPushButton* button : {m_forward, m_delete, m_cancel})
        button->setAutoDefault(false);
    row->addWidget(m_count);
    row->addStretch();
    row->addWidget(m_forward);
    row->addWidget(m_delete);
    row->addWidget(m_cancel);

    connect(m_forward, &QPushButton::clicked, this, &SelectionBar::forwardRequested);
    connect(m_delete, &QPushButton::clicked, this, &SelectionBar::deleteRequested);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The room is held by a QPointer, so a click after it is destroyed does nothing.
        if (m_room)
            m_room->clearSelection();
    });
    if (room)
        connect(room, &ChatPaneRoom::selectedChanged, this, &SelectionBar::follow);
    // Sets the first text and visibility, which otherwise would wait for the first change of the
    // selection.
    follow();
}

void SelectionBar::follow()
{
    // Without a room the count is 0, which keeps the bar hidden.
    const qsizetype count = m_room ? m_room->selected().size() : 0;
    m_count->setText(countText(count));
    setVisible(count > 0);
}

} // namespace qelt
