/*
 * Asks why something is reported and hands the choice to the caller's submit function. Most
 * reasons are sent by a single click; "Другое" first opens a comment field with its own send
 * button. While an answer is awaited the stored reason locks the whole sheet, and refresh()
 * derives every control's state from it. A failure unlocks the sheet and shows its text, while
 * success runs the close action and accepts the dialog. The close action runs at most once,
 * whichever way the sheet ends. Two looks share this code and differ only in a set of spacings and
 * switches.
 */
#include "SafetyViews/ReportSheet.h"

#include "Chats/ChatRecordText.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// The rounded card behind the reasons, with a hairline between two rows.
class ReasonsBox final : public QWidget {
public:
    // The inset also picks the line's kind: with a value it is half a point high and starts there,
    // without one it is a full point from border to border.
    ReasonsBox(std::optional<int> separatorInset, QWidget* parent) : QWidget(parent), m_inset(separatorInset) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Pulled in by half a point so that the 1-wide outline falls on whole points and is not
        // cut at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, colors.card);
        painter.setPen(QPen(colors.divider, 1));
        painter.drawPath(shape);
        // The rows paint no background of their own: the hairline along the top of each
        // but the first stays visible under them. An inset line is half a point high.
        if (!m_inset)
            painter.setRenderHint(QPainter::Antialiasing, false);
        const QList<QWidget*> rows = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Without an inset the line keeps 1 clear of the outline on both sides: in a box 380 wide
        // it covers 378 points, from 1 to 378.
        const int inset = m_inset.value_or(1);
        for (QWidget* row : rows) {
            // Tells the first row by its position, so the rows must start at the box's very top,
            // with no layout margin.
            if (row->y() <= 0 || !row->isVisible())
                continue;
            if (m_inset)
                painter.fillRect(QRectF(inset, row->y(), width() - inset - 1, 0.5), colors.divider);
            else
                painter.fillRect(QRect(inset, row->y(), width() - inset - 1, 1), colors.divider);
        }
    }

private:
    std::optional<int> m_inset;
};

// "Отправить" in the system's look; while "Другое" is sent its spinner turns before the
// title, 6 apart, the two centred together, and the button grows to hold it.
class SendButton final : public QPushButton {
public:
    SendButton(const QString& title, QWidget* parent) : QPushButton(title, parent), m_spinner(new KitSpinner(13, this))
    {
        m_spinner->hide();
    }

    void setBusy(bool busy)
    {
        // isVisibleTo asks for the spinner's own state. isVisible would say false whenever the
        // comment area around the button is hidden, and the comparison would then be wrong.
        if (busy == m_spinner->isVisibleTo(this))
            return;
        m_spinner->setVisible(busy);
        place();
        // The size hint depends on the spinner, so the layout has to ask for it again.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        QSize hint = QPushButton::sizeHint();
        if (m_spinner->isVisibleTo(this))
            hint.rwidth() += m_spinner->width() + gap;
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        place();
    }

    // While busy, the frame and the label are drawn separately, because the style would centre the
    // title over the whole button and under the spinner.
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_spinner->isVisibleTo(this)) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        option.rect = titleRect();
        painter.drawControl(QStyle::CE_PushButtonLabel, option);
    }

private:
    static constexpr int gap = 6;

    int titleWidth() const { return fontMetrics().horizontalAdvance(text()); }
    // Where the spinner starts so that it and the title are centred as one. With a width of 120, a
    // spinner of 13 and a title of 61 the group is 80 wide and starts at 20; the title follows at
    // 20 + 13 + 6 = 39 and has 120 - 39 - 20 = 61 left.
    int leadingEdge() const { return (width() - (m_spinner->width() + gap + titleWidth())) / 2; }
    QRect titleRect() const
    {
        const int left = leadingEdge() + m_spinner->width() + gap;
        return QRect(left, 0, std::max(0, width() - left - leadingEdge()), height());
    }
    void place() { m_spinner->move(leadingEdge(), (height() - m_spinner->height()) / 2); }

    KitSpinner* m_spinner;
};

} // namespace

ReportReasonRow::ReportReasonRow(ReportReason reason, int padding, int minHeight, QWidget* parent)
    : QAbstractButton(parent), m_reason(reason), m_padding(padding), m_minHeight(minHeight)
{
    setObjectName(QStringLiteral("reason-") + rawValue(reason));
    // paintEvent draws the label itself and does not read this text back.
    setText(label(reason));
    setAccessibleName(label(reason));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner = new KitSpinner(13, this);
    m_spinner->hide();
}

