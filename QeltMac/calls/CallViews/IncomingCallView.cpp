/*
 * Shows an incoming call as a panel with avatar, caller name, kind of call and a row of capsule
 * buttons, each of which calls one operation of the IncomingCallModel. metrics() computes the
 * layout from the current name, fonts and button sizes; arrange() sizes the panel and places the
 * children by it, and paintEvent() computes it again to draw the text. A change of name or text
 * scale therefore needs arrange() and then update(). Return and Escape answer or decline only once
 * the panel is armed, by a mouse press or by stepping to a button with Tab.
 */
#include "CallViews/IncomingCallView.h"

#include "Contacts/MacContacts.h"

#include "CallHistory/IncomingCallModel.h"
#include "CallHistory/InviteCandidate.h"
#include "CallPorts/CallUI.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/PressDimStyle.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

constexpr int avatarRadius = 30;
constexpr int rowSpacing = 14;
constexpr int textGap = 14;
constexpr int lineGap = 3;
constexpr int kindGap = 5;
constexpr int buttonGap = 10;
constexpr int buttonMinHeight = 38;
constexpr double kindSymbolSize = 11;
constexpr double buttonSymbolSize = 14;
constexpr double buttonTextMinScale = 0.8;
// The face's inner margin on each side.
constexpr double buttonInset = 8;

QFont nameFont() { return ViewTheme::current().sizeFont(17, QFont::DemiBold); }
QFont kindFont() { return ViewTheme::current().sizeFont(13); }
QFont buttonFont() { return ViewTheme::current().sizeFont(14, QFont::DemiBold); }
// A button's symbol follows the text scale as its text does; only the kind line's stays fixed.
double buttonSymbolBox() { return KitIcons::boxFor(buttonSymbolSize * ViewTheme::current().textScale()); }

// A capsule with a symbol and a text, both white; the capsule takes the clicks.
class CapsuleButton final : public PressDimButton {
public:
    CapsuleButton(const QString& text, QString symbol, QColor fill, QWidget* parent)
        : PressDimButton(parent), m_symbol(std::move(symbol)), m_fill(std::move(fill))
    {
        setText(text);
        setToolTip(text);
        setAccessibleName(text);
        setFocusPolicy(Qt::TabFocus);
    }

    // The width is symbol, gap, text and both insets: a symbol box of 18 and a text 60 wide give
    // 18 + 6 + 60 + 16 = 100. The panel reads only the height from here; arrange() gives the
    // buttons equal widths.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(buttonFont());
        const double content = buttonSymbolBox() + 6 + metrics.horizontalAdvance(text()) + 2 * buttonInset;
        // At least 38 high; only a text taller than that makes it taller.
        const double line = std::max(metrics.height(), buttonSymbolBox());
        return {int(std::ceil(content)), std::max(buttonMinHeight, int(std::ceil(line)))};
    }

protected:
    // Tests the centre of the pixel against the painted shape, so a click in the corners outside
    // the rounded ends does not count.
    bool hitButton(const QPoint& pos) const override { return capsule().contains(QPointF(pos) + QPointF(0.5, 0.5)); }

    void paintLabel(QPainter& painter) override
    {
        painter.setPen(Qt::NoPen);
        painter.fillPath(capsule(), m_fill);
        // The button the keys are on, ringed inside its capsule.
        if (hasFocus()) {
            // The ring lies 2 inside the edge, so its radius is 2 less as well: a button 38 high
            // has a ring 34 high with radius 17, still a full capsule.
            const double r = height() / 2.0 - 2;
            painter.setPen(QPen(QColor(255, 255, 255, 220), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), r, r);
            painter.setPen(Qt::NoPen);
        }
        const double box = buttonSymbolBox();
        // What is left for the text: 120 wide with a symbol box of 18 leaves 120 - 16 - 18 - 6 =
        // 80. A very narrow button can make this negative, hence the clamps to 0 further down.
        const double room = width() - 2 * buttonInset - box - 6;
        QFont font = buttonFont();
        double advance = QFontMetricsF(font).horizontalAdvance(text());
        // Shrinks to 0.8 of its size, then is cut.
        const double smallest = font.pointSizeF() * buttonTextMinScale;
        // Steps down by 0.25 point, and the clamp makes the last step land exactly on the limit,
        // which ends the loop. From 14 points it tries 13.75, 13.5 and so on to 11.25, then 11.2.
        while (advance > room && font.pointSizeF() > smallest) {
            font.setPointSizeF(std::max(smallest, font.pointSizeF() - 0.25));
            advance = QFontMetricsF(font).horizontalAdvance(text());
        }
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, room));
        // A text that had to be cut counts as wide as the room, so symbol and text are centred
        // together as one block in either case.
        const double contentWidth = box + 6 + std::min(advance, std::max(0.0, room));
        const double left = (width() - contentWidth) / 2;
        KitIcons::paint(painter, m_symbol, QRectF(left, (height() - box) / 2, box, box), Qt::white,
                        KitIcons::Weight::semibold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left + box + 6, 0, contentWidth - box - 6 + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QPainterPath capsule() const
    {
        QPainterPath path;
        const double r = height() / 2.0;
        path.addRoundedRect(QRectF(rect()), r, r);
        return path;
    }

    QString m_symbol;
    QColor m_fill;
};

