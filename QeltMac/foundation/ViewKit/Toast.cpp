#include "ViewKit/Toast.h"

#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace qelt {

ToastTimerStep toastTimerStep(const std::optional<QString>& before, const std::optional<QString>& after)
{
    if (!after)
        return before ? ToastTimerStep::stop : ToastTimerStep::none;
    if (!before)
        return ToastTimerStep::start;
    return *before == *after ? ToastTimerStep::none : ToastTimerStep::restart;
}

namespace {
constexpr int kSideMargin = 20;
constexpr int kBottomMargin = 20;
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kSlide = 24; // how far below its place the notice starts
} // namespace

Toast::Toast(QWidget* host)
    : QWidget(host)
    , m_host(host)
    , m_label(new QLabel(this))
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    // Wrapped lines start at the leading edge, as any plain multi-line text does.
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDisplayMs);
    // Only a timer that ran its full time clears the host's text.
    connect(&m_timer, &QTimer::timeout, this, [this] { setMessage(std::nullopt); });
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        relayout();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_message)
            hide();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        if (!isHidden())
            relayout();
    });
    host->installEventFilter(this);
    hide();
}

QRect Toast::noticeRect(QSize hostSize, QSize textSize)
{
    const int width = std::min(textSize.width() + 2 * kPadX, std::max(0, hostSize.width() - 2 * kSideMargin));
    const int height = textSize.height() + 2 * kPadY;
    return {(hostSize.width() - width) / 2, hostSize.height() - kBottomMargin - height, width, height};
}

void Toast::setMessage(const std::optional<QString>& message)
{
    const ToastTimerStep step = toastTimerStep(m_message, message);
    const bool wasShown = m_message.has_value();
    m_message = message;
    switch (step) {
    case ToastTimerStep::start:
    case ToastTimerStep::restart:
        m_timer.start();
        break;
    case ToastTimerStep::stop:
        m_timer.stop();
        break;
    case ToastTimerStep::none:
        return;
    }
    // The leaving notice keeps its last text until it has faded out.
    if (m_message)
        m_label->setText(*m_message);
    if (m_message && !wasShown)
        animate(true);
    else if (!m_message)
        animate(false);
    else
        relayout();
    Q_EMIT messageChanged(m_message);
}

void Toast::animate(bool in)
{
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(in ? 1.0 : 0.0);
    if (in) {
        show();
        raise();
        relayout();
    }
    m_animation->start();
}

void Toast::relayout()
{
    m_label->setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline));
    QPalette pal = m_label->palette();
    QColor white(Qt::white);
    white.setAlphaF(float(m_progress));
    pal.setColor(QPalette::WindowText, white);
    m_label->setPalette(pal);
    const int maxText = std::max(0, m_host->width() - 2 * kSideMargin - 2 * kPadX);
    // The text's own width, wrapped only where the room ends: a wrapping label's size hint
    // folds even a short notice into two lines.
    const QRect set = m_label->fontMetrics().boundingRect(QRect(0, 0, std::max(1, maxText), 1 << 20),
                                                          Qt::TextWordWrap, m_label->text());
    const int textWidth = std::min(maxText, set.width() + 1);
    const QSize text(textWidth, m_label->heightForWidth(textWidth));
    QRect r = noticeRect(m_host->size(), text);
    r.translate(0, int((1.0 - m_progress) * (kSlide + kBottomMargin)));
    setGeometry(r);
    m_label->setGeometry(kPadX, kPadY, r.width() - 2 * kPadX, r.height() - 2 * kPadY);
    update();
}

bool Toast::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Resize:
            // A hidden notice is laid out when it comes: measuring its text for every
            // size a host takes while it is away cost a font of its own at each start.
            if (!isHidden())
                relayout();
            break;
        case QEvent::Hide:
            // The host left the screen: the timer is cut short, the text stays.
            m_timer.stop();
            break;
        case QEvent::Show:
            if (m_message) {
                m_timer.start();
                animate(true);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, float(0.82 * m_progress)));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace qelt