// The policy lets the row stretch, so 200 is just a preferred width. A minimum of 36 with a font
// 20 high gives 36; a font 44 high gives 44, so large text is not clipped.
QSize ReportReasonRow::sizeHint() const
{
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::body);
    // No padding above or below: at least the row's height, else as tall as its text.
    return {200, std::max(m_minHeight, QFontMetrics(font).height())};
}

void ReportReasonRow::setSending(bool sending)
{
    // "Другое" is sent with its button, which shows the spinner there.
    m_spinner->setVisible(sending && m_reason != ReportReason::other);
    update();
}

void ReportReasonRow::setExpanded(bool expanded)
{
    m_expanded = expanded;
    update();
}

void ReportReasonRow::resizeEvent(QResizeEvent*)
{
    m_spinner->move(width() - m_padding - m_spinner->width(), (height() - m_spinner->height()) / 2);
}

void ReportReasonRow::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    // A plain row: the pointer over it fills nothing.
    QPainter painter(this);
    painter.setFont(ViewTheme::current().styleFont(KitTextStyle::body));
    painter.setPen(isEnabled() ? colors.text : withOpacity(colors.text, 0.5));
    // Room for the spinner, 13 plus a gap of 8, is kept even when it is hidden, so the label does
    // not shorten when sending starts. With a width of 380 and a padding of 12 the text ends at
    // 347 and the spinner starts at 355.
    const QRect text = rect().adjusted(m_padding, 0, -m_padding - 8 - 13, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(label(m_reason), Qt::ElideRight, text.width()));
    // The chevron can take the spinner's place because setSending never shows a spinner in this
    // row.
    if (m_reason == ReportReason::other) {
        const double side = KitIcons::boxFor(11 * ViewTheme::current().textScale());
        KitIcons::paint(painter, m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                        QRectF(width() - m_padding - side, (height() - side) / 2, side, side), colors.textSecondary,
                        KitIcons::Weight::semibold);
    }
}

ReportSheet::ReportSheet(ReportTarget target, Submit submit, std::function<void(bool sent)> close, QWidget* parent)
    : ReportSheet(std::move(target), std::move(submit), std::move(close), parent, Spacing())
{
}

SocialReportSheet::SocialReportSheet(ReportTarget target, Submit submit, std::function<void(bool sent)> close,
                                     QWidget* parent)
    : ReportSheet(std::move(target), std::move(submit), std::move(close), parent, spacing())
{
}

// Called while the base class is still to be built, so it must not touch the object.
ReportSheet::Spacing SocialReportSheet::spacing()
{
    Spacing s;
    s.sheet = 20;
    s.header = 0;
    s.subtitle = {0, 4, 0, 12};
    s.box = {};
    s.comment = {0, 12, 0, 0};
    s.commentSpacing = 8;
    s.commentMinLines = 2;
    s.error = {0, 10, 0, 0};
    s.bottom = 0;
    s.minHeight = 0;
    s.rowPadding = 12;
    s.rowMinHeight = 36;
    s.separatorInset = std::nullopt;
    s.prominentSend = true;
    // Return then starts a new line in the comment, and sending takes the button.
    s.returnSends = false;
    return s;
}

