/*
 * Shows another person's card and turns its buttons into calls on a `UserCardPort` and on the
 * callbacks in `UserCardLinks`. The body of the card is disposable: `rebuild` tears it down and
 * lays it out again from the port's state, the block callbacks and `m_busy`, so a handler changes
 * that state and rebuilds instead of editing widgets. Showing the view starts a load;
 * `stateChanged` redraws the card, and `loadEnded` passes the server's block flag on. Chat and
 * call requests can outlive the view, so their handlers hold a `QPointer` to it and copies of the
 * callbacks they need.
 */
#include "Profile/PersonCardView.h"

#include "Account/ProfileTexts.h"
#include "Account/UserCardTexts.h"
#include "Api/AppConfig.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// Both pointers refer to string literals, so a RowLook can be copied and kept freely. The symbol
// is plain ASCII and is read as Latin-1, while the title is Cyrillic and has to be read as UTF-8.
struct RowLook {
    const char* symbol;
    const char* title;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a new kind of row is added.
RowLook rowLook(PublicProfileRow::Kind kind)
{
    switch (kind) {
    case PublicProfileRow::Kind::secondName:
        return {"person", "Второе имя"};
    case PublicProfileRow::Kind::phone:
        return {"phone", "Телефон"};
    case PublicProfileRow::Kind::birthDate:
        return {"gift", "Дата рождения"};
    case PublicProfileRow::Kind::gender:
        return {"person.crop.square", "Пол"};
    case PublicProfileRow::Kind::maritalStatus:
        return {"heart", "Семейный статус"};
    case PublicProfileRow::Kind::bio:
        return {"info.circle", "О себе"};
    }
    // Reached for a kind without a case: the row still shows its value, under an empty title.
    return {"info.circle", ""};
}

// The route carries no avatar; `write` adds one afterwards for the person sheet, while the card
// still exists.
ChatRoute directRoute(const DirectChatTarget& target)
{
    return ChatRoute::make(target.chatId, target.title, target.peerId, QStringLiteral("direct"));
}

} // namespace

