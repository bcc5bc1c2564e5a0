/*
 * Stacks two centred labels and fills them from the title callback and the call's status text. The
 * constructor fills them once; after that each change signal of the call queues another refresh.
 */
#include "CallScreen/PlainCallHeader.h"

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenPaint.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

PlainCallHeader::PlainCallHeader(CallScreenState& call, std::function<QString()> title, QWidget* parent)
    : QWidget(parent), m_call(&call), m_titleOf(std::move(title))
{
    setObjectName(QStringLiteral("callHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(callFont(21, QFont::DemiBold));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(callFont(14));
    for (QLabel* label : {m_title, m_status}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == m_title ? callPrimary() : callSecondary());
        label->setPalette(palette);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    // Queued, so the labels are read once control is back in the event loop and not in the middle
    // of the call's own change.
    connect(&call, &CallScreenState::objectWillChange, this, &PlainCallHeader::refresh, Qt::QueuedConnection);
    refresh();
}

void PlainCallHeader::refresh()
{
    // The pointer clears itself when the call is destroyed; the labels then keep their last texts.
    if (!m_call)
        return;
    m_title->setText(m_titleOf ? m_titleOf() : QString());
    m_status->setText(m_call->statusText());
}

} // namespace qelt
