/*
 * Builds the share window and keeps it in step with MacShareModel. Clicks, typing and shortcuts
 * become calls on the model; its signals come back to the refresh functions, which set the widgets
 * from its current state. Caption and search text travel both ways and are written back only when
 * they differ, which keeps the signals from circling. The page stack holds the chat list first and
 * the sign-in panel second, the latter built when first needed. Dropped or pasted files and
 * pictures leave through the onDrop hook, and a small overlay covers the window while sending.
 */
#include "Extension/ShareWindowView.h"

#include "Extension/ShareComponents.h"
#include "Share/ShareRules.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// Asks the current theme on each call, but a colour written into a style sheet or a label stays as
// it was when the widget was built.
const KitColors& colors()
{
    return ViewTheme::current().colors();
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // HexArgb keeps the alpha, which a plain name() would drop: black at alpha 0x1f becomes
    // "#1f000000".
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colors().divider.name(QColor::HexArgb)));
    return line;
}

// Unicode space separators and tabs at both ends; line breaks stay.
QString trimmedSpaces(const QString& text)
{
    // A tab is a control character in Unicode, not a space separator, so it is named here; line
    // breaks are in neither group. " hi \n" thus becomes "hi \n": the trailing line break stops
    // the search from the end.
    auto space = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0, to = text.size();
    while (from < to && space(text[from]))
        ++from;
    // The bound is `from`, not 0, so a text of nothing but spaces ends with both equal and gives
    // an empty string.
    while (to > from && space(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// A system symbol of a font of `pointSize`, in its colour.
class IconLabel final : public QWidget {
public:
    IconLabel(QString symbol, double pointSize, QColor color, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_color(color)
    {
        // Rounded up, as a widget has whole pixels and rounding down could cut the symbol's edge.
        const int side = int(std::ceil(KitIcons::boxFor(pointSize)));
        setFixedSize(side, side);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, m_symbol, rect(), m_color);
    }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace

ShareCaptionEdit::ShareCaptionEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(ShareTexts::captionPlaceholder);
    // Tab moves on to the next control instead of putting a tab into the caption.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The space around the text comes from the style sheet's padding alone; a document margin
    // would add height that sizeHint() does not count.
    document()->setDocumentMargin(0);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 16px;"
                                 " padding: 8px 12px; }")
                      .arg(colors().surface.name(), colors().text.name(), colors().divider.name(QColor::HexArgb)));
    setAccessibleName(ShareTexts::captionPlaceholder);
    connect(document(), &QTextDocument::contentsChanged, this, &ShareCaptionEdit::refit);
    refit();
}

QSize ShareCaptionEdit::sizeHint() const
{
    const int line = fontMetrics().lineSpacing();
    // The field grows with its text from one line to four and scrolls after that. With a line
    // spacing of 18, an empty caption is 18 + 20 = 38 high and six lines give 4 * 18 + 20 = 92.
    const int lines = std::clamp(int(document()->lineCount()), 1, 4);
    // The 16 and the first 2 are the style sheet's 8px padding and 1px border at top and bottom,
    // so a change there has to be repeated here.
    return {200, lines * line + 16 + 2 + 2};
}

void ShareCaptionEdit::refit()
{
    setFixedHeight(sizeHint().height());
}

void ShareCaptionEdit::keyPressEvent(QKeyEvent* event)
{
    // Return on either part of the keyboard sends; with Shift held the key goes on to the base
    // class, which breaks the line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submit();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

ShareSendingOverlay::ShareSendingOverlay(QWidget* parent) : QWidget(parent)
{
    m_card = new QWidget(this);
    m_card->setMaximumWidth(300);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(kitLabel(ShareTexts::sending, KitTextStyle::headline, std::nullopt, colors().text, m_card));
    m_bar = new QProgressBar(m_card);
    // Steps of a thousandth: show() scales the fraction to this range.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(ShareTexts::sending);
    column->addWidget(m_bar);
    m_label = kitLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors().textSecondary, m_card);
    column->addWidget(m_label);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    m_cancel = new QPushButton(ShareTexts::cancel, m_card);
    row->addWidget(m_cancel);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &ShareSendingOverlay::cancel);
    // The overlay is in no layout, so it learns of a new window size by watching its parent. The
    // parent must therefore not be null.
    parent->installEventFilter(this);
    hide();
}