CardActionButton::CardActionButton(const QString& title, const QString& symbol, Face face, QWidget* parent)
    : QPushButton(title, parent), m_symbol(symbol), m_face(face)
{
    setCursor(Qt::PointingHandCursor);
    // Hover tracking makes Qt repaint when the pointer enters or leaves, which `paintEvent` needs
    // because it reads `underMouse()`.
    setAttribute(Qt::WA_Hover);
    // In a dialog an auto-default button would take Return for itself; Return is handled in
    // `keyPressEvent` instead.
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // `update` is overloaded, so the version without arguments has to be picked out. Colours are
    // read at paint time, so a repaint is enough to show the new ones.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void CardActionButton::setColor(QColor KitColors::*role)
{
    m_color = role;
    update();
}

void CardActionButton::setMinimumCapsuleHeight(int height)
{
    m_minCapsuleHeight = height;
    // The size policy is fixed, so the layout follows `sizeHint` and must be told that the hint
    // changed.
    updateGeometry();
}

void CardActionButton::setMarkGap(int gap)
{
    m_markGap = gap;
    // The gap counts in the width and also places the title, so both the layout and the picture
    // are refreshed.
    updateGeometry();
    update();
}

void CardActionButton::setLoading(bool loading)
{
    // Without this return a second `true` would start another timer and overwrite the id of the
    // first, which could then no longer be stopped.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spinTimer = startTimer(80);
    else if (m_spinTimer) {
        // `startTimer` gives a non-zero id on success, so 0 can stand for "no timer" here and in
        // `timerEvent`.
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

void CardActionButton::timerEvent(QTimerEvent* event)
{
    // The base button runs timers of its own, for auto-repeat among others, so ids that are not
    // the spinner's go on to it.
    if (event->timerId() != m_spinTimer)
        return QPushButton::timerEvent(event);
    // The step runs from 0 to 11 and wraps: at 80 ms a tick, the cycle takes 960 ms.
    m_spinStep = (m_spinStep + 1) % 12;
    update();
}

void CardActionButton::keyPressEvent(QKeyEvent* event)
{
    // The base class gets just the keys that `clickOnReturn` turns down, so one key press is not
    // handled twice.
    if (!clickOnReturn(*this, event))
        QPushButton::keyPressEvent(event);
}

QFont CardActionButton::titleFont() const
{
    return ViewTheme::current().styleFont(titleStyle(), QFont::DemiBold);
}

double CardActionButton::markSide() const
{
    // `sizeHint` and `paintEvent` both measure with this, so the space reserved and the space
    // drawn in agree.
    return KitIcons::boxFor(KitFonts::baseSize(titleStyle()) * ViewTheme::current().textScale());
}

QSize CardActionButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // For a capsule with a mark of 18, a gap of 8 and a title 70 wide, content is 96; adding 18 on
    // each side gives 132, which is raised to the least width of 140. A title 100 wide gives 126 +
    // 36 = 162, which stands. A bare button gets just 2 more than its content.
    const int content = qRound(markSide()) + markGap() + metrics.horizontalAdvance(text());
    if (m_face == Face::bare)
        return {content + 2, metrics.height() + 4};
    return {std::max(140, content + 2 * 18), std::max(m_minCapsuleHeight, metrics.height() + 12)};
}

void CardActionButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // This is the bare face's ink; both capsule faces replace it below, so `setColor` shows on
    // bare buttons alone.
    QColor ink = colors.*m_color;
    if (m_face != Face::bare) {
        // The inset is half of the 1.5 outline. The stroke is centred on the path, so without the
        // inset its outer half would be clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // Half the height makes the ends full half-circles: a button 36 high has a box of 34.5 and
        // a radius of 17.25.
        const double radius = box.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(box, radius, radius);
        if (m_face == Face::filled) {
            p.fillPath(capsule, colors.primary);
            ink = colors.onPrimary;
        } else {
            p.strokePath(capsule, QPen(colors.primary, 1.5));
            ink = colors.text;
        }
        // Plain buttons: a press adds nothing to the pointer's shade.
        if (isEnabled() && underMouse())
            p.fillPath(capsule, withOpacity(colors.text, 0.06));
    }
    // The ring is left out while the button is held down. On the filled face it takes the ink
    // colour, since the primary colour would vanish against the primary fill.
    if (hasFocus() && !isDown()) {
        QPainterPath ring;
        const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
        const double radius = m_face == Face::bare ? 4 : inner.height() / 2;
        ring.addRoundedRect(inner, radius, radius);
        p.strokePath(ring, QPen(m_face == Face::filled ? ink : colors.primary, 1.5));
    }
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const double side = markSide();
    const double contentWidth = side + markGap() + metrics.horizontalAdvance(text());
    // Mark, gap and title are centred as one block: content 96 wide in a button of 140 starts at
    // 22.
    const double left = (width() - contentWidth) / 2;
    const QRectF mark(left, (height() - side) / 2, side, side);
    // The spinner is drawn around the centre of the same box as the symbol, so the title does not
    // shift when loading starts or ends.
    if (m_loading)
        paintSpinner(p, mark.center(), side * 0.22, side * 0.45, 1.6, m_spinStep, ink);
    else
        KitIcons::paint(p, m_symbol, mark, ink);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(mark.right() + markGap(), 0, width() - mark.right() - markGap(), height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Depends on its arguments alone, and chat and block states stay independent. For (false, true,
// false, true) the chat buttons are enabled, while the toggle reads as unblock in the primary
// colour, is disabled and has an empty symbol.
PersonCardView::Actions PersonCardView::actions(bool isMe, bool blocked, bool chatBusy, bool blockBusy)
{
    Actions a;
    // The default value has `shown` false, so the other arguments do not matter for one's own
    // card.
    if (isMe)
        return a;
    a.shown = true;
    a.chatEnabled = !chatBusy;
    a.toggleText = blocked ? unblockText : blockText;
    a.toggleSymbol = blockBusy ? QString() : blocked ? QStringLiteral("hand.raised.slash") : QStringLiteral("hand.raised");
    a.toggleEnabled = !blockBusy;
    a.toggleInPrimary = blocked;
    return a;
}

PersonCardView::PersonCardView(std::unique_ptr<UserCardPort> store, UserCardLinks links, std::function<void()> close,
                             QWidget* parent, Sheet sheet)
    : QWidget(parent), m_store(std::move(store)), m_links(std::move(links)), m_close(std::move(close)), m_sheet(sheet)
{
    const bool user = m_sheet == Sheet::user;
    setObjectName(QStringLiteral("personCardView"));
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A close callback is what makes this a sheet: only then does the view get a fixed size and a
    // header with a close button. An embedded card takes its size from the pane.
    if (m_close) {
        setFixedSize(user ? kUserSheetWidth : kSheetWidth, user ? kUserSheetHeight : kSheetHeight);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(14, 14, 14, 0);
        header->addStretch(1);
        m_done = new TextButton(user ? userDoneText : doneText, TextButtonLook::secondary, this);
        connect(m_done, &QPushButton::clicked, this, [this] {
            if (m_close)
                m_close();
        });
        header->addWidget(m_done);
        column->addLayout(header);
    }
    // Tab goes from "Готово" straight to the card's actions.
    QScrollArea* scroll = plainScrollArea(this);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    if (user)
        m_column->setContentsMargins(24, 0, 24, 24);
    else
        m_column->setContentsMargins(24, 28, 24, 28);
    m_column->setSpacing(0);
    // The profile keeps to a readable width, centred in a wide pane.
    m_content->setMaximumWidth(520 + 2 * 24);
    // The scroll area takes ownership of the content, which already has its layout by now.
    scroll->setWidget(m_content);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(scroll, 1);
    // The toast is a child of the view and not of `m_content`, so a message stays up when
    // `rebuild` replaces the body.
    m_toast = new Toast(this);
    connect(m_store.get(), &UserCardPort::stateChanged, this, &PersonCardView::rebuild);
    // The details card keeps the card's colours when the theme switches while it is open.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &PersonCardView::restyleDetails);
    connect(m_store.get(), &UserCardPort::loadEnded, this, &PersonCardView::loadEnded);
    // Comes last because it fills `m_column`. It draws whatever the port holds already, or the
    // spinner, before the first load is asked for.
    rebuild();
}

PersonCardView::~PersonCardView() = default;

void PersonCardView::keyPressEvent(QKeyEvent* event)
{
    // Escape is the sheet's cancel action, wherever the focus is.
    if (event->key() == Qt::Key_Escape && m_close) {
        event->accept();
        // The callback may end this card, so nothing of it is touched afterwards.
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PersonCardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time it comes on screen, the shown profile staying while it loads.
    if (!std::exchange(m_loadStarted, true)) {
        // Taken before the request, which may change the state; `loadEnded` compares against it.
        m_beforeLoad = m_store->state();
        m_store->requestLoad();
    }
}

void PersonCardView::loadEnded()
{
    // Takes the snapshot and leaves the member idle, so an old profile cannot be compared with a
    // later load.
    const FetchState<PublicProfile> before = std::exchange(m_beforeLoad, FetchState<PublicProfile>::idle());
    m_loadStarted = false;
    // The local block list follows what the server says of the person, but only of a
    // profile this load brought: a failed reload keeps an older one on show, whose
    // flag would undo a block or unblock made since.
    const std::optional<PublicProfile> profile = m_store->state().value();
    // On a first load there was no earlier value, so its flag goes through. On a reload, a state
    // equal to the snapshot counts as nothing new.
    if (before.value() && m_store->state() == before)
        return;
    // An absent flag differs from false: when the server said nothing about blocking, the local
    // list is left as it is.
    if (profile && profile->blockedByMe && m_links.noteBlocked)
        m_links.noteBlocked(profile->id, *profile->blockedByMe, profile->name());
}

void PersonCardView::refresh()
{
    // The card listens to the port and the theme, not to the block list, so whoever changes that
    // list has to call this for the toggle to follow.
    rebuild();
}

// Replaces every widget in the body, so a pointer from `writeButton`, `nameLabel` and the like is
// good only until the next rebuild. The action handlers, the port's signal and `refresh` all end
// up here.
void PersonCardView::rebuild()
{
    const KitColors& colors = ViewTheme::current().colors();
    // Later, not now: this may run inside a click of one of these buttons.
    const auto retire = [](QLayoutItem* item, auto& self) -> void {
        // Deleting a layout item does not delete its widget. The widget is hidden at once because
        // `deleteLater` waits for the event loop, and until then the old rows would show along
        // with the new ones.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* layout = item->layout()) {
            // Nested layouts are emptied first. The lambda is handed itself as `self` because it
            // cannot name itself inside its own body.
            while (QLayoutItem* child = layout->takeAt(0))
                self(child, self);
        }
        // For a nested layout the item is the layout itself, so this deletes it; for a widget it
        // is just the wrapper.
        delete item;
    };
    while (QLayoutItem* item = m_column->takeAt(0))
        retire(item, retire);
    // The old widgets are on their way out. When the function returns early below, these stay
    // null, and `restyleDetails` relies on that for `m_details`.
    m_message = m_name = m_login = nullptr;
    m_details = nullptr;
    m_write = m_call = m_report = m_block = nullptr;

    const FetchState<PublicProfile>& state = m_store->state();
    const std::optional<PublicProfile> profile = state.value();
    // The error and the spinner appear only when there is no profile at all. A state that still
    // has a value keeps the card on show.
    if (!profile) {
        if (const std::optional<QString> failure = state.errorMessage()) {
            m_message = kitLabel(*failure, KitTextStyle::body, std::nullopt, colors.text, m_content);
            m_message->setAlignment(Qt::AlignCenter);
            m_message->setWordWrap(true);
            m_message->setMinimumHeight(m_sheet == Sheet::user ? 200 : 240);
            m_column->addWidget(m_message);
        } else {
            auto* frame = new QWidget(m_content);
            frame->setMinimumHeight(m_sheet == Sheet::user ? 200 : 240);
            auto* centre = new QVBoxLayout(frame);
            centre->addWidget(new KitSpinner(20, frame), 0, Qt::AlignCenter);
            m_column->addWidget(frame);
        }
        m_column->addStretch(1);
        // Without a profile there is no id to act on, so no action buttons are made.
        return;
    }

    UserAvatarInput avatar;
    avatar.url = profile->avatarUrl;
    avatar.firstName = profile->firstName;
    avatar.lastName = profile->lastName;
    const bool user = m_sheet == Sheet::user;
    avatar.radius = user ? 44 : 52;
    avatar.userID = profile->id;
    m_column->addWidget(new UserAvatar(avatar, m_content), 0, Qt::AlignHCenter);
    m_column->addSpacing(user ? 12 : 14);
    // The phone book's name wins on screen; with no callback or no entry, the server's name is
    // used.
    std::optional<QString> shownName = m_links.contactName ? m_links.contactName(profile->id) : std::nullopt;
    m_name = kitLabel(shownName.value_or(profile->name()), KitTextStyle::title3, QFont::Bold, colors.text, m_content);
    followTextSize(m_name, user ? 20 : 21, QFont::Bold);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_column->addWidget(m_name);
    m_column->addSpacing(2);
    m_login = kitLabel(profile->loginLabel(), KitTextStyle::body, std::nullopt, colors.textSecondary, m_content);
    m_login->setAlignment(Qt::AlignCenter);
    m_login->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(m_login);

    // A missing callback counts as "not blocked", and in the next line as "not busy".
    const bool blocked = m_links.isBlocked && m_links.isBlocked(profile->id);
    const bool blockBusy = m_links.blockBusy && m_links.blockBusy(profile->id);
    // `m_busy` covers the chat actions only, so the block toggle stays usable while a chat is
    // being opened.
    const Actions a = actions(m_store->isMe(), blocked, m_busy.has_value(), blockBusy);
    if (a.shown) {
        m_column->addSpacing(user ? 16 : 18);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        m_write = new CardActionButton(UserCardTexts::write,
                                       user ? QStringLiteral("bubble.left") : QStringLiteral("bubble.left.fill"),
                                       CardActionButton::Face::filled, m_content);
        if (!user)
            m_write->setToolTip(writeHelp);
        // An empty optional equals no action, so the spinner shows only on the button whose action
        // is running, though both chat buttons are disabled.
        m_write->setLoading(m_busy == Action::write);
        m_write->setEnabled(a.chatEnabled);
        connect(m_write, &QPushButton::clicked, this, [this] { write(); });
        row->addWidget(m_write);
        m_call = new CardActionButton(UserCardTexts::call, QStringLiteral("phone.fill"),
                                      CardActionButton::Face::outlined, m_content);
        if (user) {
            // No call to someone the user blocked; the help says why.
            m_call->setToolTip(blocked ? SafetyActionTexts::callsBlocked : UserCardTexts::call);
            m_call->setEnabled(a.chatEnabled && !blocked);
            for (CardActionButton* button : {m_write, m_call})
                button->setMinimumCapsuleHeight(40);
        } else {
            m_call->setToolTip(callHelp);
            m_call->setLoading(m_busy == Action::call);
            m_call->setEnabled(a.chatEnabled);
        }
        connect(m_call, &QPushButton::clicked, this, [this] { call(); });
        row->addWidget(m_call);
        row->addStretch(1);
        m_column->addLayout(row);

        m_column->addSpacing(8);
        auto* safety = new QHBoxLayout;
        safety->setSpacing(16);
        safety->addStretch(1);
        m_report = new CardActionButton(reportText, QStringLiteral("exclamationmark.bubble"),
                                        CardActionButton::Face::bare, m_content);
        m_report->setColor(&KitColors::danger);
        connect(m_report, &QPushButton::clicked, this, [this] { reportPerson(); });
        safety->addWidget(m_report);
        // The symbol is chosen anew from `toggleInPrimary`, because `toggleSymbol` is empty while
        // the toggle is busy. The button keeps a real symbol, and the empty one serves below as
        // the sign to spin.
        m_block = new CardActionButton(a.toggleText, a.toggleInPrimary ? QStringLiteral("hand.raised.slash")
                                                                       : QStringLiteral("hand.raised"),
                                       CardActionButton::Face::bare, m_content);
        m_block->setColor(a.toggleInPrimary ? &KitColors::primary : &KitColors::danger);
        // The chat pane's user card sets its toggle's symbol 5 from the text; the person card keeps the bare face's 6.
        if (user)
            m_block->setMarkGap(5);
        m_block->setLoading(a.toggleSymbol.isEmpty());
        m_block->setEnabled(a.toggleEnabled);
        connect(m_block, &QPushButton::clicked, this, [this] { toggleBlock(); });
        safety->addWidget(m_block);
        safety->addStretch(1);
        m_column->addLayout(safety);
    }

    m_column->addSpacing(user ? 16 : 20);
    const std::vector<PublicProfileRow> rows = profile->rows(QTimeZone::systemTimeZone());
    // All the rows live under this one widget, so `rebuild` retires them together with it.
    m_details = new QWidget(m_content);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(user ? 6 : 4);
    // Neither the empty text nor the user sheet sets the object name, so `restyleDetails` leaves
    // both without a box.
    if (rows.empty()) {
        QLabel* none = kitLabel(UserCardTexts::noInfo, KitTextStyle::body, std::nullopt, colors.textSecondary, m_details);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        details->addWidget(none);
    } else if (!user) {
        // The details sit in a card of their own.
        m_details->setObjectName(QStringLiteral("userCardDetails"));
        // Lets the style sheet's background be drawn on a plain widget.
        m_details->setAttribute(Qt::WA_StyledBackground);
        // Has to follow the object name, since `restyleDetails` returns at once without it.
        restyleDetails();
        details->setContentsMargins(14, 14, 14, 14);
    }
    for (const PublicProfileRow& r : rows) {
        const RowLook look = rowLook(r.kind);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, user ? 4 : 5, 0, user ? 4 : 5);
        line->setSpacing(12);
        // The person card sets the symbol at a fixed 15 points, 2 down; the user card gives
        // it no font, so it takes body text's size at the text scale, level with the title.
        const auto glyph = [user] {
            return user ? KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale())
                        : KitIcons::boxFor(15);
        };
        // The column is at least 22 wide, so titles line up under small symbols; a glyph of 23.4
        // widens it to 24. Both lambdas hold copies, because the connection below uses them after
        // this function has returned.
        const auto side = [glyph] { return std::max(22, int(std::ceil(glyph()))); };
        auto* symbol = new SymbolMark(QString::fromLatin1(look.symbol), colors.textSecondary, side(), glyph(), m_details);
        symbol->setObjectName(QStringLiteral("detailSymbol"));
        // Only the user sheet's size depends on the text scale. The symbol is the connection's
        // context object, so the connection goes when a rebuild deletes the symbol.
        if (user)
            connect(&ViewTheme::current(), &ViewTheme::changed, symbol,
                    [symbol, glyph, side] { symbol->setSize(side(), glyph()); });
        auto* symbolColumn = new QVBoxLayout;
        symbolColumn->setContentsMargins(0, user ? 0 : 2, 0, 0);
        symbolColumn->addWidget(symbol);
        symbolColumn->addStretch(1);
        line->addLayout(symbolColumn);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(QString::fromUtf8(look.title), KitTextStyle::footnote, std::nullopt,
                              colors.textSecondary, m_details));
        QLabel* value = kitLabel(r.value, KitTextStyle::body, std::nullopt, colors.text, m_details);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        details->addLayout(line);
    }
    m_column->addWidget(m_details);
    m_column->addStretch(1);
}

void PersonCardView::restyleDetails()
{
    // Called on each theme change, even while a message, a spinner or an unboxed list is on show;
    // in those cases there is nothing to style.
    if (!m_details || m_details->objectName() != u"userCardDetails")
        return;
    const KitColors& colors = ViewTheme::current().colors();
    // The id selector keeps the border off the labels inside the box. `HexArgb` writes the colours
    // as #AARRGGBB, so their transparency is kept.
    m_details->setStyleSheet(QStringLiteral("#userCardDetails { background: %1; border: 1px solid %2;"
                                            " border-radius: 10px; }")
                                 .arg(colors.card.name(QColor::HexArgb), colors.divider.name(QColor::HexArgb)));
    // Polished again: the new sheet alone left the box in the old colour after a switch.
    m_details->style()->unpolish(m_details);
    m_details->style()->polish(m_details);
}

void PersonCardView::write()
{
    // One chat action at a time: a click that arrives while one is running is dropped.
    if (m_busy)
        return;
    const bool user = m_sheet == Sheet::user;
    // A chat the list holds opens at once.
    if (!user && m_links.directChat) {
        if (const std::optional<ChatRoute> known = m_links.directChat(m_store->userId())) {
            // Copied out first, so that neither call depends on the card's members while the sheet
            // is closing.
            const std::function<void(const ChatRoute&)> open = m_links.openChat;
            const std::function<void()> close = m_close;
            // The chat opens, then the sheet goes (which may end this card).
            if (open)
                open(*known);
            if (close)
                close();
            return;
        }
    }
    // Set before the request goes out, so the rebuild shows the spinner and `settled` has
    // something to clear however soon the answer comes.
    m_busy = Action::write;
    rebuild();
    // Not tied to the sheet: a chat that opens after the sheet closed still opens.
    m_store->requestChat([self = QPointer<PersonCardView>(this), close = m_close, open = m_links.openChat,
                          refreshChats = m_links.refreshChats, user](const DirectChatOutcome& outcome) {
        // Frees the buttons first, whatever the outcome; null means that the request failed and
        // there is no chat to open.
        const DirectChatTarget* target = settled(self, outcome);
        if (!target)
            return;
        ChatRoute route = directRoute(*target);
        if (user) {
            // The sheet goes, then the chat opens in the main window.
            if (close)
                close();
            if (open)
                open(route);
            if (refreshChats)
                refreshChats();
            return;
        }
        // The avatar is read through the card, so if the card has gone the chat opens without it.
        // `self` is checked again because the callback can run long after the click.
        if (self) {
            if (const std::optional<PublicProfile> profile = self->m_store->state().value())
                route.avatarURL = profile->avatarURL(AppConfig::apiBaseURL());
        }
        // For the person sheet closing comes last, as it does for a chat already in the list. An
        // embedded card has no `close` and stays in place.
        if (open)
            open(route);
        if (refreshChats)
            refreshChats();
        if (close)
            close();
    });
}

// Static, with a guarded pointer, because the card may be gone by the time the answer arrives. The
// result points into `outcome`, so it must not be kept beyond the callback.
const DirectChatTarget* PersonCardView::settled(const QPointer<PersonCardView>& self, const DirectChatOutcome& outcome)
{
    if (self) {
        // Cleared before the rebuild, which reads it to enable the buttons and drop the spinner.
        self->m_busy.reset();
        self->rebuild();
    }
    if (const auto* failure = std::get_if<UserFacingError>(&outcome)) {
        // With the card gone there is nowhere to show the refusal, so it is dropped.
        if (self)
            self->m_toast->setMessage(failure->message());
        return nullptr;
    }
    // Anything that is not an error has to be a target here; `std::get` throws on any other
    // alternative.
    return &std::get<DirectChatTarget>(outcome);
}

void PersonCardView::call()
{
    if (m_sheet == Sheet::user) {
        // The call neither waits for nor blocks the write; its button shows no spinner.
        if (!m_links.startCall) {
            m_toast->setMessage(callSoonText);
            return;
        }
        // Leaves `m_busy` alone, so there is no rebuild and `settled` is not used; the failure is
        // handled in the callback itself.
        m_store->requestCall([self = QPointer<PersonCardView>(this), close = m_close,
                              start = m_links.startCall](const DirectChatOutcome& outcome) {
            if (const auto* failure = std::get_if<UserFacingError>(&outcome)) {
                if (self)
                    self->m_toast->setMessage(failure->message());
                return;
            }
            if (close)
                close();
            // Called without a check because `startCall` was found non-empty before it was copied
            // into the callback.
            start(directRoute(std::get<DirectChatTarget>(outcome)));
        });
        return;
    }
    if (m_busy)
        return;
    // Checked before `m_busy` is set; returning after that would leave the buttons disabled with
    // no answer to free them.
    if (!m_links.startCall) {
        m_toast->setMessage(ProfileTexts::inDevelopment);
        return;
    }
    m_busy = Action::call;
    rebuild();
    m_store->requestCall([self = QPointer<PersonCardView>(this), close = m_close,
                          start = m_links.startCall](const DirectChatOutcome& outcome) {
        const DirectChatTarget* target = settled(self, outcome);
        if (!target)
            return;
        // The person sheet starts the call and then closes, the reverse of the user sheet's order
        // above.
        start(directRoute(*target));
        if (close)
            close();
    });
}

void PersonCardView::reportPerson()
{
    const std::optional<PublicProfile> profile = m_store->state().value();
    // A queued click can still arrive after the profile has gone from the state, so it is looked
    // up again here.
    if (!profile)
        return;
    // Without the report flow the card says so rather than doing nothing.
    if (!m_links.report) {
        m_toast->setMessage(reportSoonText);
        return;
    }
    // The name is the server's even when the card shows the phone book's.
    const ReportTarget target{ReportTargetType::user, profile->id, profile->id, profile->name()};
    if (m_sheet == Sheet::user) {
        // The user card gives way to the application's report sheet; closing may end this card.
        const auto report = m_links.report;
        // `report` and `close` are both local copies, so the report can still be made after
        // closing has ended the card and its members.
        if (const std::function<void()> close = m_close)
            close();
        report(target, nullptr);
        return;
    }
    m_links.report(target, this);
}

// Only hands the request on: the card's look changes when the owner updates its block list and
// calls `refresh`.
void PersonCardView::toggleBlock()
{
    const std::optional<PublicProfile> profile = m_store->state().value();
    if (!profile)
        return;
    // Reporting and blocking name the person as the server does, never the phone book.
    if (m_links.isBlocked && m_links.isBlocked(profile->id)) {
        if (m_links.unblock)
            m_links.unblock(profile->id, profile->name());
    } else if (m_links.confirmBlock) {
        m_links.confirmBlock(BlockedUser{profile->id, profile->name(), profile->avatarUrl});
    }
}

} // namespace qelt
