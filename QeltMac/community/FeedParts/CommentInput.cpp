#include "FeedParts/CommentInput.h"

#include "Feed/FeedInteraction.h"
#include "Feed/FeedTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

GrowingTextEdit::GrowingTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(FeedTexts::commentHint);
    // The hint goes when typing starts; a screen reader keeps the field's name.
    setAccessibleName(CommentInput::fieldName);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // The field's colours are those of the theme in force, the new theme's too.
    auto restyle = [this] {
        const KitColors& colors = ViewTheme::current().colors();
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                     "border-radius: 10px; padding: 2px 5px; }")
                          .arg(colors.background.name(QColor::HexArgb), colors.text.name(QColor::HexArgb),
                               colors.inputBorder.name(QColor::HexArgb)));
    };
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
    // The text follows the text scale while the comments are open, and the field its lines.
    auto scale = [this] {
        setFont(ViewTheme::current().styleFont(KitTextStyle::body));
        fit();
    };
    scale();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, scale);
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextEdit::fit);
}

int GrowingTextEdit::shownLines() const
{
    const int lines = int(std::ceil(document()->size().height()));
    return std::clamp(lines, 1, maxLines);
}

void GrowingTextEdit::fit()
{
    const double line = QFontMetricsF(font()).lineSpacing();
    // The text sits 7 from the top and bottom edges and 10 from the sides: the border,
    // the padding and the document's own margin together.
    const int frame = 2 * (int(document()->documentMargin()) + 3);
    setFixedHeight(int(std::ceil(shownLines() * line)) + frame);
    setVerticalScrollBarPolicy(std::ceil(document()->size().height()) > maxLines ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
}

void GrowingTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        if (submit)
            submit();
        event->accept();
        return;
    }
    if (enter) {
        // Shift+Return: a line break, as on the desktop.
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

SendCircle::SendCircle(QWidget* parent, Symbol symbol) : QAbstractButton(parent), m_symbol(symbol)
{
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setToolTip(CommentInput::sendTooltip);
    setAccessibleName(CommentInput::sendName);
    m_spin = new QTimer(this);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void SendCircle::setSending(bool sending)
{
    // Every publication of the thread says it again: restarting would hold the spinner
    // still, and a repaint would cost each live comment.
    if (sending == m_sending)
        return;
    m_sending = sending;
    setEnabled(!sending);
    if (sending)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

double SendCircle::symbolSide() const
{
    return KitIcons::boxFor(m_symbol == Symbol::fixed ? 13 : 13 * ViewTheme::current().textScale());
}

void SendCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    painter.setOpacity(isEnabled() || m_sending ? 1 : 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.primary);
    painter.drawEllipse(QRectF(rect()));
    if (m_sending) {
        paintSpinner(painter, QRectF(rect()).center(), 3.5, 7, 1.6, m_step, colors.onPrimary);
        return;
    }
    const double box = symbolSide();
    KitIcons::paint(painter, QStringLiteral("paperplane.fill"),
                    QRectF((width() - box) / 2, (height() - box) / 2, box, box), colors.onPrimary);
}

CommentInput::CommentInput(QWidget* parent) : QWidget(parent)
{
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_strip = new QWidget(this);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(8, 8, 8, 8);
    auto* quote = new QVBoxLayout;
    quote->setSpacing(0);
    // The caption follows the text scale while the comments are open; the quote's lines
    // are cut again at the new size.
    m_replyName = new QLabel(m_strip);
    followTextStyle(m_replyName, KitTextStyle::caption, QFont::Bold);
    // A name is the author's own text: markup in it is shown, never rendered.
    m_replyName->setTextFormat(Qt::PlainText);
    m_replyText = new QLabel(m_strip);
    followTextStyle(m_replyText, KitTextStyle::caption);
    m_replyText->setTextFormat(Qt::PlainText);
    // At most two lines, the second ending in «…»; the lines follow the strip's width.
    m_replyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_replyText->installEventFilter(this);
    quote->addWidget(m_replyName);
    quote->addWidget(m_replyText);
    strip->addLayout(quote, 1);
    auto* cancel = new KitToolButton(m_strip);
    // A symbol with no font of its own: body text's size at the text scale in force, in the
    // theme's text colour, redrawn when either changes.
    auto drawCancel = [cancel] {
        const ViewTheme& theme = ViewTheme::current();
        const double side = 16 * theme.textScale();
        cancel->setIcon(KitIcons::drawnIcon(QStringLiteral("xmark"),
                                            KitFonts::baseSize(KitTextStyle::body) * theme.textScale(),
                                            QSizeF(side, side), theme.colors().text));
        cancel->setIconSize(QSize(int(std::lround(side)), int(std::lround(side))));
    };
    drawCancel();
    connect(&ViewTheme::current(), &ViewTheme::changed, cancel, drawCancel);
    cancel->setToolTip(FeedTexts::cancel);
    cancel->setAccessibleName(FeedTexts::cancel);
    connect(cancel, &QToolButton::clicked, this, [this] {
        if (cancelReply)
            cancelReply();
    });
    strip->addWidget(cancel);
    m_strip->hide();
    column->addWidget(m_strip);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    m_field = new GrowingTextEdit(this);
    m_field->submit = [this] {
        if (send)
            send();
    };
    row->addWidget(m_field, 1, Qt::AlignBottom);
    m_send = new SendCircle(this);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (send)
            send();
    });
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(row);
}

void CommentInput::setQuote(const std::optional<FeedCommentQuote>& quote)
{
    m_strip->setVisible(quote.has_value());
    if (!quote)
        return;
    m_replyName->setText(quote->authorName);
    m_quoteText = quote->text;
    cutReplyText();
}

bool CommentInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_replyText && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        cutReplyText();
    return QWidget::eventFilter(watched, event);
}

void CommentInput::cutReplyText()
{
    const double width = m_replyText->contentsRect().width();
    const QString shown =
        width > 0 ? WrappedLines::of(m_quoteText, m_replyText->font(), width, 2).lines.join(u'\n') : m_quoteText;
    if (shown != m_replyText->text())
        m_replyText->setText(shown);
}

void CommentInput::setSending(bool sending)
{
    m_send->setSending(sending);
}

} // namespace qelt