// Builds all the controls once, for both looks. Later changes only show, hide or enable them,
// through refresh(). The submit and close functions may be empty, and both are tested before use.
ReportSheet::ReportSheet(ReportTarget target, Submit submit, std::function<void(bool sent)> close, QWidget* parent,
                         const Spacing& spacing)
    : QDialog(parent), m_target(std::move(target)), m_submit(std::move(submit)), m_closeAction(std::move(close))
{
    setObjectName(QStringLiteral("reportSheet"));
    setWindowTitle(SafetyTexts::report);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    setMinimumHeight(spacing.minHeight);
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing.sheet, spacing.sheet, spacing.sheet, spacing.sheet);
    // The gaps between the parts come from the margins in the spacing, so the column adds none.
    column->setSpacing(0);
    const KitColors& colors = ViewTheme::current().colors();

    QHBoxLayout* header = SheetParts::header(*this, SafetyTexts::report, KitTextStyle::title3, QFont::DemiBold, spacing.header);
    m_cancel = SheetParts::button(header, SafetyTexts::cancel, QStringLiteral("cancelButton"), *this);
    connect(m_cancel, &QPushButton::clicked, this, &ReportSheet::reject);
    column->addLayout(header);

    // A person's name comes from the server: plain text only.
    m_subtitle = kitLabel(SafetyTexts::reportSubtitle(m_target), KitTextStyle::subheadline, std::nullopt,
                          colors.textSecondary, this);
    m_subtitle->setObjectName(QStringLiteral("reportSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setContentsMargins(spacing.subtitle);
    column->addWidget(m_subtitle);

    auto* boxPad = new QHBoxLayout;
    boxPad->setContentsMargins(spacing.box);
    auto* box = new ReasonsBox(spacing.separatorInset, this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (ReportReason reason : allReportReasons) {
        auto* row = new ReportReasonRow(reason, spacing.rowPadding, spacing.rowMinHeight, box);
        // The reason is captured by value, since the loop variable is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, reason] { pick(reason); });
        rows->addWidget(row);
        m_rows << row;
    }
    boxPad->addWidget(box);
    column->addLayout(boxPad);

    m_commentArea = new QWidget(this);
    m_commentArea->setObjectName(QStringLiteral("commentArea"));
    auto* comment = new QVBoxLayout(m_commentArea);
    comment->setContentsMargins(spacing.comment);
    comment->setSpacing(spacing.commentSpacing);
    m_comment = new QPlainTextEdit(m_commentArea);
    m_comment->setObjectName(QStringLiteral("reportComment"));
    m_comment->setPlaceholderText(SafetyTexts::commentPlaceholder);
    m_comment->setAccessibleName(SafetyTexts::commentPlaceholder);
    m_comment->setFont(ViewTheme::current().styleFont(KitTextStyle::body));
    // Set before the first fitComment, which uses it as the lower bound of the height.
    m_commentMinLines = spacing.commentMinLines;
    m_returnSends = spacing.returnSends;
    fitComment();
    // The signal also comes when the text wraps anew at another width, not just when it is edited.
    // The direct call above covers the empty field.
    connect(m_comment->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ReportSheet::fitComment);
    m_comment->installEventFilter(this);
    connect(m_comment, &QPlainTextEdit::textChanged, this, &ReportSheet::limitComment);
    comment->addWidget(m_comment);
    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    // Either kind of button ends in the same send(); the first takes its action as an argument,
    // the second through the clicked signal. refresh() tells them apart by class.
    if (spacing.prominentSend) {
        auto* prominent = new PrimaryButton(SafetyTexts::send, true, [this] { send(ReportReason::other); }, m_commentArea);
        prominent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_send = prominent;
    } else {
        m_send = new SendButton(SafetyTexts::send, m_commentArea);
        m_send->setDefault(true);
        connect(m_send, &QPushButton::clicked, this, [this] { send(ReportReason::other); });
    }
    m_send->setObjectName(QStringLiteral("sendButton"));
    sendRow->addWidget(m_send);
    comment->addLayout(sendRow);
    m_commentArea->hide();
    column->addWidget(m_commentArea);

    auto* errorPad = new QVBoxLayout;
    errorPad->setContentsMargins(spacing.error);
    m_error = kitLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors.danger, this);
    m_error->setObjectName(QStringLiteral("reportError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    errorPad->addWidget(m_error);
    column->addLayout(errorPad);
    column->addStretch(1);
    column->addSpacing(spacing.bottom);
    // Stays last: it uses the rows, both buttons and the comment area without null tests.
    refresh();
}

ReportSheet::~ReportSheet() = default;

// Null when no row carries the reason.
ReportReasonRow* ReportSheet::row(ReportReason reason) const
{
    for (ReportReasonRow* row : m_rows)
        if (row->reason() == reason)
            return row;
    return nullptr;
}

// Sends a plain reason at once. "Другое" only opens the comment, and clicking it again leaves the
// comment open. An error from an earlier attempt is cleared here.
void ReportSheet::pick(ReportReason reason)
{
    if (m_sending)
        return;
    if (reason != ReportReason::other) {
        send(reason);
        return;
    }
    m_expanded = true;
    m_error->hide();
    m_error->clear();
    // Shows the comment area before the field is given the focus.
    refresh();
    m_comment->setFocus();
}

void ReportSheet::send(ReportReason reason)
{
    if (m_sending)
        return;
    // Set before submitting: this is the lock that pick(), send() and reject() test, and an answer
    // that comes during the submit call must find it in place to release it.
    m_sending = reason;
    m_error->hide();
    m_error->clear();
    refresh();
    // Only "Другое" carries the comment, as typed; the request trims it.
    const std::optional<QString> comment =
        reason == ReportReason::other ? std::optional<QString>(m_comment->toPlainText()) : std::nullopt;
    // With nothing to submit to, the usual failure path runs, so the sheet unlocks and shows the
    // offline text.
    if (!m_submit) {
        answered(SafetyTexts::offline);
        return;
    }
    // The answer may come after the sheet is gone; the guarded pointer then drops it.
    m_submit(reason, comment, [self = QPointer<ReportSheet>(this)](std::optional<QString> failure) {
        if (self)
            self->answered(std::move(failure));
    });
}

void ReportSheet::answered(std::optional<QString> failure)
{
    // Released on either outcome, and before the close action, since reject() refuses while a
    // reason is set.
    m_sending.reset();
    if (failure) {
        m_error->setText(*failure);
        m_error->show();
        refresh();
        return;
    }
    refresh();
    // Set before the close action: if that action rejects the sheet, reject() sees the flag and
    // does not report a second, unsent closing.
    m_closed = true;
    // The close action may delete the sheet, so no member may be touched after it unless this
    // pointer still holds.
    const QPointer<ReportSheet> self(this);
    if (m_closeAction)
        m_closeAction(true);
    // A report that went through ends the sheet, whoever presented it; the feed's and the
    // statuses' sheets stayed open over the content they had just hidden.
    if (self)
        accept();
}

// The cancel button and Escape both come here. The close action hears false only if it has not
// been told anything yet.
void ReportSheet::reject()
{
    // The cancel key waits with the button while a send runs.
    if (m_sending)
        return;
    if (!m_closed) {
        m_closed = true;
        if (m_closeAction)
            m_closeAction(false);
    }
    QDialog::reject();
}

bool ReportSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (m_returnSends && watched == m_comment && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter send; with Shift or Alt they go on to the field. During a
        // send the key is still swallowed, so it adds no line to the comment.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            send(ReportReason::other);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportSheet::fitComment()
{
    const int line = QFontMetrics(m_comment->font()).lineSpacing();
    // A plain text layout measures its height in lines.
    const int lines = int(std::ceil(m_comment->document()->documentLayout()->documentSize().height()));
    const int height = line * std::clamp(lines, m_commentMinLines, 6) + 12;
    // Setting the height can lay the text out again and bring the signal back; stopping at an
    // unchanged height ends that circle.
    if (m_comment->height() == height && m_comment->minimumHeight() == height)
        return;
    m_comment->setFixedHeight(height);
    if (m_commentArea && m_commentArea->isVisible())
        adjustSize();
}

// Cuts the comment to its limit after each change, so pasted text is covered as well as typed
// text.
void ReportSheet::limitComment()
{
    const QString text = m_comment->toPlainText();
    const QString cut = ChatRecordText::firstCharacters(text, ReportRequest::commentMax);
    if (cut.size() == text.size())
        return;
    // Setting the text would emit textChanged and enter this method again. Only the field's own
    // signals are held back; its document layout still reports the new size to fitComment.
    QSignalBlocker quiet(m_comment);
    m_comment->setPlainText(cut);
    QTextCursor cursor = m_comment->textCursor();
    // Replacing the text puts the cursor at the start, so it is moved back to the end.
    cursor.movePosition(QTextCursor::End);
    m_comment->setTextCursor(cursor);
}

// Brings every control in line with m_sending and m_expanded; call it after changing either.
void ReportSheet::refresh()
{
    const bool busy = m_sending.has_value();
    for (ReportReasonRow* row : m_rows) {
        row->setEnabled(!busy);
        // With nothing being sent the optional is empty and equals no reason, so every spinner is
        // hidden.
        row->setSending(m_sending == row->reason());
        if (row->reason() == ReportReason::other)
            row->setExpanded(m_expanded);
    }
    m_cancel->setEnabled(!busy);
    m_send->setEnabled(!busy);
    // The cast in the other branch is unchecked and rests on the constructor making one of just
    // two classes. A third kind of button needs its own case here.
    if (auto* prominent = qobject_cast<PrimaryButton*>(m_send))
        prominent->setLoading(m_sending == ReportReason::other);
    else
        static_cast<SendButton*>(m_send)->setBusy(m_sending == ReportReason::other);
    m_commentArea->setVisible(m_expanded);
    // Comes after the parts are shown or hidden, so the sheet takes its height from what is now
    // visible.
    adjustSize();
}

} // namespace qelt
