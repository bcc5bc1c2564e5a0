#include "ComposerBar/ComposerTextView.h"

#include "ComposerBar/ComposerState.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

bool carriesLocalFiles(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool carriesImage(const QMimeData& data)
{
    if (data.hasImage())
        return true;
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return format.startsWith(QLatin1String("image/")); });
}

} // namespace

ComposerTextView::ComposerTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("composerTextView"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setViewportMargins(kPaddingX, kInsetY, kPaddingX, kInsetY);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ComposerTextView::restyle);
    connect(this, &QTextEdit::textChanged, this, &ComposerTextView::userChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ComposerTextView::cursorMoved);
    connect(this, &QTextEdit::selectionChanged, this, &ComposerTextView::cursorMoved);
    m_height = heightFor(lineHeight(), lineHeight());
    setFixedHeight(int(std::ceil(m_height)));
}

ComposerTextView::~ComposerTextView() = default;

void ComposerTextView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    setFont(theme.sizeFont(kFontSize));
    // One line as the document lays it out, which rounds the font's metrics its own way.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(font());
    probe.setPlainText(QStringLiteral("Ag"));
    m_lineHeight = probe.size().height();
    QPalette colours = palette();
    colours.setColor(QPalette::Text, theme.colors().text);
    colours.setColor(QPalette::PlaceholderText, theme.colors().textSecondary);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    measureHeight();
}

void ComposerTextView::bind(ComposerState* state)
{
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (!state)
        return;
    connect(state, &ComposerState::textChanged, this, &ComposerTextView::showStateText);
    connect(state, &ComposerState::selectionChanged, this, &ComposerTextView::showStateSelection);
    connect(state, &ComposerState::focusTickChanged, this, &ComposerTextView::takeFocusRequest);
    showStateText();
    takeFocusRequest();
}

void ComposerTextView::showStateText()
{
    if (!m_state || toPlainText() == m_state->text())
        return;
    const QString& text = m_state->text();
    m_hostWriting = true;
    setPlainText(text);
    m_hostWriting = false;
    // A selection that reaches past the new text belongs to an older one.
    const ComposerSelection selection = m_state->selection();
    if (selection.end() <= text.size())
        showStateSelection();
    else
        moveCursor(QTextCursor::End);
    cursorMoved();
    measureHeight();
}

