/*
 * Shows one of four stacked pages according to what the store currently holds: a spinner, a
 * failure note, an empty note or the canvas. Store signals and theme changes all lead to refresh,
 * which reads the store afresh and picks the page, so no signal carries data of its own. Being
 * shown calls the store's load, and results come back through those signals.
 */
#include "TreeScreen/FormalTreeView.h"

#include "Trees/TreeText.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

FormalTreeView::FormalTreeView(FormalTreePort& store, std::function<void(const TreePerson&)> onTapPerson,
                               QWidget* parent, TreeZoomClock* clock)
    : QWidget(parent), m_store(&store), m_onTapPerson(std::move(onTapPerson))
{
    m_stack = new QStackedLayout(this);
    m_waiting = new QWidget(this);
    auto* centre = new QVBoxLayout(m_waiting);
    auto* spinner = new KitSpinner(22, m_waiting);
    setAccessibleLeaf(spinner, QAccessible::ProgressBar);
    spinner->setAccessibleName(QStringLiteral("Загрузка"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    m_failed = new CenteredNote(QString(), std::nullopt, this);
    m_empty = new CenteredNote(TreeText::formalEmpty, std::nullopt, this);
    m_host = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new FormalTreeCanvasView(m_host, clock);
    hostLayout->addWidget(m_canvas);
    // Set before the zoom controls are built from m_control, so they start with a view to act on.
    m_control.view = m_canvas;
    m_controls = new TreeZoomControls(m_control, m_host);
    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_failed);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_host);
    m_canvas->onTap = [this](const TreePerson& person) {
        if (m_onTapPerson)
            m_onTapPerson(person);
    };
    connect(&store, &FormalTreePort::treeChanged, this, &FormalTreeView::refresh);
    connect(&store, &FormalTreePort::loadErrorChanged, this, &FormalTreeView::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &FormalTreeView::refresh);
    // The store may already hold a tree or an error, for which no signal would come now.
    refresh();
}

void FormalTreeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_store is a guarded pointer that turns null if the store is destroyed before this view.
    if (m_store)
        m_store->load();
}

void FormalTreeView::refresh()
{
    if (!m_store)
        return;
    // Checked before the error, so a failed reload leaves the tree already held on screen. Both
    // the tree and its layout are needed; with only one of them the view goes on to the error or
    // the spinner.
    if (m_store->layout() && m_store->tree()) {
        if (m_store->tree()->persons.empty()) {
            m_content = Content::empty;
            m_stack->setCurrentWidget(m_empty);
            return;
        }
        m_content = Content::canvas;
        m_control.view = m_canvas;
        // The colours go in with the layout, which is how a theme change reaches the canvas.
        m_canvas->updateLayout(*m_store->layout(), ViewTheme::current().colors());
        m_stack->setCurrentWidget(m_host);
        return;
    }
    if (m_store->loadError()) {
        m_content = Content::failed;
        m_failed->setText(TreeText::loadFailed(*m_store->loadError()));
        m_stack->setCurrentWidget(m_failed);
        return;
    }
    m_content = Content::waiting;
    m_stack->setCurrentWidget(m_waiting);
}

} // namespace qelt