void ShareSendingOverlay::show(const ShareProgress& progress)
{
    // std::clamp lets a NaN through and rounding it gives no defined number, hence the separate
    // test. A fraction of 0.3456 sets the bar to 346, and 1.7 sets it to 1000.
    const double f = std::isnan(progress.fraction) ? 0.0 : std::clamp(progress.fraction, 0.0, 1.0);
    m_bar->setValue(int(std::lround(f * 1000)));
    m_label->setText(progress.label);
    setGeometry(parentWidget()->rect());
    // At least 20 pixels stay free on each side: a window 320 wide gives a card of 280, a wide one
    // stops at 300. The width has to be fixed before adjustSize(), and the height known before the
    // card is centred.
    m_card->setFixedWidth(std::min(300, width() - 40));
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    raise();
    // Qualified because this class's own show(progress) hides the inherited one.
    QWidget::show();
}

int ShareSendingOverlay::barValue() const
{
    return m_bar->value();
}

QString ShareSendingOverlay::label() const
{
    return m_label->text();
}

bool ShareSendingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden overlay needs nothing here, as show() sets its geometry anew. The card is centred
    // again but keeps the width show() gave it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }
    // The parent still has to handle its own events, so none is swallowed.
    return false;
}

void ShareSendingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 64));
    const QRectF card = m_card->geometry();
    // The card's shadow: the card in black at 0.33, blurred 12 all round, no offset.
    const qreal ratio = devicePixelRatioF();
    const double reach = 2 * 12;
    // Blurring is costly and the bar's progress repaints often, so the shadow image is kept until
    // the card's size or the screen's pixel ratio changes.
    if (m_shadowFor != m_card->size() || m_shadowRatio != ratio) {
        m_shadowFor = m_card->size();
        m_shadowRatio = ratio;
        // The image is larger than the card by `reach` on each side, leaving the blur room to fade
        // out. A card of 300 by 120 at ratio 2 takes (300 + 48) * 2 = 696 by (120 + 48) * 2 = 336
        // pixels.
        const QSizeF size = QSizeF(m_shadowFor) + QSizeF(2 * reach, 2 * reach);
        m_shadow = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_shadow.setDevicePixelRatio(ratio);
        m_shadow.fill(Qt::transparent);
        QPainter shade(&m_shadow);
        paintTextShadow(shade, QRectF(QPointF(reach, reach), QSizeF(m_shadowFor)), 12, QColor::fromRgbF(0, 0, 0, 0.33f),
                        {}, [](QPainter& inner, const QRectF& at, const QColor& color) {
                            QPainterPath shape;
                            shape.addRoundedRect(at, 12, 12);
                            inner.fillPath(shape, color);
                        });
    }
    // Moved back by `reach`, so the card's shape inside the image lies exactly under the real
    // card, which is painted over it last.
    p.drawImage(card.topLeft() - QPointF(reach, reach), m_shadow);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p.fillPath(path, colors().background);
}

