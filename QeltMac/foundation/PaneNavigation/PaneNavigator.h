#pragma once
// The page stack of a side pane or pane sheet: only the top page is shown. The
// stack is never empty: it starts with its root page, pop() keeps the root, and an
// assignment of no pages is refused. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <vector>

class QWidget;

namespace qelt {

class PaneNavigator final : public QObject {
    Q_OBJECT

public:
    // Builds the page's widget each time it becomes the top, given the navigator the
    // page leaves through. What the closure holds (models handed to the page) lives as
    // long as the entry.
    using PageFactory = std::function<QWidget*(PaneNavigator& navigator)>;

    struct Entry {
        QUuid id;
        QString title;
        PageFactory view;

        static Entry make(QString title, PageFactory view);
    };

    PaneNavigator(PageFactory root, QString title, std::function<void()> close = {}, QObject* parent = nullptr);

    const std::vector<Entry>& stack() const { return m_stack; }
    // Replaces every page at once; refused (false, nothing changes) for an empty list.
    bool setStack(std::vector<Entry> stack);
    const Entry& current() const { return m_stack.back(); }
    // Always appends a new entry, with a fresh id.
    void push(PageFactory view, QString title);
    // Removes the top unless it is the root; nothing is published then.
    void pop();
    const std::function<void()>& close() const { return m_close; }

    // The navigator of the pane stack a widget lies in, if any.
    static PaneNavigator* of(const QWidget* widget);

Q_SIGNALS:
    void stackChanged();

private:
    std::vector<Entry> m_stack;
    std::function<void()> m_close;
};

} // namespace qelt
