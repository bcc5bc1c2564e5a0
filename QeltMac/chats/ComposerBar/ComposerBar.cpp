#include "ComposerBar/ComposerBar.h"

#include "ViewKit/ElidedLabel.h"

#include "ChatCompanions/ChatTexts.h"
#include "ChatFeed/MacQuoteAttachment122.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ComposerBar/ComposerState.h"
#include "ComposerBar/MacMentions089.h"
#include "ViewKit/FocusChain.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// "Regular material": the surface, a little see-through, without the blur.
QColor material(const KitColors& colors) { return withOpacity(colors.surface, 0.85); }

// The strip's preview keeps to one line: the breaks of a text read as spaces.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return text;
}

// The input field's rounded frame around the text view.
class FieldFrame final : public QWidget {
public:
    using QWidget::QWidget;
    // Laid over the trailing edge, centred on the field's height, `padding` from its edge:
    // outside the layout, so that it takes nothing from the field's height.
    void setTrailing(QWidget* widget, int padding)
    {
        m_trailing = widget;
        m_trailingPadding = padding;
        placeTrailing();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeTrailing();
    }
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const double radius = std::min(20.0, box.height() / 2);
        shape.addRoundedRect(box, radius, radius);
        p.fillPath(shape, colors.card);
        p.setPen(QPen(colors.inputBorder, 0.5));
        p.drawPath(shape);
    }

private:
    void placeTrailing()
    {
        if (m_trailing)
            m_trailing->move(width() - m_trailingPadding - m_trailing->width(), (height() - m_trailing->height()) / 2);
    }

    QWidget* m_trailing = nullptr;
    int m_trailingPadding = 0;
};

// The strip's symbol and its 3 x 34 accent bar.
class StripMark final : public QWidget {
public:
    explicit StripMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("stripMark"));
        fit();
        connect(&ViewTheme::current(), &ViewTheme::changed, this, &StripMark::fit);
    }
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor primary = ViewTheme::current().colors().primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = symbolSide();
        KitIcons::paint(p, m_symbol, QRectF(0, (height() - side) / 2, side, side), primary);
        p.fillRect(QRectF(width() - 3, 0, 3, 34), primary);
    }

private:
    // The symbol carries no font of its own: body text's size, at the text scale, 10
    // before the bar.
    static double symbolSide()
    {
        return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
    }
    void fit()
    {
        setFixedSize(int(std::lround(symbolSide())) + 13, 34);
        update();
    }

    QString m_symbol;
};

} // namespace

ComposerRoundButton::ComposerRoundButton(Look look, QSize size, double symbolSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_size(size)
    , m_symbolSize(symbolSize)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it, a click leaves the focus in the text.
    setFocusPolicy(Qt::TabFocus);
    // The symbol follows the text scale inside the fixed frame.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void ComposerRoundButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void ComposerRoundButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = colors.primary;
    switch (m_look) {
    case Look::plain: break;
    case Look::round:
        p.setBrush(material(colors));
        p.setPen(QPen(withOpacity(colors.primary, 0.3), 1));
        p.drawEllipse(circle);
        break;
    case Look::filled:
        p.setBrush(colors.primary);
        p.setPen(Qt::NoPen);
        p.drawEllipse(circle);
        ink = colors.onPrimary;
        break;
    }
    const double side = KitIcons::boxFor(m_symbolSize * ViewTheme::current().textScale());
    // The round and the send button carry semibold symbols; the bare attach one, regular.
    KitIcons::paint(p, m_symbol, QRectF((width() - side) / 2, (height() - side) / 2, side, side), ink,
                    m_look == Look::plain ? KitIcons::Weight::regular : KitIcons::Weight::semibold);
    // Reached by Tab: a ring says where the keys go, as on the kit's icon buttons.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setOpacity(1);
        // On the filled circle the accent would not show: its ink rings it from inside.
        const bool filled = m_look == Look::filled;
        p.setPen(QPen(filled ? colors.onPrimary : colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_look == Look::plain)
            p.drawRoundedRect(ring, 7, 7);
        else
            p.drawEllipse(filled ? ring.adjusted(2, 2, -2, -2) : ring);
    }
}

