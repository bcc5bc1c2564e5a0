/*
 * Lays out a cancel and a submit button at the trailing edge of a bar and ties Escape to the same
 * callback as the cancel button. The submit callback is handed straight to its button, while the
 * cancel callback stays in the bar because both the click and the shortcut use it. Loading state
 * is kept by the submit button alone and only passed through here.
 */
#include "TreeForms/TreeSheetFooter.h"

#include "CommunityKit/CommunityText.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>

namespace qelt {

TreeSheetFooter::TreeSheetFooter(const QString& submitTitle, bool loading, std::function<void()> onCancel,
                                 std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("treeSheetFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(10);
    // The stretch comes before the buttons and takes the spare width, which pushes them to the
    // trailing edge.
    row->addStretch(1);
    auto* cancel = new TextButton(CommunityText::cancel, TextButtonLook::secondary, this);
    // Return belongs to the submit button, whichever button has the focus.
    cancel->setAutoDefault(false);
    cancel->setMinimumHeight(PrimaryButton::kMinHeight);
    m_cancel = cancel;
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    row->addWidget(m_cancel);
    m_submit = new PrimaryButton(submitTitle, false, std::move(onSubmit), this);
    m_submit->setFixedWidth(submitWidth);
    m_submit->setDefault(true);
    m_submit->setLoading(loading);
    row->addWidget(m_submit);
}

void TreeSheetFooter::setSubmitTitle(const QString& title) { m_submit->setText(title); }

void TreeSheetFooter::setLoading(bool loading) { m_submit->setLoading(loading); }

bool TreeSheetFooter::isLoading() const { return m_submit->isLoading(); }

void TreeSheetFooter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times. A second shortcut on the same key would make Escape
    // ambiguous, and then activated would not be emitted.
    if (m_escapeMade)
        return;
    m_escapeMade = true;
    // Escape anywhere in the sheet cancels, also while the submit runs.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The window context lets the key work while the focus is in another widget of the same
    // window.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
}

void TreeSheetFooter::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(colors.surface, 0.7));
    // Drawn after the translucent surface, so the rule keeps its own colour.
    painter.fillRect(QRect(0, 0, width(), 1), colors.divider);
}

} // namespace qelt
