#pragma once
// The clickable rows of the search window and the new conversation sheets: a plain
// button holding an avatar and one or two lines, with no fill under the pointer or while
// held down and the accent outline while the keyboard's focus is on it, pressed by Space or
// Return as a row of a list is.

#include "ChatSearch/UserSearchResult.h"
#include "Chats/ChatSummary.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;

namespace qelt {

struct FoundChannel;

class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RowButton(QWidget* parent = nullptr);
    QHBoxLayout* row() const { return m_row; }
    // Adds a line pair (text over an optional caption) that stretches.
    QLabel* addLines(const QString& title, const std::optional<QString>& caption, int titleLines = 1,
                     KitTextStyle captionStyle = KitTextStyle::caption);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* m_row;
};

// A symbol of the kit's icons, or a plain circle for "circle".
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString symbol, QColor color, int side, QWidget* parent = nullptr);
    void setSymbol(QString symbol, QColor color);
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
};

namespace SearchRows {
// The theme's colours on a sheet and on the controls inside it.
void applySheetColors(QWidget* sheet);
RowButton* channel(const FoundChannel& channel, QWidget* parent);
// How a person row stands in its list: its side padding, the gap after the avatar, the
// name's most lines (0: as many as it takes) and the style of the line under it.
struct PersonRowLook {
    int sides = 8;
    int gap = 12;
    int titleLines = 1;
    KitTextStyle captionStyle = KitTextStyle::caption;
};
// Avatar of radius `radius`, the name, and the caption when given.
RowButton* person(const UserSearchResult& user, const QString& name, const std::optional<QString>& caption,
                  double radius, QWidget* parent, PersonRowLook look = {});
// Empties the layout (and the layouts in it). Its widgets are hidden, lose their names,
// so that a look-up by name finds only the new rows, and are deleted later: the row
// whose click led here may still be on the stack. The widgets to keep are only taken out.
void clearRows(QLayout* layout, const QList<QWidget*>& keep = {});
// A caption-sized bold header.
QLabel* header(const QString& text, QWidget* parent, bool headline = true);
// Down in the search field goes to the first control of `results`, as Tab would reach it
// (a list then shows its focused row).
void focusResultsOnDown(QLineEdit* field, QWidget* results);
} // namespace SearchRows

} // namespace qelt