// The model is kept by reference and must outlive the window. The onDrop hook is not a parameter:
// until the owner sets it, drops and pasted files do nothing.
ShareWindowView::ShareWindowView(MacShareModel& model, KitImageSource* images, std::function<bool()> dark,
                                 QWidget* parent)
    : QWidget(parent), m_model(model), m_dark(std::move(dark))
{
    setWindowTitle(windowTitleText);
    // The kit's text font for every control that sets none (the caption, the buttons): the
    // application's, and one family fewer to look up at a start.
    setFont(ViewTheme::current().styleFont(KitTextStyle::body));
    setMinimumSize(minWidth, minHeight);
    resize(minWidth, idealHeight);
    setAcceptDrops(true);
    fillWithBackground(*this);
    const KitColors& c = colors();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(14, 12, 14, 10);
    headerColumn->setSpacing(10);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    m_close = new IconButton(QStringLiteral("xmark"), ShareTexts::close, 13, std::nullopt, [this] { m_model.close(); }, header);
    m_close->setFixedSize(26, 26);
    m_close->setWeight(KitIcons::Weight::semibold);
    m_close->setSymbolColor(c.textSecondary);
    titleRow->addWidget(m_close);
    titleRow->addWidget(kitLabel(ShareTexts::title, KitTextStyle::headline, std::nullopt, c.text, header));
    titleRow->addStretch(1);
    headerColumn->addLayout(titleRow);
    m_search = new SearchField(ShareTexts::searchPlaceholder, {}, header);
    m_search->clearButton()->setToolTip(ShareTexts::closeSearch);
    m_search->clearButton()->setAccessibleName(ShareTexts::closeSearch);
    headerColumn->addWidget(m_search);
    connect(m_search, &SearchField::textChanged, this, [this](const QString& text) { m_model.setQuery(text); });
    column->addWidget(header);
    column->addWidget(divider(this));

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    auto* listPage = new QWidget(m_pages);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("shareChatList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Which chats are chosen is the model's matter and is marked on the rows; a selection of the
    // view's own would be a second, conflicting one.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    // A problem line wraps to the width: the rows are laid out again when it changes.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSpacing(0);
    m_list->setAccessibleName(ShareTexts::title);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_rows = new ShareListModel(m_list);
    m_list->setModel(m_rows);
    m_delegate = new ShareChatRowDelegate(images, m_dark, m_list);
    m_list->setItemDelegate(m_delegate);
    // A picture may arrive after its row was painted, so the visible list is painted again. The
    // overload without arguments has to be picked by hand, as update() has several.
    connect(m_delegate, &ShareChatRowDelegate::imageArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const ShareListRow& row = m_rows->rows()[size_t(index.row())];
        // Headings, problem lines and the copying line can be clicked as well; only a row that
        // carries a chat does something.
        if (row.kind == ShareListRow::Kind::chat && row.chat)
            m_model.toggle(row.chat->id);
    });
    listColumn->addWidget(m_list, 1);

    m_bar = new QWidget(listPage);
    m_bar->setAutoFillBackground(true);
    QPalette barPalette = m_bar->palette();
    // 105 means five per cent darker than the window: darker() divides the brightness by 1.05.
    barPalette.setColor(QPalette::Window, c.background.darker(105));
    m_bar->setPalette(barPalette);
    auto* barColumn = new QVBoxLayout(m_bar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    barColumn->addWidget(divider(m_bar));
    auto* captionRow = new QHBoxLayout();
    captionRow->setContentsMargins(14, 10, 14, 10);
    captionRow->setSpacing(10);
    m_thumbnail = new ShareThumbnail(m_dark, m_bar);
    captionRow->addWidget(m_thumbnail, 0, Qt::AlignVCenter);
    m_caption = new ShareCaptionEdit(m_bar);
    captionRow->addWidget(m_caption, 1, Qt::AlignVCenter);
    barColumn->addLayout(captionRow);
    connect(m_caption, &QPlainTextEdit::textChanged, this, [this] { m_model.setCaption(m_caption->toPlainText()); });
    connect(m_caption, &ShareCaptionEdit::submit, this, [this] { m_model.send(); });
    auto* sendRow = new QHBoxLayout();
    sendRow->setContentsMargins(14, 0, 14, 12);
    sendRow->setSpacing(8);
    // Two lines at most, the second ending with «…» when more chats are chosen.
    m_names = new LineLimitedLabel(QStringLiteral(" "), 2, m_bar);
    m_names->setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline));
    setTextColor(m_names, c.textSecondary);
    sendRow->addWidget(m_names, 1);
    sendRow->addSpacing(8);
    m_send = new QPushButton(sendText, m_bar);
    m_send->setMinimumHeight(32);
    // A symbol of the 12-point font, drawn at twice its size for sharp screens.
    const double planeBox = KitIcons::boxFor(12);
    const int planeSide = int(std::ceil(planeBox));
    // The pixmap has twice the side in real pixels, and the ratio of 2 makes the painter count in
    // logical ones. A box of 14.4 would give a side of 15 and a pixmap of 30 by 30.
    QPixmap plane(planeSide * 2, planeSide * 2);
    plane.setDevicePixelRatio(2);
    plane.fill(Qt::transparent);
    {
        // The painter has its own block so that it has finished before the pixmap is handed to the
        // icon.
        QPainter p(&plane);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, QStringLiteral("paperplane.fill"), QRectF(0, 0, planeBox, planeBox), Qt::white);
    }
    m_send->setIcon(QIcon(plane));
    m_send->setIconSize(QSize(planeSide, planeSide));
    QFont sendFont = m_send->font();
    sendFont.setWeight(QFont::DemiBold);
    m_send->setFont(sendFont);
    // `m_dark` may be empty, so it is tested before it is called. The answer is used once: the
    // button's colours stay as they are for the life of the window.
    const QColor accent = shareAccent(m_dark && m_dark());
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 6px 12px; } QPushButton:disabled { background: %2; color: %3; }")
                              .arg(accent.name(), withOpacity(c.text, 0.12).name(QColor::HexArgb),
                                   withOpacity(c.text, 0.4).name(QColor::HexArgb)));
    connect(m_send, &QPushButton::clicked, this, [this] { m_model.send(); });
    sendRow->addWidget(m_send);
    barColumn->addLayout(sendRow);
    listColumn->addWidget(m_bar);
    m_pages->addWidget(listPage);

    m_overlay = new ShareSendingOverlay(this);
    connect(m_overlay, &ShareSendingOverlay::cancel, this, [this] { m_model.cancelSending(); });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        // While sending, Escape stops the sending and leaves the window open; otherwise it closes
        // the share.
        if (m_model.progress())
            m_model.cancelSending();
        else
            m_model.close();
    });
    // The main Return key and the keypad's Enter are different keys and need a shortcut each. For
    // someone signed out they act like the panel's OK button, and while a share is being sent they
    // do nothing.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] {
            if (m_model.isSignedOut())
                m_model.close();
            else if (!m_model.progress())
                m_model.send();
        });
    }
    // Caught for the whole window so that files and pictures can be pasted wherever the keyboard
    // is; paste() passes plain text back to the focused field.
    auto* pasting = new QShortcut(QKeySequence::Paste, this);
    pasting->setContext(Qt::WindowShortcut);
    connect(pasting, &QShortcut::activated, this, &ShareWindowView::paste);

    connect(&m_model, &MacShareModel::accessChanged, this, &ShareWindowView::refreshAccess);
    for (auto signal : {&MacShareModel::chatsChanged, &MacShareModel::queryChanged})
        connect(&m_model, signal, this, &ShareWindowView::refreshChats);
    // A changed choice only updates the marks on the rows that exist; the list is not built again.
    connect(&m_model, &MacShareModel::selectedChanged, this, [this] { m_rows->setSelected(m_model.selected()); });
    for (auto signal : {&MacShareModel::problemsChanged, &MacShareModel::copyingChanged})
        connect(&m_model, signal, this, &ShareWindowView::refreshHead);
    for (auto signal : {&MacShareModel::selectedChanged, &MacShareModel::itemsChanged, &MacShareModel::copyingChanged,
                        &MacShareModel::captionChanged, &MacShareModel::progressChanged, &MacShareModel::chatsChanged})
        connect(&m_model, signal, this, &ShareWindowView::refreshBar);
    connect(&m_model, &MacShareModel::progressChanged, this, &ShareWindowView::refreshProgress);
    connect(&m_model, &MacShareModel::errorChanged, this, &ShareWindowView::refreshError);
    connect(&m_model, &MacShareModel::queryChanged, this, [this] {
        // Typing comes back here through setQuery(). The texts are then equal and the field is
        // left alone; setting it regardless would move the cursor.
        if (m_search->text() != m_model.query())
            m_search->setText(m_model.query());
    });
    // Connecting does not replay what the model announced before, so each part is brought up to
    // date once by hand.
    refreshAccess();
    refreshHead();
    refreshChats();
    refreshBar();
    refreshProgress();
    refreshError();
}

