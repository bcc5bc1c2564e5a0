/*
 * Builds two window-modal dialogs from the same parts: a painted heading, a wrapped text and a row
 * of buttons at the right. The buttons only accept or reject; the callbacks hang on the dialog's
 * finished signal, so a button, the keyboard and closing the window all take one path.
 */
#include "CallScreen/ScreenSharePrompts.h"

#include "CallScreen/CallScreenPaint.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The heading: a symbol and a title.
class SheetHeading final : public QWidget {
public:
    SheetHeading(QString symbol, const QString& text, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        auto* row = new QHBoxLayout(this);
        // The left margin keeps the label clear of the symbol, which is painted straight on the
        // widget and has no place in the layout.
        row->setContentsMargins(int(symbolBox()) + 8, 0, 0, 0);
        auto* label = new QLabel(text, this);
        label->setFont(callFont(18, QFont::DemiBold));
        label->setWordWrap(true);
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double box = symbolBox();
        // The heading's symbol takes its label's semibold.
        KitIcons::paint(painter, m_symbol, QRectF(0, (height() - box) / 2, box, box), palette().color(QPalette::WindowText),
                        KitIcons::Weight::semibold);
    }

private:
    // The symbol keeps to its 18-point label at the text scale.
    static double symbolBox() { return KitIcons::boxFor(18 * ViewTheme::current().textScale()); }

    const QString m_symbol;
};

// Gives the sheet its fixed width and its shared content, then returns the column so that the
// caller can add its buttons below. The layout and labels belong to the sheet.
QVBoxLayout* card(QDialog& sheet, const QString& symbol, const QString& heading, const QString& text, int width)
{
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(width);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(new SheetHeading(symbol, heading, &sheet));
    auto* body = new QLabel(text, &sheet);
    body->setFont(callFont(15));
    body->setWordWrap(true);
    column->addWidget(body);
    return column;
}

QHBoxLayout* buttonRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout();
    // The stretch comes first and takes the spare width, which pushes the buttons added later to
    // the right edge.
    row->addStretch();
    column->addLayout(row);
    return row;
}

} // namespace

ScreenSharePromptView::ScreenSharePromptView(std::function<void()> onContinue, std::function<void()> onCancel,
                                             QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(heading);
    QHBoxLayout* row = buttonRow(card(*this, QStringLiteral("rectangle.on.rectangle"), heading, text, 420));
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Buttons in a dialog are auto-default, so with focus this one would take over Return from the
    // default button. Turned off, it leaves Return to the continue button.
    m_cancel->setAutoDefault(false);
    m_continue = new QPushButton(QStringLiteral("Продолжить"), this);
    m_continue->setDefault(true);
    row->addWidget(m_cancel);
    row->addWidget(m_continue);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
    // Escape rejects the dialog, so every way out but "Продолжить" is the cancel.
    connect(this, &QDialog::finished, this, [onContinue = std::move(onContinue), onCancel = std::move(onCancel)](int result) {
        if (result == QDialog::Accepted) {
            // Either callback may be empty, and calling an empty std::function throws.
            if (onContinue)
                onContinue();
        } else if (onCancel) {
            onCancel();
        }
    });
}

ScreenShareDeniedView::ScreenShareDeniedView(std::function<void()> onClose, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(heading);
    QHBoxLayout* row = buttonRow(card(*this, QStringLiteral("lock.rectangle"), heading, text, 440));
    m_close = new QPushButton(QStringLiteral("Понятно"), this);
    m_close->setDefault(true);
    row->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // The result is ignored: the button accepts and Escape rejects, but both just close the
    // notice.
    connect(this, &QDialog::finished, this, [onClose = std::move(onClose)](int) {
        if (onClose)
            onClose();
    });
}

} // namespace qelt
