#pragma once
// A list whose rows are painted, as assistive technology reads it: one item per row on
// screen, named as the widget says, placed where it is drawn and marked focused while the
// keys are on it, with the row's press and menu as its actions, and the buttons painted in
// a row as its children. The widget answers through PaintedListRows; a row with parts of
// its own kind comes from a subclass's makeRow. The same serves a painted group of buttons
// (rows of the button role in a grouping) and a list view whose delegate paints buttons.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAccessibleWidget>

#include <vector>

class QAbstractItemView;
class QModelIndex;

namespace qelt {

// A button painted inside a row.
struct PaintedListPart {
    QString id;
    QRectF rect; // in the row's coordinates (the viewport's, like the row)
    QString name;
    QAccessible::Role role = QAccessible::Button;
    bool enabled = true;
    bool selected = false;
    QString description;
};

struct PaintedListRow {
    QString id;
    QRectF rect; // in the viewport's coordinates (the widget's, for a widget that does not scroll)
    QString name;
    bool focused = false;
    QAccessible::Role role = QAccessible::ListItem;
    // What the row measures (a poll option's share), read after its name.
    QString value;
    QString description;
    bool selected = false;
    bool enabled = true;
    // A row that only holds its parts (a click beside them does nothing) has no press.
    bool pressable = true;
    bool hasMenu = true;
    std::vector<PaintedListPart> parts;
};

class PaintedListRows {
public:
    virtual ~PaintedListRows() = default;
    // The rows on screen, in order.
    virtual std::vector<PaintedListRow> accessibleRows() const = 0;
    virtual void pressRow(const QString& id) = 0;
    virtual void showRowMenu(const QString& id) = 0;
    virtual void pressPart(const QString& rowId, const QString& partId)
    {
        Q_UNUSED(rowId);
        Q_UNUSED(partId);
    }
};

class PaintedListAccessible : public QAccessibleWidget {
public:
    // `rows` answers for `list`, usually the list itself.
    PaintedListAccessible(QWidget* list, PaintedListRows* rows, QAccessible::Role role = QAccessible::List);
    ~PaintedListAccessible() override;

    // From now on `list` (of a class the application does not own, a QListView) shows as a
    // painted list over `rows`, which lives as long as it. Called before anything asks for
    // its element, and before its first accessible name.
    static void install(QWidget* list, PaintedListRows* rows, QAccessible::Role role = QAccessible::List);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // The row's item, made once per row while the list lives (the rows asked are those on
    // screen, so the set stays small).
    QAccessibleInterface* rowInterface(const QString& id) const;
    // Says that the keys went to a row of `list`, when assistive technology listens.
    static void tellFocus(QWidget* list, const QString& id);

    // The rows of a list view on screen, each named by its Qt::AccessibleTextRole and known
    // by `idRole` (the row's number without one), focused on the current row.
    static std::vector<PaintedListRow> shownRows(const QAbstractItemView& view, int idRole = -1);
    // The row of a list view that `shownRows` named `id`, invalid when it is gone.
    static QModelIndex indexOf(const QAbstractItemView& view, const QString& id, int idRole = -1);

protected:
    virtual QAccessibleInterface* makeRow(const QString& id) const;
    std::vector<PaintedListRow> rows() const;
    QWidget* list() const { return m_list; }
    PaintedListRows* rowSource() const { return m_list ? m_rows : nullptr; }

private:
    QPointer<QWidget> m_list;
    PaintedListRows* m_rows;
    mutable QHash<QString, QAccessible::Id> m_made;
};

// Where a rectangle of the viewport (of the widget itself, when it does not scroll) lies on
// the screen.
QRect onScreen(const QWidget& list, const QRectF& viewportRect);

} // namespace qelt