ShareWindowView::~ShareWindowView() = default;

void ShareWindowView::buildSignIn()
{
    m_signIn = new QWidget(m_pages);
    auto* signInColumn = new QVBoxLayout(m_signIn);
    signInColumn->setContentsMargins(24, 24, 24, 24);
    signInColumn->setSpacing(14);
    signInColumn->addStretch(1);
    auto* glyph = new IconLabel(QStringLiteral("person.crop.circle.badge.exclamationmark"), 44, colors().textSecondary, m_signIn);
    glyph->setObjectName(QStringLiteral("signInSymbol"));
    signInColumn->addWidget(glyph, 0, Qt::AlignHCenter);
    QLabel* title = kitLabel(signInTitle, KitTextStyle::title3, QFont::DemiBold, colors().text, m_signIn);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    signInColumn->addWidget(title);
    QLabel* text = kitLabel(signInText, KitTextStyle::subheadline, std::nullopt, colors().textSecondary, m_signIn);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    signInColumn->addWidget(text);
    signInColumn->addStretch(1);
    auto* okRow = new QHBoxLayout();
    okRow->addStretch(1);
    m_signInOk = new QPushButton(ShareTexts::ok, m_signIn);
    connect(m_signInOk, &QPushButton::clicked, this, [this] { m_model.close(); });
    okRow->addWidget(m_signInOk);
    signInColumn->addLayout(okRow);
    // Becomes page 1 because the constructor has already added the list as page 0; refreshAccess()
    // and showsList() rely on these numbers.
    m_pages->addWidget(m_signIn);
}

