/*
 * Builds what two card screens have in common: a stack whose page 0 is a spinner, a painted list,
 * a header with a toast, and one question at a time. A derived screen adds its pages to the stack,
 * calls addList() for the list and addHeader() last, since the header wraps the finished stack.
 * Menu requests from the pointer and from a screen reader both end in the derived popupMenu(), and
 * rows are matched to cards through its cardId().
 */
#include "Admin/AdminQueueScreen.h"

#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

AdminQueueScreen::AdminQueueScreen(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_stack = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(m_stack);
    (new QVBoxLayout(spinnerPage))->addWidget(new KitSpinner(20, spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
}

AdminQueueScreen::~AdminQueueScreen()
{
    // Deleted here while the members still exist; left to QWidget's own cleanup of children, the
    // box would go after them. With no question open this deletes null, which does nothing.
    delete m_dialog;
}

int AdminQueueScreen::shownState() const { return m_stack->currentIndex(); }

QListView* AdminQueueScreen::addList(const QString& objectName, const QString& accessibleName,
                                     QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    m_list = new QListView(m_stack);
    PaintedListAccessible::install(m_list, this);
    m_list->setObjectName(objectName);
    m_list->setAccessibleName(accessibleName);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The indicator always shown: the rows, as wide as the viewport, keep that width when the
    // list grows past the page, instead of spilling past it under a sideways scroll bar.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(0);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    relayOutRowsOnTextScale(m_list);
    m_stack->addWidget(m_list);
    // The point comes in the viewport's coordinates, so it is the viewport that maps it to the
    // screen. A click below the last card has no valid index and opens nothing.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            popupMenu(index.row(), m_list->viewport()->mapToGlobal(at));
    });
    // The selection model exists only once setModel() has run, and another setModel() would
    // replace it and leave this connection behind. A cleared current index arrives as row -1, for
    // which cardId() has to answer none.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (const std::optional<QString> id = cardId(current.row()); id && m_list->hasFocus())
            PaintedListAccessible::tellFocus(m_list, *id);
    });
    return m_list;
}

void AdminQueueScreen::addHeader(PaneNavigator* navigator, const QString& title, IconButton* refresh)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, title, std::nullopt, refresh, m_stack, this));
    m_toast = new Toast(this);
}

void AdminQueueScreen::confirm(const QString& text, const std::optional<QString>& informative, const QString& yes,
                               const QString& cancel, std::function<void()> confirmed)
{
    if (m_dialog)
        return;
    auto* box = new QMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (informative)
        box->setInformativeText(*informative);
    // It may name an account: shown as written. The box's own format reaches only its main text.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton* yesButton = box->addButton(yes, QMessageBox::DestructiveRole);
    yesButton->setObjectName(QStringLiteral("confirmYes"));
    QPushButton* cancelButton = box->addButton(cancel, QMessageBox::RejectRole);
    // Return and Escape both land on the cancelling button, so only a deliberate press removes
    // anything.
    box->setDefaultButton(cancelButton);
    box->setEscapeButton(cancelButton);
    connect(box, &QMessageBox::finished, this, [this, box, yesButton, confirmed = std::move(confirmed)] {
        if (m_dialog != box)
            return;
        // Cleared before the answer runs, so that `confirmed` may itself ask another question
        // without being turned away by the check at the top.
        m_dialog.clear();
        if (box->clickedButton() == yesButton)
            confirmed();
    });
    m_dialog = box;
    box->open();
}

int AdminQueueScreen::rowOf(const QString& id) const
{
    for (int i = 0; i < m_list->model()->rowCount(); ++i)
        if (cardId(i) == id)
            return i;
    return -1;
}

void AdminQueueScreen::showRowMenu(const QString& id)
{
    if (const int row = rowOf(id); row >= 0)
        popupMenu(row, m_list->viewport()->mapToGlobal(m_list->visualRect(m_list->model()->index(row, 0)).center()));
}

} // namespace qelt