void ComposerTextView::showStateSelection()
{
    if (!m_state)
        return;
    const ComposerSelection selection = m_state->selection();
    const qsizetype length = toPlainText().size();
    if (selection.location < 0 || selection.length < 0 || selection.end() > length)
        return;
    QTextCursor cursor = textCursor();
    if (cursor.selectionStart() == selection.location && cursor.selectionEnd() == selection.end())
        return;
    cursor.setPosition(int(selection.location));
    cursor.setPosition(int(selection.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void ComposerTextView::userChanged()
{
    if (m_hostWriting)
        return;
    const QString text = toPlainText();
    // The state first, so that whatever hears the change reads the new text.
    if (m_state)
        m_state->setText(text);
    if (m_onChange)
        m_onChange(text);
    measureHeight();
}

void ComposerTextView::cursorMoved()
{
    if (!m_state || m_hostWriting)
        return;
    const QTextCursor cursor = textCursor();
    m_state->setSelection({cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()});
}

void ComposerTextView::takeFocusRequest()
{
    if (!m_state || qint64(m_state->focusTick()) == m_lastFocusTick)
        return;
    m_lastFocusTick = qint64(m_state->focusTick());
    // After the change that asked for it has run its course.
    QTimer::singleShot(0, this, [this] {
        // A composer hidden (a chat nobody writes to) would take the keys unseen.
        if (!isVisibleTo(window()))
            return;
        setFocus(Qt::OtherFocusReason);
        moveCursor(QTextCursor::End);
    });
}

void ComposerTextView::setText(const QString& text)
{
    if (toPlainText() == text)
        return;
    m_hostWriting = true;
    setPlainText(text);
    m_hostWriting = false;
    if (m_state)
        m_state->setText(text);
    // As a line edit does: the caret after the new text.
    moveCursor(QTextCursor::End);
    cursorMoved();
    measureHeight();
}

void ComposerTextView::insert(const QString& text)
{
    insertPlainText(text);
}

double ComposerTextView::lineHeight() const { return m_lineHeight; }

double ComposerTextView::heightFor(double contentHeight, double lineHeight)
{
    // The text with its insets, but never under one line nor over eight lines: past that
    // the text scrolls.
    const double insets = 2.0 * kInsetY;
    return std::min(kMaxLines * lineHeight, std::max(lineHeight, contentHeight + insets));
}

void ComposerTextView::measureHeight()
{
    // An empty field holds one line, the caret's and the placeholder's, with its insets:
    // one line less its insets would leave them no room and show a scroll bar.
    const double wanted = heightFor(std::max(document()->size().height(), lineHeight()), lineHeight());
    const double current = m_pendingHeight >= 0 ? m_pendingHeight : m_height;
    if (std::abs(wanted - current) <= 0.5)
        return;
    const bool posted = m_pendingHeight >= 0;
    m_pendingHeight = wanted;
    if (posted)
        return;
    // Never while the text is being changed: the bar's layout follows on the next turn.
    QTimer::singleShot(0, this, [this] {
        const double height = std::exchange(m_pendingHeight, -1);
        if (height < 0 || std::abs(height - m_height) <= 0.5)
            return;
        m_height = height;
        setFixedHeight(int(std::ceil(m_height)));
        Q_EMIT wantedHeightChanged(m_height);
    });
}

void ComposerTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The text wraps anew at another width.
    measureHeight();
}

void ComposerTextView::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    viewport()->update();
}

QFont ComposerTextView::placeholderFont() const
{
    QFont font = this->font();
    const double room = viewport()->width();
    // Smaller by steps until it fits, never below half the size.
    for (int step = 0; step < 50 && QFontMetricsF(font).horizontalAdvance(m_placeholder) > room; ++step) {
        if (font.pixelSize() > 0) {
            if (font.pixelSize() <= this->font().pixelSize() / 2)
                break;
            font.setPixelSize(font.pixelSize() - 1);
        } else {
            if (font.pointSizeF() <= this->font().pointSizeF() / 2)
                break;
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
    }
    return font;
}

void ComposerTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    // Not while an input method composes: its text stands where the placeholder would.
    if (m_placeholder.isEmpty() || !document()->isEmpty() || m_composing)
        return;
    QPainter painter(viewport());
    painter.setFont(placeholderFont());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRectF(viewport()->rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_placeholder);
}

void ComposerTextView::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!returnKey || m_composing) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
        insertPlainText(QStringLiteral("\n"));
        ensureCursorVisible();
    } else if (m_onSubmit) {
        // Control makes no difference.
        m_onSubmit();
    }
    event->accept();
}

void ComposerTextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(event);
}

bool ComposerTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && (carriesLocalFiles(*source) || carriesImage(*source) || QTextEdit::canInsertFromMimeData(source));
}

void ComposerTextView::insertFromMimeData(const QMimeData* source)
{
    // A drop's text comes through here too; only a paste is offered to the host.
    if (!m_dropping && source && m_intake.paste && m_intake.paste(*source))
        return;
    QTextEdit::insertFromMimeData(source);
}

bool ComposerTextView::offerDrop(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && m_intake.drop && m_intake.drop(*data)) {
        event->acceptProposedAction();
        return true;
    }
    event->ignore();
    return false;
}

void ComposerTextView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Files win over the text form of their paths; a picture without text is media.
    if (data && carriesLocalFiles(*data)) {
        offerDrop(event);
    } else if (data && !data->hasText() && carriesImage(*data)) {
        offerDrop(event);
    } else {
        m_dropping = true;
        QTextEdit::dropEvent(event);
        m_dropping = false;
    }
}

} // namespace qelt