ComposerBar::ComposerBar(ChatPaneRoom* room, ComposerState* state, QWidget* parent)
    : QWidget(parent)
    , m_room(room)
    , m_state(state)
    , m_mentions(new MacMentions089(this))
{
    setObjectName(QStringLiteral("composerBar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("composerColumn"));
    outer->addWidget(m_column);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildStrip();
    column->addWidget(m_strip);

    // The mentions' row comes between the strip and the input row once a query has
    // candidates: most composers never show it.

    buildInputRow();

    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ComposerBar::restyle);
    if (room) {
        connect(room, &ChatPaneRoom::replyToChanged, this, &ComposerBar::updateStrip);
        connect(room, &ChatPaneRoom::editingChanged, this, [this] {
            updateStrip();
            updateButtons();
        });
    }
    if (state) {
        m_text->bind(state);
        connect(state, &ComposerState::textChanged, this, &ComposerBar::textChanged);
        connect(state, &ComposerState::selectionChanged, this, &ComposerBar::updateMentions);
    }
    connect(m_mentions, &MacMentions089::changed, this, &ComposerBar::updateMentions);
    m_mentions->bind(room);
    updateStrip();
    updateButtons();
}

ComposerBar::~ComposerBar()
{
    m_mentions->reset();
    if (m_links.removed)
        m_links.removed();
}

void ComposerBar::buildStrip()
{
    m_strip = new QWidget(m_column);
    m_strip->setObjectName(QStringLiteral("composerStrip"));
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(14, 8, 14, 0);
    row->setSpacing(10);
    auto* mark = new StripMark(m_strip);
    m_stripBar = mark;
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_stripTitle = new QLabel(m_strip);
    m_stripTitle->setTextFormat(Qt::PlainText);
    // One line: a long text ends in an ellipsis, not in a wider bar.
    m_stripPreview = new ElidedLabel(QString(), m_strip);
    m_stripTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_stripTitle);
    texts->addWidget(m_stripPreview);
    row->addLayout(texts, 1);
    m_stripAttachment = new MacQuoteAttachment122(m_strip);
    row->addWidget(m_stripAttachment);
    m_stripCancel = new IconButton(QStringLiteral("xmark"), cancelTip, 12, std::nullopt, [this] {
        if (m_room && m_room->replyTo())
            cancelReply();
        else
            cancelEdit();
    }, m_strip);
    row->addWidget(m_stripCancel);
    m_strip->hide();
}

void ComposerBar::buildInputRow()
{
    auto* inputRow = new QWidget(m_column);
    inputRow->setObjectName(QStringLiteral("composerInputRow"));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);

    m_attach = new ComposerRoundButton(ComposerRoundButton::Look::plain, QSize(32, 34), 20, inputRow);
    m_attach->setSymbol(QStringLiteral("plus"));
    // Shows no tooltip, but a screen reader needs a word for the bare "+".
    m_attach->setAccessibleName(QStringLiteral("Прикрепить"));
    connect(m_attach, &QAbstractButton::clicked, this, [this] {
        if (m_links.openAttachments)
            m_links.openAttachments();
    });
    row->addWidget(m_attach, 0, Qt::AlignBottom);

    m_field = new FieldFrame(inputRow);
    m_field->setObjectName(QStringLiteral("composerField"));
    auto* fieldLayout = new QHBoxLayout(m_field);
    // The text stops 32 short of the trailing padding: room for the emoji button laid over it.
    fieldLayout->setContentsMargins(10, 8, 10 + 32, 8);
    fieldLayout->setSpacing(0);
    m_text = new ComposerTextView(m_field);
    m_text->setPlaceholder(placeholderText);
    m_text->setAccessibleName(placeholderText);
    m_text->setOnSubmit([this] { send(); });
    m_text->setOnChange([this](const QString& text) {
        // Every change says whether there is text; the room throttles the notices.
        if (m_room)
            m_room->textDidChange(!text.isEmpty());
    });
    m_text->setMediaIntake({[this](const QMimeData& data) { return mediaPaste(data); },
                            [this](const QMimeData& data) { return mediaDrop(data); }});
    fieldLayout->addWidget(m_text);
    m_emoji = new IconButton(QStringLiteral("face.smiling"), emojiTip, 17, std::nullopt, [this] {
        if (m_links.openEmoji)
            m_links.openEmoji();
    }, m_field);
    // Made after the text view: Tab goes from the text to it, then on to the camera.
    static_cast<FieldFrame*>(m_field)->setTrailing(m_emoji, 6);
    row->addWidget(m_field, 1, Qt::AlignBottom);

    m_camera = new ComposerRoundButton(ComposerRoundButton::Look::round, QSize(34, 34), 15, inputRow);
    m_camera->setSymbol(QStringLiteral("camera.fill"));
    m_camera->setToolTip(cameraTip);
    m_camera->setAccessibleName(cameraTip);
    connect(m_camera, &QAbstractButton::clicked, this, [this] {
        if (m_links.openCamera)
            m_links.openCamera();
    });
    m_voice = new ComposerRoundButton(ComposerRoundButton::Look::round, QSize(34, 34), 15, inputRow);
    m_voice->setSymbol(QStringLiteral("mic.fill"));
    m_voice->setToolTip(voiceTip);
    m_voice->setAccessibleName(voiceTip);
    connect(m_voice, &QAbstractButton::clicked, this, [this] {
        if (m_links.startRecording)
            m_links.startRecording();
    });
    m_send = new ComposerRoundButton(ComposerRoundButton::Look::filled, QSize(34, 34), 15, inputRow);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    // They stand 2 above the row's bottom: a button's own contents margins would not move it.
    auto* round = new QHBoxLayout;
    round->setContentsMargins(0, 0, 0, 2);
    round->setSpacing(8);
    for (QWidget* button : {static_cast<QWidget*>(m_camera), static_cast<QWidget*>(m_voice),
                            static_cast<QWidget*>(m_send)})
        round->addWidget(button, 0, Qt::AlignBottom);
    row->addLayout(round);
    row->setAlignment(round, Qt::AlignBottom);
    m_column->layout()->addWidget(inputRow);
}