bool ShareWindowView::showsList() const
{
    return m_pages->currentIndex() == 0;
}

void ShareWindowView::refreshAccess()
{
    const bool out = m_model.isSignedOut();
    // Made only for someone signed out: its wrapped lines cost a start its fonts and layouts.
    if (out && !m_signIn)
        buildSignIn();
    m_search->setVisible(!out);
    // The panel has to be built by now, as a stacked widget ignores an index it has no page for.
    m_pages->setCurrentIndex(out ? 1 : 0);
    if (out)
        m_signInOk->setDefault(true);
}

void ShareWindowView::refreshHead()
{
    std::vector<ShareListRow> head;
    for (const QString& problem : m_model.problems())
        head.push_back({ShareListRow::Kind::problem, problem, std::nullopt, false});
    // The copying line has to come right after the problems: placeSpinner() works out its row from
    // their number.
    if (m_model.copying())
        head.push_back({ShareListRow::Kind::copying, ShareTexts::copying, std::nullopt, false});
    m_rows->setHead(std::move(head));
    placeSpinner();
}

void ShareWindowView::refreshChats()
{
    std::vector<ShareListRow> rows;
    const ShareSections& sections = m_model.sections();
    // The extra 2 are for the two headings.
    rows.reserve(sections.frequent.size() + sections.recent.size() + 2);
    auto add = [&](const QString& heading, const std::vector<ChatSummary>& chats) {
        // A section without chats gets no heading either.
        if (chats.empty())
            return;
        rows.push_back({ShareListRow::Kind::heading, heading, std::nullopt, false});
        for (const ChatSummary& chat : chats)
            rows.push_back({ShareListRow::Kind::chat, MacShareModel::title(chat), chat, m_model.selected().contains(chat.id)});
    };
    add(ShareTexts::frequent, sections.frequent);
    add(ShareTexts::recent, sections.recent);
    // With no chats at all the list shows one line of text. If the query is blank, and "  " counts
    // as blank, it says that chats are loading; with a real query it says that nothing was found.
    if (sections.frequent.empty() && sections.recent.empty())
        rows.push_back({ShareListRow::Kind::empty,
                        trimmedSpaces(m_model.query()).isEmpty() ? ShareTexts::loadingChats : ShareTexts::nothingFound,
                        std::nullopt, false});
    m_rows->setBody(std::move(rows));
    // New rows may shift the copying line, so the spinner is placed again even though `copying`
    // has not changed.
    placeSpinner();
}

void ShareWindowView::placeSpinner()
{
    if (!m_model.copying()) {
        // Hidden, not deleted, so the next copy can use it again.
        if (m_spinner)
            m_spinner->hide();
        return;
    }
    if (!m_spinner)
        m_spinner = new KitSpinner(13, m_list->viewport());
    // The copying line's spinner sits over the list where that row is drawn. The row's place
    // needs the list laid out: once, when the changes of this turn are in.
    if (std::exchange(m_spinnerDue, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a change after this run can queue another. Until then, calls to
        // placeSpinner() in the same turn end at the flag and share this one run.
        m_spinnerDue = false;
        // Copying may have ended between the request and this run.
        if (!m_model.copying() || !m_spinner)
            return;
        // The rows start with the problems, so their number is the copying line's index: with two
        // problems in rows 0 and 1 it is row 2.
        const int at = int(m_model.problems().size());
        const QRect r = ShareChatRowDelegate::content(m_list->visualRect(m_rows->index(at)), at,
                                                      int(m_rows->rows().size()));
        // Centred on the line: a middle at 60 and a spinner 14 high put its top at 53.
        m_spinner->move(16, r.center().y() - m_spinner->height() / 2);
        m_spinner->show();
    });
}

