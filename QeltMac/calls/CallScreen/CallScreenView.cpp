#include "CallScreen/CallScreenView.h"

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenPaint.h"
#include "CallScreen/LayerTransition.h"
#include "CallScreen/ScreenSharePrompts.h"
#include "CallViews/CallViewColors.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QApplication>

namespace qelt {

namespace {

// A colour over everything under it, deaf to the pointer.
class TintLayer final : public QWidget {
public:
    TintLayer(std::function<RGBAColor()> color, QWidget* parent) : QWidget(parent), m_color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), kitColor(m_color()));
    }

private:
    const std::function<RGBAColor()> m_color;
};

// The shade that keeps the header legible over video.
class ShadeLayer final : public QWidget {
public:
    explicit ShadeLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, CallViewColors::shared().headerShade);
        gradient.setColorAt(1, Qt::transparent);
        QPainter(this).fillRect(rect(), gradient);
    }
};

// In front of everything but the hidden controls' bar while the controls are hidden: a
// click anywhere brings them back and reaches nothing behind.
class HiddenChromeLayer final : public QWidget {
public:
    HiddenChromeLayer(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void mouseMoveEvent(QMouseEvent* event) override { event->ignore(); }

private:
    const std::function<void()> m_onClick;
};

// The screen as one pane named for its call, whose named action closes it as Escape
// does, for a screen reader that offers no key.
class CallScreenAccessible final : public QAccessibleWidget {
public:
    explicit CallScreenAccessible(CallScreenView* screen) : QAccessibleWidget(screen, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString title = static_cast<CallScreenView*>(widget())->controls().screenTitle();
        return title.isEmpty() ? QStringLiteral("Звонок") : QStringLiteral("Звонок: ") + title;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << CallScreenView::escapeAction;
    }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == CallScreenView::escapeAction ? CallScreenView::escapeDescription
                                                    : QAccessibleWidget::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == CallScreenView::escapeAction ? QStringList{QStringLiteral("Escape")}
                                                    : QAccessibleWidget::keyBindingsForAction(name);
    }
    void doAction(const QString& name) override
    {
        if (name == CallScreenView::escapeAction)
            static_cast<CallScreenView*>(widget())->controls().requestClose();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* screenFactory(const QString&, QObject* object)
{
    if (auto* screen = qobject_cast<CallScreenView*>(object))
        return new CallScreenAccessible(screen);
    return nullptr;
}

} // namespace

CallScreenView::CallScreenView(CallScreenControls& controls, Makers makers, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_scrim(std::move(makers.scrim))
{
    static const bool accessible = [] {
        QAccessible::installFactory(screenFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Made back to front: the order of making is the order of stacking.
    const auto make = [this](const Maker& maker) -> QWidget* {
        QWidget* layer = maker ? maker(*this) : nullptr;
        if (layer)
            layer->setParent(this);
        return layer;
    };
    m_background = make(makers.background);
    if (m_scrim)
        m_tint = new TintLayer(m_scrim, this);
    // A click on the picture lands on the stage in front of it, which hides the controls.
    m_directVideo = make(makers.directVideo);
    m_shade = new ShadeLayer(this);
    m_header = make(makers.header);
    m_stage = new StageArea(controls, std::move(makers.stage), this);
    m_hiddenLayer = new HiddenChromeLayer(
        [this] {
            m_controls.showChrome();
        },
        this);
    // Only a click target: screen readers reach the controls through the bar and Escape.
    setAccessibleElement(m_hiddenLayer, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    m_hiddenBar = make(makers.hiddenChromeBar);
    // The controls come and go in 0.3 s: the header slides from the top, under reduce
    // motion too, the shade and the hidden controls' bar fade.
    using Edge = LayerTransition::Edge;
    if (m_header)
        new LayerTransition(*m_header, Edge::top, CallUI::Chrome::animation, LayerTransition::UnderReduceMotion::slides);
    new LayerTransition(*m_shade, Edge::none, CallUI::Chrome::animation);
    if (m_hiddenBar)
        new LayerTransition(*m_hiddenBar, Edge::none, CallUI::Chrome::animation);

    // Escape anywhere in the active call window, and from its controls when it is not
    // active (the key then reaches the screen itself).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_controls.requestClose(); });
    // Moves of the pointer over any layer, those a layer without tracking drops included.
    qApp->installEventFilter(this);

    connect(&controls, &CallScreenControls::changed, this, &CallScreenView::refresh);
    connect(&controls.call(), &CallScreenState::objectWillChange, this, &CallScreenView::refresh);
    refresh();
}

CallScreenView::~CallScreenView()
{
    delete m_prompt;
    delete m_denied;
}

bool CallScreenView::headerShown() const
{
    return !(m_controls.directShowsVideo() && m_controls.isDirectOneToOne() && !m_controls.chromeVisible());
}

void CallScreenView::refresh()
{
    const bool directVideo = m_controls.directShowsVideo();
    const bool header = headerShown();
    const bool chrome = m_controls.chromeVisible();
    const auto setShown = [](QWidget* layer, bool shown) { LayerTransition::show(layer, shown); };
    setShown(m_directVideo, directVideo);
    setShown(m_shade, directVideo && header);
    setShown(m_header, header);
    setShown(m_hiddenLayer, !chrome);
    setShown(m_hiddenBar, !chrome);
    relayout();
    syncSheets();
}

void CallScreenView::relayout()
{
    const QRect all = rect();
    if (m_background)
        m_background->setGeometry(all);
    if (m_tint)
        m_tint->setGeometry(all);
    if (m_directVideo)
        m_directVideo->setGeometry(all);
    LayerTransition::place(m_shade, QRect(0, 0, width(), int(shadeHeight)));
    int top = 0;
    if (LayerTransition::isIn(m_header)) {
        const int height = m_header->hasHeightForWidth() ? m_header->heightForWidth(width()) : m_header->sizeHint().height();
        LayerTransition::place(m_header, QRect(0, 0, width(), std::max(0, height)));
        top = std::max(0, height);
    }
    m_stage->setScreenWidth(width());
    m_stage->setGeometry(0, top, width(), std::max(0, height() - top));
    m_hiddenLayer->setGeometry(all);
    if (m_hiddenBar) {
        const QSize hint = m_hiddenBar->sizeHint();
        const int w = std::min(width(), hint.width() > 0 ? hint.width() : width());
        const int h = std::max(0, hint.height());
        LayerTransition::place(m_hiddenBar, QRect((width() - w) / 2, height() - h, w, h));
    }
}

void CallScreenView::syncSheets()
{
    // Each sheet shows while its flag is up; its own close writes the flag back.
    if (m_controls.sharePromptOpen() && !m_prompt) {
        m_prompt = new ScreenSharePromptView([this] { m_controls.confirmScreenShare(); },
                                             [this] { m_controls.setSharePromptOpen(false); }, this);
        connect(m_prompt, &QDialog::finished, m_prompt, &QObject::deleteLater);
        // A window of its own: the call window's dark colours do not reach it by themselves.
        m_prompt->setPalette(paletteOf(*this));
        m_prompt->open();
    } else if (!m_controls.sharePromptOpen() && m_prompt && m_prompt->isVisible()) {
        m_prompt->reject();
    }
    if (m_controls.shareDeniedOpen() && !m_denied) {
        m_denied = new ScreenShareDeniedView([this] { m_controls.setShareDeniedOpen(false); }, this);
        connect(m_denied, &QDialog::finished, m_denied, &QObject::deleteLater);
        m_denied->setPalette(paletteOf(*this));
        m_denied->open();
    } else if (!m_controls.shareDeniedOpen() && m_denied && m_denied->isVisible()) {
        m_denied->reject();
    }
}

void CallScreenView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CallScreenView::paintEvent(QPaintEvent*)
{
    if (!m_background)
        QPainter(this).fillRect(rect(), CallViewColors::shared().background);
}

void CallScreenView::keyPressEvent(QKeyEvent* event)
{
    // What no layer took: Escape closes the screen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_controls.requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CallScreenView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A move reaches each widget it passes on its way up; the controller takes it as
        // often as it comes.
        if (widget == this || isAncestorOf(widget))
            m_controls.pointerMoved();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qelt