void ComposerBar::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    m_stripTitle->setFont(theme.styleFont(KitTextStyle::footnote, QFont::DemiBold));
    m_stripPreview->setFont(theme.styleFont(KitTextStyle::footnote, QFont::Normal));
    QPalette title = m_stripTitle->palette();
    title.setColor(QPalette::WindowText, colors.text);
    m_stripTitle->setPalette(title);
    QPalette preview = m_stripPreview->palette();
    preview.setColor(QPalette::WindowText, colors.textSecondary);
    m_stripPreview->setPalette(preview);
    update();
}

void ComposerBar::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.fillRect(rect(), withOpacity(colors.surface, 0.7));
    p.fillRect(QRect(0, 0, width(), 1), colors.divider);
}

namespace {

// The progress of an import: a spinner and its text on a rounded plate of radius 14.
class ImportingIndicator final : public QWidget {
public:
    ImportingIndicator(const QString& text, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("composerImporting"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(10);
        row->addWidget(new KitSpinner(16, this));
        m_label = new QLabel(text, this);
        // No font of its own: body text, at the text scale in force.
        followTextStyle(m_label, KitTextStyle::body);
        row->addWidget(m_label);
        setAccessibleName(text);
        restyle();
        connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { restyle(); });
    }
    void setText(const QString& text)
    {
        m_label->setText(text);
        setAccessibleName(text);
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(shape, material(colors));
        p.setPen(QPen(colors.divider, 1));
        p.drawPath(shape);
    }

private:
    void restyle()
    {
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, ViewTheme::current().colors().text);
        m_label->setPalette(palette);
        update();
    }

    QLabel* m_label = nullptr;
};

} // namespace

void ComposerBar::setImporting(const std::optional<QString>& text)
{
    if (!text) {
        delete m_importing;
        m_importing = nullptr;
        return;
    }
    if (auto* shown = static_cast<ImportingIndicator*>(m_importing.data()))
        shown->setText(*text);
    else
        m_importing = new ImportingIndicator(*text, this);
    m_importing->adjustSize();
    placeImporting();
    m_importing->show();
    m_importing->raise();
}

void ComposerBar::placeImporting()
{
    if (!m_importing)
        return;
    const QSize size = m_importing->sizeHint().boundedTo(this->size());
    m_importing->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void ComposerBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeImporting();
}

void ComposerBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown, or back after a recording: the text view takes the focus.
    if (m_state && !event->spontaneous())
        m_state->requestFocus();
}

void ComposerBar::setMentionSources(MacMentions089::SourceMaker maker)
{
    m_mentions->setSourceMaker(std::move(maker));
    m_mentions->bind(m_room);
}

void ComposerBar::setMediaLinks(ComposerMediaLinks links)
{
    m_links = std::move(links);
    updateButtons();
}

