/*
 * Builds a captioned plain-text editor inside a painted rounded box and reports typing to a
 * callback. User edits travel from the editor's textChanged signal to m_edited, while setText
 * raises m_quiet around its own write so that the same signal stays silent. Sizes and fonts go
 * through refit, which runs at construction, on a theme change and when the line minimum changes.
 */
#include "TreeForms/QMultilineField.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// The rounded box behind the editor: the surface, outlined in the input border.
class FieldBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1 px outline on whole pixels: in a box 100 wide the path
        // runs from 0.5 to 99.5, so the stroke covers 0 to 100 and is not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, colors.surface);
        painter.setPen(QPen(colors.inputBorder, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(path);
    }
};

} // namespace

QMultilineField::QMultilineField(const QString& title, const QString& text, double minLines,
                                 std::function<void(const QString&)> edited, QWidget* parent)
    : QWidget(parent), m_minLines(minLines), m_edited(std::move(edited))
{
    const ViewTheme& theme = ViewTheme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_title = kitLabel(title, KitTextStyle::subheadline, std::nullopt, theme.colors().textSecondary, this);
    column->addWidget(m_title);

    m_box = new FieldBox(this);
    auto* inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(padding, padding, padding, padding);
    m_editor = new QPlainTextEdit(m_box);
    m_editor->setFrameShape(QFrame::NoFrame);
    // The box's colour shows through the editor.
    m_editor->setAttribute(Qt::WA_TranslucentBackground);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setBackgroundVisible(false);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(palette);
    // The typed text stays in the text colour through a switch of theme.
    setTextColor(m_editor, theme.colors().text);
    // Tab moves on to the next field instead of typing a tab character, so the keyboard can leave
    // the editor.
    m_editor->setTabChangesFocus(true);
    m_editor->setAccessibleName(title);
    m_editor->setPlainText(text);
    inner->addWidget(m_editor);
    column->addWidget(m_box, 1);
    // Connected after the initial setPlainText, so the starting text is not reported as an edit.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_quiet && m_edited)
            m_edited(m_editor->toPlainText());
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &QMultilineField::refit);
    refit();
}

QString QMultilineField::text() const { return m_editor->toPlainText(); }

void QMultilineField::setText(const QString& text)
{
    // setPlainText resets the cursor and the undo history, so an unchanged text must not reach it.
    if (text == m_editor->toPlainText())
        return;
    m_quiet = true;
    m_editor->setPlainText(text);
    m_quiet = false;
}

void QMultilineField::setMinLines(double lines)
{
    m_minLines = lines;
    refit();
}

double QMultilineField::minimumEditorHeight(double minLines, double textScale)
{
    // A negative count is taken as 0; 3 lines at scale 1.5 give 3 x 18 x 1.5 = 81.
    return std::max(0.0, minLines) * lineHeight * textScale;
}

void QMultilineField::refit()
{
    const ViewTheme& theme = ViewTheme::current();
    followTextStyle(m_editor, KitTextStyle::body);
    followTextStyle(m_title, KitTextStyle::subheadline);
    // Rounded up so that a fraction never cuts the last line: 3 lines at scale 1.25 are 67.5, set
    // as 68.
    m_editor->setMinimumHeight(int(std::ceil(minimumEditorHeight(m_minLines, theme.textScale()))));
}

} // namespace qelt
