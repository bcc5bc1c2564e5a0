#pragma once
// What a tree canvas hands to the menu and to assistive technology for one card: a menu
// item that runs its handler when chosen, and a card element, a button read by its label
// that runs its press.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QAccessible>
#include <QtGui/QAction>

#include <functional>

class QWidget;

namespace qelt {

class TreeMenuItem final : public QAction {
    Q_OBJECT
public:
    TreeMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);
    void run();
    // The item's symbol, drawn in the text colour of the look shown now.
    void setSymbol(const QString& systemImage);
    static QIcon symbolIcon(const QString& systemImage);

private:
    std::function<void()> m_handler;
};

// One card under its canvas's element; `rect` is in the canvas's coordinates. A press
// without a `press` does nothing and still succeeds.
class TreeCardElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TreeCardElement(QWidget* canvas, QAccessibleInterface* parent);

    std::function<void()> press;
    QString label;
    QRectF rect_;
    int item = -1;

    bool isValid() const override { return !m_canvas.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_canvas;
    QAccessibleInterface* m_parent;
};

} // namespace qelt