void ComposerBar::setRecordingBar(QWidget* recordingBar)
{
    if (m_recordingBar == recordingBar)
        return;
    delete m_recordingBar;
    m_recordingBar = recordingBar;
    if (recordingBar) {
        recordingBar->setParent(this);
        layout()->addWidget(recordingBar);
        FocusChain::placeByLayout(recordingBar);
    }
    setRecording(m_recording);
}

void ComposerBar::setRecording(bool recording)
{
    m_recording = recording;
    const bool shown = recording && m_recordingBar;
    if (m_recordingBar)
        m_recordingBar->setVisible(shown);
    const bool back = !shown && m_column->isHidden();
    m_column->setVisible(!shown);
    // Back after a recording, the text view takes the focus again.
    if (back && m_state)
        m_state->requestFocus();
}

void ComposerBar::setCallActive(bool active)
{
    m_callActive = active;
    updateButtons();
}

void ComposerBar::setShownName(std::function<QString(const ChatMember&)> shownName)
{
    m_shownName = std::move(shownName);
    m_chipIds.clear();
    updateMentions();
}

bool ComposerBar::editing() const { return m_room && m_room->editing().has_value(); }

bool ComposerBar::showsVoiceButton() const
{
    return !editing() && (!m_state || m_state->text().trimmed().isEmpty());
}

void ComposerBar::updateButtons()
{
    const bool edit = editing();
    const bool voice = showsVoiceButton();
    m_attach->setVisible(bool(m_links.openAttachments));
    m_attach->setEnabled(!edit);
    m_emoji->setVisible(bool(m_links.openEmoji));
    m_camera->setVisible(bool(m_links.openCamera));
    m_camera->setEnabled(!edit && !m_callActive);
    const bool recorder = bool(m_links.startRecording);
    m_voice->setVisible(voice && recorder);
    m_send->setVisible(!voice || !recorder);
    // Without a recorder the send button stands in its place, with nothing to send.
    m_send->setEnabled(!voice);
    m_send->setSymbol(edit ? QStringLiteral("checkmark") : QStringLiteral("paperplane.fill"));
    const QString tip = edit ? saveTip : sendTip;
    m_send->setToolTip(tip);
    m_send->setAccessibleName(tip);
}

void ComposerBar::updateStrip()
{
    const std::optional<ChatMessage> reply = m_room ? m_room->replyTo() : std::nullopt;
    const std::optional<ChatMessage> edited = m_room ? m_room->editing() : std::nullopt;
    auto* mark = static_cast<StripMark*>(m_stripBar);
    // A reply wins when both are set.
    if (reply) {
        mark->setSymbol(QStringLiteral("arrowshape.turn.up.left"));
        m_stripTitle->setText(ChatTexts::replyTitle(*reply));
        m_stripPreview->setFullText(oneLine(ChatTexts::replyPreview(*reply)));
    } else if (edited) {
        mark->setSymbol(QStringLiteral("pencil"));
        m_stripTitle->setText(editTitle);
        m_stripPreview->setFullText(oneLine(edited->text.value_or(QString())));
    }
    // Only a reply shows what it answers; an edit keeps its attachments as they are.
    m_stripAttachment->setMessage(reply);
    m_strip->setVisible(reply || edited);
}

void ComposerBar::textChanged(const QString&)
{
    m_textReplaced = true;
    updateButtons();
    updateMentions();
}

bool ComposerBar::send()
{
    if (!m_room || !m_state)
        return false;
    // As typed: trimming, and refusing a blank text, are the room's.
    const QString text = m_state->text();
    const bool wasEditing = editing();
    m_textReplaced = false;
    if (!m_room->sendText(text))
        return false;
    if (!m_textReplaced)
        m_state->setText(QString());
    Q_EMIT sent(wasEditing);
    return true;
}

void ComposerBar::cancelEdit()
{
    // The edit's text goes; a text the edit's end put back (a draft) stays.
    m_textReplaced = false;
    if (m_room)
        m_room->cancelEdit();
    if (m_state && !m_textReplaced)
        m_state->setText(QString());
}

void ComposerBar::cancelReply()
{
    if (m_room)
        m_room->cancelReply();
}

bool ComposerBar::mediaPaste(const QMimeData& data)
{
    // While a message is edited a paste is text only.
    return !editing() && m_links.intake.paste && m_links.intake.paste(data);
}

bool ComposerBar::mediaDrop(const QMimeData& data)
{
    return !editing() && m_links.intake.drop && m_links.intake.drop(data);
}

} // namespace qelt
