/*
 * Shows a connectivity verdict in place of a title. A NetStatusProvider holds the verdict for the
 * widgets inside it, and a NetTitle looks up the nearest one and takes its changes through apply.
 * That runs m_fade when the title and the status line change places, or m_swap when one verdict
 * follows another, with a picture of the old line fading out above the new one. The label and its
 * opacity effect are made late, so makeLabel must come before a fade or settle.
 */
#include "ViewKit/NetStatusLine.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

NetStatusLook netStatusLook(NetStatus status)
{
    switch (status) {
    case NetStatus::online: return {};
    case NetStatus::noInternet: return {QStringLiteral("wifi.slash"), QStringLiteral("Нет интернета"), QFont::DemiBold};
    case NetStatus::connecting: return {QStringLiteral("spinner"), QStringLiteral("Переподключение…"), std::nullopt};
    case NetStatus::serviceUnavailable:
        return {QStringLiteral("exclamationmark.icloud"), QStringLiteral("Сервис VAMO временно недоступен"), std::nullopt};
    case NetStatus::vamoUnreachable:
        return {QStringLiteral("exclamationmark.icloud"), QStringLiteral("Нет связи с VAMO"), std::nullopt};
    }
    // Reached only by a value outside the cases above, which then looks like online.
    return {};
}

NetStatusProvider::NetStatusProvider(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of the provider, which is how a widget inside finds it
    // by walking up its parents.
    if (content)
        layout->addWidget(content);
}

void NetStatusProvider::setStatus(NetStatus status)
{
    if (status == m_status)
        return;
    // Stored before the signal, so a slot that asks for status() gets the new verdict.
    m_status = status;
    Q_EMIT statusChanged(status);
}

NetStatusProvider* NetStatusProvider::of(const QWidget* widget)
{
    // The walk starts at the parent, so a provider passed in finds the one above it, not itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* provider = qobject_cast<NetStatusProvider*>(w))
            return provider;
    }
    return nullptr;
}

