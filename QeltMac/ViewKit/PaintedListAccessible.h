#pragma once
// A list whose rows are painted, as assistive technology reads it: one list item per row
// on screen, named as the widget says, placed where it is drawn and marked focused while
// the keys are on it, with the row's press and menu as its actions. The widget answers
// through PaintedListRows; a row with parts of its own comes from a subclass's makeRow.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAccessibleWidget>

#include <vector>

namespace qelt {

struct PaintedListRow {
    QString id;
    QRectF rect; // in the viewport's coordinates
    QString name;
    bool focused = false;
};

class PaintedListRows {
public:
    virtual ~PaintedListRows() = default;
    // The rows on screen, in order.
    virtual std::vector<PaintedListRow> accessibleRows() const = 0;
    virtual void pressRow(const QString& id) = 0;
    virtual void showRowMenu(const QString& id) = 0;
};

class PaintedListAccessible : public QAccessibleWidget {
public:
    // `rows` answers for `list`, usually the list itself.
    PaintedListAccessible(QAbstractScrollArea* list, PaintedListRows* rows);
    ~PaintedListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // The row's item, made once per row while the list lives (the rows asked are those on
    // screen, so the set stays small).
    QAccessibleInterface* rowInterface(const QString& id) const;
    // Says that the keys went to a row of `list`, when assistive technology listens.
    static void tellFocus(QAbstractScrollArea* list, const QString& id);

protected:
    virtual QAccessibleInterface* makeRow(const QString& id) const;
    std::vector<PaintedListRow> rows() const;
    QAbstractScrollArea* list() const { return m_list; }
    PaintedListRows* rowSource() const { return m_list ? m_rows : nullptr; }

private:
    QPointer<QAbstractScrollArea> m_list;
    PaintedListRows* m_rows;
    mutable QHash<QString, QAccessible::Id> m_made;
};

// Where a rectangle of the viewport lies on the screen.
QRect onScreen(const QAbstractScrollArea& list, const QRectF& viewportRect);

} // namespace qelt