// Up to `maxLines` lines of `text` wrapped at `width`, the last one cut with an ellipsis
// when more would follow.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines)
{
    return WrappedLines::of(text, font, width, maxLines).lines;
}

// The panel as a reader meets it: a group named by the caller, the kind of call as its
// description (both are painted), holding the buttons as elements of their own.
class PanelAccessible final : public QAccessibleWidget {
public:
    explicit PanelAccessible(IncomingCallView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override
    {
        // The cast holds because the maker set in the view's constructor is what creates this
        // object, for that view alone. Name and description are read from the view at each query,
        // so a renamed contact needs no copy updated here.
        const auto* view = static_cast<const IncomingCallView*>(widget());
        if (t == QAccessible::Name)
            return view->title();
        if (t == QAccessible::Description)
            return view->kindLine();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

// One layout pass in the panel's own coordinates. `row` is the height of the band shared by avatar
// and text, `buttons` that of the tallest button, and `text` encloses the name lines and the kind
// line.
struct IncomingCallView::Metrics {
    QRectF text;
    QStringList name;
    double nameLine = 0;
    double kindLine = 0;
    double row = 0;
    double buttons = 0;
    int height = 0;
};

IncomingCallView::IncomingCallView(IncomingCallModel& model, QWidget* parent, MacContacts* contacts)
    : QWidget(parent), m_model(&model), m_contacts(contacts ? contacts : &MacContacts::shared())
{
    setAccessibleMaker("qelt::IncomingCallView",
                       [](QWidget* w) -> QAccessibleInterface* { return new PanelAccessible(static_cast<IncomingCallView*>(w)); });
    setObjectName(QStringLiteral("incomingCallView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    const CallViewColors& colors = CallViewColors::shared();
    const IncomingCallInfo& info = model.info();
    // title() can be used already, since the model and the contacts were both set in the
    // initializer list.
    m_avatar = new CallAvatarWidget({model.avatarURL(), title(), avatarRadius, colors.incomingAvatar, 2}, this);
    connect(&model, &IncomingCallModel::avatarURLChanged, this, [this] {
        if (m_model)
            m_avatar->setURL(m_model->avatarURL());
    });

    // The click handlers hold the model weakly, so a click after the model is destroyed does
    // nothing.
    const QPointer<IncomingCallModel> target(&model);
    const auto add = [&](const QString& text, const QString& symbol, QColor fill, const QString& name,
                         void (IncomingCallModel::*operation)()) {
        auto* button = new CapsuleButton(text, symbol, std::move(fill), this);
        button->setObjectName(name);
        connect(button, &QAbstractButton::clicked, this, [target, operation] {
            if (target)
                (target.data()->*operation)();
        });
        // A press on a button goes to the button and not to the panel's mousePressEvent(), so the
        // panel watches its buttons through eventFilter() to be armed by them too.
        button->installEventFilter(this);
        m_buttons.push_back(button);
    };
    add(CallUI::Incoming::declineLabel, QStringLiteral("phone.down.fill"), colors.incomingDecline,
        QStringLiteral("decline"), &IncomingCallModel::decline);
    // The order of the add() calls is the order from left to right. A video call gets three
    // buttons, an audio call two; in both, the one named "accept" runs the model's plain accept().
    if (info.video) {
        add(withoutVideoText, QStringLiteral("phone.fill"), withOpacity(colors.incomingAccept, 0.75),
            QStringLiteral("acceptAudio"), &IncomingCallModel::acceptWithoutVideo);
        add(withVideoText, QStringLiteral("video.fill"), colors.incomingAccept, QStringLiteral("accept"),
            &IncomingCallModel::accept);
    } else {
        add(CallUI::Incoming::acceptLabel, QStringLiteral("phone.fill"), colors.incomingAccept,
            QStringLiteral("accept"), &IncomingCallModel::accept);
    }
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        arrange();
        update();
    });
    connect(m_contacts, &MacContacts::revisionChanged, this, [this] { contactsChanged(); });
    // Has to come after the buttons are added: arrange() divides the width by their number and
    // takes the row's height from their size hints.
    arrange();
}

QString IncomingCallView::callerName() const
{
    if (!m_model)
        return QString();
    const IncomingCallInfo& info = m_model->info();
    return m_contacts ? m_contacts->name(info.callerId, info.callerName) : info.callerName;
}

QString IncomingCallView::title() const { return callerName(); }

// Without a model this gives the text for a call without video, in step with the symbol that
// paintEvent() picks.
QString IncomingCallView::kindLine() const { return CallUI::Incoming::kindText(m_model && m_model->info().video); }

void IncomingCallView::contactsChanged()
{
    if (!m_model)
        return;
    const CallViewColors& colors = CallViewColors::shared();
    m_avatar->setAvatar({m_model->avatarURL(), title(), avatarRadius, colors.incomingAvatar, 2});
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // The new name may wrap to a different number of lines, which can change the panel's height
    // and move the buttons.
    arrange();
    update();
}

IncomingCallView::Metrics IncomingCallView::metrics() const
{
    Metrics m;
    const double left = padding + 2 * avatarRadius + textGap;
    const double textWidth = panelWidth - padding - left;
    const QFont name = nameFont();
    m.name = wrapped(title(), name, textWidth, 2);
    // An empty name still takes up one line, so the kind line keeps its place below it.
    if (m.name.isEmpty())
        m.name << QString();
    m.nameLine = QFontMetricsF(name).height();
    m.kindLine = std::max(QFontMetricsF(kindFont()).height(), KitIcons::boxFor(kindSymbolSize));
    const double textHeight = m.name.size() * m.nameLine + lineGap + m.kindLine;
    m.row = std::max(double(2 * avatarRadius), textHeight);
    // Centres the text block in the row, which is never lower than the avatar's 60. One name line
    // of 22 and a kind line of 16 make 22 + 3 + 16 = 41, so the text starts 9.5 below the padding;
    // two name lines make 63, the row grows to that and the avatar is centred instead.
    m.text = QRectF(left, padding + (m.row - textHeight) / 2, textWidth, textHeight);
    for (const PressDimButton* button : m_buttons)
        m.buttons = std::max(m.buttons, double(button->sizeHint().height()));
    m.height = int(std::ceil(padding + m.row + rowSpacing + m.buttons + padding));
    return m;
}

QStringList IncomingCallView::nameLines() const
{
    return metrics().name;
}

QSize IncomingCallView::sizeHint() const
{
    return {panelWidth, metrics().height};
}

void IncomingCallView::arrange()
{
    const Metrics m = metrics();
    setFixedSize(panelWidth, m.height);
    m_avatar->move(padding, int(std::round(padding + (m.row - 2 * avatarRadius) / 2)));
    const int count = int(m_buttons.size());
    const double each = (panelWidth - 2 * padding - buttonGap * (count - 1)) / double(count);
    const int top = int(std::round(padding + m.row + rowSpacing));
    for (int i = 0; i < count; ++i) {
        // Both edges are rounded from the exact position, not the width, so rounding errors do not
        // add up along the row. Three buttons in 315 get 98.33 each; counted from the padding they
        // span 0 to 98, 108 to 207 and 217 to 315, and the last one ends flush with the margin.
        const int x0 = int(std::round(padding + i * (each + buttonGap)));
        const int x1 = int(std::round(padding + i * (each + buttonGap) + each));
        m_buttons[std::size_t(i)]->setGeometry(x0, top, x1 - x0, int(m.buttons));
    }
}

void IncomingCallView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CallViewColors& colors = CallViewColors::shared();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The widget's background is translucent, so the corners outside this rounded shape stay
    // clear.
    painter.fillPath(background, colors.background);

    const Metrics m = metrics();
    painter.setFont(nameFont());
    painter.setPen(colors.text);
    double y = m.text.top();
    for (const QString& line : m.name) {
        painter.drawText(QRectF(m.text.left(), y, m.text.width(), m.nameLine),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += m.nameLine;
    }
    y += lineGap;
    const bool video = m_model && m_model->info().video;
    // The symbol keeps its size whatever the text scale.
    const double box = KitIcons::boxFor(kindSymbolSize);
    KitIcons::paint(painter, video ? QStringLiteral("video.fill") : QStringLiteral("phone.fill"),
                    QRectF(m.text.left(), y + (m.kindLine - box) / 2, box, box), colors.textSecondary,
                    KitIcons::Weight::semibold);
    painter.setFont(kindFont());
    painter.setPen(colors.textSecondary);
    // The kind text starts after the symbol and is cut to the width that remains, so it does not
    // run past the text block's right edge.
    const double textLeft = m.text.left() + box + kindGap;
    painter.drawText(QRectF(textLeft, y, m.text.right() - textLeft, m.kindLine),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(kindFont())
                         .elidedText(kindLine(), Qt::ElideRight, m.text.right() - textLeft));
}

void IncomingCallView::keyPressEvent(QKeyEvent* event)
{
    // Until the panel is armed, keys are passed on, so a Return meant for something else does not
    // answer the call. Key combinations such as Shift+Return are passed on as well; the keypad
    // flag is let through because the keypad's Enter carries it.
    if (!m_armed || !m_model || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        m_model->decline();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On a video call this accepts with video, like the "accept" button; answering without
        // video has no key here.
        m_model->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void IncomingCallView::mousePressEvent(QMouseEvent* event)
{
    m_armed = true;
    QWidget::mousePressEvent(event);
}

bool IncomingCallView::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_armed = true;
    // Stepping to a button with Tab is as deliberate as a click.
    if (event->type() == QEvent::FocusIn) {
        // Focus that arrives for another reason, for instance because the window became active,
        // does not arm the keys.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            m_armed = true;
    }
    // The filter only observes: returning false lets the button handle the press or the focus
    // change as usual.
    return false;
}

} // namespace qelt
