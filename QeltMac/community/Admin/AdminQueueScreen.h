#pragma once
// What the administrator's two queues of cards share, the moderation queue and the
// complaints: a stack of pages whose first is the spinner, the cards' painted list that a
// screen reader reads (its menu asked by the pointer or the keys), the header with the
// reload button over the stack, the notice, and the confirmation of an answer that removes.

#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QStackedWidget;

namespace qelt {

class IconButton;
class PaneNavigator;
class Toast;

class AdminQueueScreen : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    ~AdminQueueScreen() override;

    // The page shown, 0 the spinner (tests).
    int shownState() const;
    QListView* list() const { return m_list; }
    Toast* toast() const { return m_toast; }
    QMessageBox* dialog() const { return m_dialog; }

protected:
    // The screen named `objectName`, its stack holding the spinner page.
    AdminQueueScreen(const QString& objectName, QWidget* parent);

    // The cards' list over the model and the delegate, as the next page of the stack.
    QListView* addList(const QString& objectName, const QString& accessibleName, QAbstractItemModel* model,
                       QAbstractItemDelegate* delegate);
    // The header titled `title` with `refresh` over the stack, and the notice.
    void addHeader(PaneNavigator* navigator, const QString& title, IconButton* refresh);
    // Asks before a removing answer, unless a question is open already: `text` (with
    // `informative` under it), the removing `yes` and `cancel`, the default. `confirmed`
    // runs when `yes` is pressed on the question still open.
    void confirm(const QString& text, const std::optional<QString>& informative, const QString& yes,
                 const QString& cancel, std::function<void()> confirmed);

    // The id a screen reader knows the card of the row by; none for a row that is no card.
    virtual std::optional<QString> cardId(int row) const = 0;
    // The card's menu at the point; nothing for a row without one.
    virtual void popupMenu(int row, const QPoint& globalPos) = 0;
    // The row of the card with the id, -1 for none.
    int rowOf(const QString& id) const;

    QStackedWidget* m_stack = nullptr;
    QListView* m_list = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_dialog;

private:
    void pressRow(const QString&) final {}
    void showRowMenu(const QString& id) final;
};

} // namespace qelt