namespace {

// The mark of a verdict: a tinted icon at 12 pt, or a small spinner at 0.8 scale.
class StatusMark : public QWidget {
public:
    explicit StatusMark(QWidget* parent)
        : QWidget(parent)
    {
        // A step of 30 degrees every 40 ms makes a full turn in 12 steps, about half a second.
        m_spin.setInterval(40);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    void setMark(const QString& mark, std::optional<QFont::Weight> weight)
    {
        m_mark = mark;
        m_weight = weight && *weight >= QFont::DemiBold ? KitIcons::Weight::semibold : KitIcons::Weight::regular;
        // No mark takes no room; the spinner takes 13, which is 16 at 0.8 (12.8) rounded up; an
        // icon takes its box rounded up to whole pixels.
        const int side = mark.isEmpty() ? 0 : mark == QStringLiteral("spinner") ? 13 : int(std::ceil(KitIcons::boxFor(12)));
        setFixedSize(side, side);
        setVisible(!mark.isEmpty());
        if (mark == QStringLiteral("spinner"))
            m_spin.start();
        else
            m_spin.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = ViewTheme::current().colors().textSecondary;
        if (m_mark == QStringLiteral("spinner")) {
            // The small spinner of 16, drawn at 0.8 about its centre.
            const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
            p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree and anticlockwise, so the minus sign makes
            // the growing angle turn clockwise. The arc covers three quarters of the circle.
            p.drawArc(box, -m_angle * 16, 270 * 16);
            return;
        }
        KitIcons::paint(p, m_mark, QRectF(rect()), color, m_weight);
    }

private:
    QString m_mark;
    KitIcons::Weight m_weight = KitIcons::Weight::regular;
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace

NetStatusLabel::NetStatusLabel(NetStatus status, KitTextStyle style, std::optional<QFont::Weight> weight,
                               QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_style(style)
    , m_weight(weight)
    , m_mark(new StatusMark(this))
    , m_text(new QLabel(this))
{
    // One element, read as its whole text, the mark and the shortened label not apart.
    setAccessibleMaker("qelt::NetStatusLabel", [](QWidget* w) -> QAccessibleInterface* {
        return new LeafAccessible(w, QAccessible::StatusBar);
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_text->setTextFormat(Qt::PlainText);
    // With its width ignored, the label can be squeezed below the length of its text; otherwise
    // the text would set a minimum width for the row and elide would have nothing to do.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &NetStatusLabel::restyle);
}

void NetStatusLabel::setStatus(NetStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    restyle();
}

void NetStatusLabel::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const NetStatusLook look = netStatusLook(m_status);
    static_cast<StatusMark*>(m_mark)->setMark(look.mark, look.markWeight);
    m_text->setFont(theme.styleFont(m_style, m_weight));
    // Kept apart from the label's text, which may be shortened: elide and sizeHint measure this
    // one, so the line can grow back when there is room.
    m_fullText = look.text;
    m_text->setText(m_fullText);
    if (isVisible())
        elide();
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, theme.colors().textSecondary);
    m_text->setPalette(pal);
    setAccessibleName(look.text);
}

void NetStatusLabel::elide()
{
    // One line, shortened at the end when the title has less room than the text needs.
    const QFontMetrics metrics(m_text->font());
    // The 7 is the row's spacing, taken off only when a mark is shown: a width of 200 with a mark
    // of 15 leaves 178 for the text.
    const int room = width() - (m_mark->isVisible() ? m_mark->width() + 7 : 0);
    m_text->setText(room > 0 && metrics.horizontalAdvance(m_fullText) > room
                        ? metrics.elidedText(m_fullText, Qt::ElideRight, room)
                        : m_fullText);
}

void NetStatusLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

QSize NetStatusLabel::sizeHint() const
{
    const QFontMetrics metrics(m_text->font());
    const QSize mark = m_mark->isVisible() ? m_mark->size() : QSize(0, 0);
    const int gap = mark.width() > 0 ? 7 : 0;
    // Measured on the whole text, so a shortened line still asks for the width it would need.
    return {mark.width() + gap + metrics.horizontalAdvance(m_fullText), std::max(mark.height(), metrics.height())};
}

NetTitle::NetTitle(KitTextStyle style, std::optional<QFont::Weight> weight, QWidget* normal, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_weight(weight)
    , m_normal(normal)
    , m_normalFade(new QGraphicsOpacityEffect(this))
    , m_fade(new QVariantAnimation(this))
    , m_swap(new QVariantAnimation(this))
{
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    normal->setParent(this);
    // The title and the status line share this one grid cell, so they lie over each other while
    // they cross-fade.
    stack->addWidget(normal, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The fades work only while a change cross-fades: a widget under an effect is drawn
    // through it, its menus polished on the way, also when it is shown whole.
    normal->setGraphicsEffect(m_normalFade);
    m_normalFade->setEnabled(false);
    m_fade->setDuration(250);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        const bool online = m_status == NetStatus::online;
        // The arriving side takes the larger of t and its present opacity, so a fade started again
        // midway does not dim it. If the line had reached 0.4, it stays there until t passes 0.4.
        m_normalFade->setOpacity(online ? std::max(t, m_normalFade->opacity()) : 1.0 - t);
        // m_labelFade is used unchecked because m_fade starts only in apply, after makeLabel.
        m_labelFade->setOpacity(online ? 1.0 - t : std::max(t, m_labelFade->opacity()));
    });
    connect(m_fade, &QVariantAnimation::finished, this, &NetTitle::settle);
    m_swap->setDuration(250);
    m_swap->setEasingCurve(QEasingCurve::InOutQuad);
    m_swap->setStartValue(0.0);
    m_swap->setEndValue(1.0);
    connect(m_swap, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        if (m_ghost)
            static_cast<QGraphicsOpacityEffect*>(m_ghost->graphicsEffect())->setOpacity(1.0 - t);
        if (m_labelFade)
            m_labelFade->setOpacity(t);
    });
    connect(m_swap, &QVariantAnimation::finished, this, &NetTitle::endSwap);
}

bool NetTitle::isAnimating() const
{
    return m_fade->state() == QAbstractAnimation::Running || m_swap->state() == QAbstractAnimation::Running;
}

bool NetTitle::event(QEvent* event)
{
    // ParentChange tells only of the title's own move; the look-up on Show also finds a provider
    // that came in higher up.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // A verdict found before the title first shows is shown as it is: nothing of it
        // was on screen to fade from.
        const bool atOnce = !m_shown;
        // Set after atOnce is read, so the first Show itself still counts as not yet shown.
        if (event->type() == QEvent::Show)
            m_shown = true;
        attach(atOnce);
    }
    return QWidget::event(event);
}

void NetTitle::attach(bool atOnce)
{
    NetStatusProvider* provider = NetStatusProvider::of(this);
    if (provider == m_provider)
        return;
    // Without this a former provider would go on changing the title after a move.
    disconnect(m_link);
    m_provider = provider;
    if (provider)
        m_link = connect(provider, &NetStatusProvider::statusChanged, this, [this](NetStatus status) { apply(status); });
    // The new provider may already hold another verdict, and its signal tells only of later
    // changes. With no provider the title goes back to online.
    apply(provider ? provider->status() : NetStatus::online, atOnce);
}

void NetTitle::makeLabel()
{
    if (m_label)
        return;
    // Made at the first verdict that is not online: most titles never show one.
    m_label = new NetStatusLabel(NetStatus::online, m_style, m_weight, this);
    static_cast<QGridLayout*>(layout())->addWidget(m_label, 0, 0, Qt::AlignVCenter);
    // Keeps the status line below the title in the shared cell.
    m_label->stackUnder(m_normal);
    m_labelFade = new QGraphicsOpacityEffect(m_label);
    m_label->setGraphicsEffect(m_labelFade);
    m_labelFade->setOpacity(0);
    m_labelFade->setEnabled(false);
    m_label->hide();
}

void NetTitle::apply(NetStatus status, bool atOnce)
{
    if (status == m_status)
        return;
    const bool wasOnline = m_status == NetStatus::online;
    const bool online = status == NetStatus::online;
    m_status = status;
    makeLabel();
    // Read before the fade is stopped below, as it decides both whether to take a picture and
    // whether to fade again.
    const bool sideFading = m_fade->state() == QAbstractAnimation::Running;
    // Between two verdicts the one line stays and its mark and text cross-fade.
    QPixmap before;
    // The picture has to be taken before setStatus gives the line its new look. During a side fade
    // none is taken, and that fade simply carries on with the new text.
    if (!wasOnline && !online && !atOnce && !sideFading && m_label->isVisible())
        before = m_label->grab();
    // Clears a swap still under way, so there is at most one ghost.
    endSwap();
    // On the way to online the line keeps its last verdict, so that it fades out with its text
    // instead of going blank.
    if (!online)
        m_label->setStatus(status);
    // A running side fade is started again whatever the new verdict. For example, when noInternet
    // turns into connecting while the title is still fading out, the line takes the new text and
    // the fade starts over.
    if (sideFading || (wasOnline != online && !atOnce)) {
        m_normal->setVisible(true);
        m_label->setVisible(true);
        m_normalFade->setEnabled(true);
        m_labelFade->setEnabled(true);
        // start() does nothing on a running animation, so it is stopped first. A stop midway does
        // not emit finished, so settle is not run here.
        m_fade->stop();
        m_fade->start();
        return;
    }
    // The first verdict without a fade.
    settle();
    // Comes after settle, which switches the line's fade off; startSwap needs it on.
    if (!before.isNull())
        startSwap(before);
}

void NetTitle::startSwap(const QPixmap& before)
{
    m_ghost = new QLabel(this);
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ghost->setPixmap(before);
    // The ghost is in no layout, so it is placed by hand. The size is in device-independent units:
    // a picture 400 pixels wide at a ratio of 2 covers 200.
    m_ghost->setGeometry(QRect(m_label->pos(), before.deviceIndependentSize().toSize()));
    m_ghost->setGraphicsEffect(new QGraphicsOpacityEffect(m_ghost));
    m_ghost->show();
    m_ghost->raise();
    // Set to 0 before the effect is enabled, so the new look does not flash at full strength under
    // the ghost.
    m_labelFade->setOpacity(0);
    m_labelFade->setEnabled(true);
    m_swap->start();
}

// Runs both when a swap ends and when a new verdict breaks it off. With no swap under way there is
// no ghost to remove, and the call is harmless even before the label exists.
void NetTitle::endSwap()
{
    if (m_swap->state() == QAbstractAnimation::Running)
        m_swap->stop();
    if (m_ghost) {
        // Hidden at once, since deleteLater takes effect only back in the event loop.
        m_ghost->hide();
        m_ghost->deleteLater();
        m_ghost = nullptr;
    }
    // While a side fade runs the line's opacity belongs to m_fade and is left alone. Otherwise the
    // line goes back to rest, fully opaque for any verdict but online.
    if (m_labelFade && m_fade->state() != QAbstractAnimation::Running) {
        m_labelFade->setOpacity(m_status == NetStatus::online ? 0 : 1);
        m_labelFade->setEnabled(false);
    }
}

void NetTitle::settle()
{
    const bool online = m_status == NetStatus::online;
    // The opacities are set although the effects go off, because the next fade starts from them: a
    // line left at 1 after going online would appear whole at the next verdict instead of fading
    // in.
    m_normalFade->setOpacity(online ? 1 : 0);
    m_labelFade->setOpacity(online ? 0 : 1);
    m_normalFade->setEnabled(false);
    m_labelFade->setEnabled(false);
    m_normal->setVisible(online);
    m_label->setVisible(!online);
}

} // namespace qelt
