/*
 * Builds a window-modal dialog as one column: a bar with its button pushed right, then a
 * replaceable content widget that takes the remaining height.
 */
#include "ViewKit/DoneSheet.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace qelt {

DoneSheet::DoneSheet(const QString& title, Look look, QWidget* over)
    : QDialog(over ? over->window() : nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setMinimumSize(look.minimum);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    if (look.spacing >= 0)
        m_column->setSpacing(look.spacing);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(look.barMargin, look.barMargin, look.barMargin, look.barMargin);
    bar->addStretch(1);
    m_done = new QPushButton(doneText, this);
    m_done->setObjectName(QStringLiteral("sheetDone"));
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(m_done);
    m_column->addLayout(bar);
}

void DoneSheet::setContent(QWidget* content)
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // Deletion waits for the event loop, so the old content may itself be what asked for the
        // swap.
        m_content->deleteLater();
    }
    m_content = content;
    // Null just empties the sheet: the bar stays and a later call can fill it again.
    if (!content)
        return;
    content->setParent(this);
    m_column->addWidget(content, 1);
}

} // namespace qelt