void ShareWindowView::refreshBar()
{
    const QStringList names = m_model.selectedTitles();
    m_names->setText(names.isEmpty() ? QStringLiteral(" ") : ShareTexts::names(names));
    m_send->setEnabled(m_model.canSend());
    m_thumbnail->show(m_model.items(), m_model.copying());
    // While a share is being sent the close button is off; the way out is to cancel the sending,
    // with the overlay's button or Escape.
    m_close->setEnabled(!m_model.progress());
    // setPlainText() puts the cursor at the start and clears the undo history, so it runs only
    // when the model's caption is really different, not as an echo of typing.
    if (m_caption->toPlainText() != m_model.caption())
        m_caption->setPlainText(m_model.caption());
}

void ShareWindowView::refreshProgress()
{
    if (const std::optional<ShareProgress>& progress = m_model.progress())
        m_overlay->show(*progress);
    else
        m_overlay->hide();
}

void ShareWindowView::refreshError()
{
    if (!m_model.error()) {
        if (m_alert) {
            // The member is cleared and the box disconnected before it closes. Otherwise its
            // `finished` signal would run the handler below and dismiss an error that the model
            // has already dropped.
            QMessageBox* alert = std::exchange(m_alert, nullptr);
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    if (m_alert) {
        // A new error while the box is open replaces its text, so two boxes are not stacked.
        m_alert->setInformativeText(*m_model.error());
        return;
    }
    m_alert = new QMessageBox(QMessageBox::Warning, ShareTexts::notSent, ShareTexts::notSent, QMessageBox::NoButton, this);
    m_alert->setInformativeText(*m_model.error());
    // The failure may be the server's own words: shown as written. The box's own format
    // reaches only its main text.
    if (auto* label = m_alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    m_alert->addButton(ShareTexts::ok, QMessageBox::AcceptRole);
    m_alert->setWindowModality(Qt::WindowModal);
    connect(m_alert, &QMessageBox::finished, this, [this] {
        // The pointer is taken out before dismissError(), whose change signal may lead back into
        // refreshError(); that call then finds no box to close. deleteLater() is needed because
        // the box is still in the middle of emitting this signal.
        if (QMessageBox* alert = std::exchange(m_alert, nullptr))
            alert->deleteLater();
        m_model.dismissError();
    });
    // Returns at once, unlike exec(); the answer arrives through `finished`.
    m_alert->open();
}

void ShareWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap problem lines differently and move the copying line up or down.
    placeSpinner();
}

void ShareWindowView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Refused while signed out or sending, so the pointer shows during the drag that nothing will
    // be taken.
    if (!m_model.isSignedOut() && !m_model.progress() && (data->hasUrls() || data->hasImage() || data->hasText()))
        event->acceptProposedAction();
}

void ShareWindowView::dropEvent(QDropEvent* event)
{
    // The conditions are tested again because the model may have changed since the drag entered
    // the window.
    if (onDrop && !m_model.isSignedOut() && !m_model.progress()) {
        // The data belongs to the event, so the hook has to read what it needs before it returns.
        onDrop(*event->mimeData());
        event->acceptProposedAction();
    }
}

void ShareWindowView::paste()
{
    // Into the caption when it has the keyboard; files and pictures become items.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Text goes on only if the caption or the search field has the keyboard, and is otherwise
    // ignored. Content that has a picture or addresses besides its text takes the other path and
    // becomes items, even with the caption focused.
    if (!data->hasUrls() && !data->hasImage()) {
        if (m_caption->hasFocus())
            m_caption->paste();
        else if (m_search->lineEdit()->hasFocus())
            m_search->lineEdit()->paste();
        return;
    }
    if (onDrop && !m_model.isSignedOut() && !m_model.progress())
        onDrop(*data);
}

void ShareWindowView::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
}

void ShareWindowView::closeEvent(QCloseEvent* event)
{
    // The window manager's close is the close button's.
    if (!m_model.closing())
        m_model.close();
    QWidget::closeEvent(event);
}

} // namespace qelt
