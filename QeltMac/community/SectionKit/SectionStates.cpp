#include "SectionKit/SectionStates.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <memory>

namespace qelt {

namespace {

// The state's large symbol, in the primary colour at 40 %.
class StateSymbol final : public QWidget {
public:
    StateSymbol(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        setObjectName(QStringLiteral("stateSymbol"));
        setAccessibleName(QString());
        fit();
        connect(&ViewTheme::current(), &ViewTheme::changed, this, &StateSymbol::fit);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = glyphSide();
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        KitIcons::paint(p, m_symbol, box, withOpacity(ViewTheme::current().colors().primary, 0.4));
    }

private:
    // The symbol at 52 points, in the box the kit gives a symbol of that size; set in points
    // like the title below it, so it grows with the text scale as the title does.
    static double glyphSide() { return KitIcons::boxFor(52 * ViewTheme::current().textScale()); }
    void fit()
    {
        const int side = int(std::ceil(glyphSide()));
        setFixedSize(side, side);
        update();
    }
    QString m_symbol;
};

QVBoxLayout* centredColumn(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    column->addStretch(1);
    return column;
}

QLabel* centredText(const QString& text, KitTextStyle style, const QColor& color, QWidget* parent)
{
    QLabel* label = kitLabel(text, style, std::nullopt, color, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

SectionEmptyView::SectionEmptyView(const QString& systemImage, const QString& title,
                                   const std::optional<QString>& hint, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionEmpty"));
    const KitColors& colors = ViewTheme::current().colors();
    QVBoxLayout* column = centredColumn(this, 10);
    column->addWidget(new StateSymbol(systemImage, this), 0, Qt::AlignHCenter);
    m_title = centredText(title, KitTextStyle::body, colors.text, this);
    column->addWidget(m_title);
    if (hint) {
        m_hint = centredText(*hint, KitTextStyle::subheadline, colors.textSecondary, this);
        column->addWidget(m_hint);
    }
    column->addStretch(1);
    // Read as one element: the title, then the hint; the symbol and the two texts are not
    // elements of their own.
    setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* { return new LeafAccessible(w, QAccessible::StaticText); });
    setAccessibleName(hint ? title + QStringLiteral(". ") + *hint : title);
}

SectionErrorView::SectionErrorView(const QString& message, std::function<void()> retry, QWidget* parent)
    : SocialStateView(parent, 24)
    , m_hasRetry(bool(retry))
{
    setObjectName(QStringLiteral("sectionError"));
    // A plain push button: the page's own actions keep the accent.
    if (auto* button = qobject_cast<TextButton*>(SocialStateView::retryButton()))
        button->setLook(TextButtonLook::secondary);
    show(message, std::move(retry));
}

// The spinner at the desktop's regular indicator size, 32 (the small one is the refresh button's).
SectionLoadingView::SectionLoadingView(QWidget* parent)
    : SocialStateView(parent, 32)
{
    setObjectName(QStringLiteral("sectionLoading"));
}

SectionRefreshButton::SectionRefreshButton(bool loading, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("sectionRefresh"));
    setFixedSize(IconButton::kSide, IconButton::kSide);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_icon = new IconButton(QStringLiteral("arrow.clockwise"), SectionTexts::refreshHelp, 14, std::nullopt,
                            [this] { if (m_action) m_action(); }, this);
    auto* holder = new QWidget(this);
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    m_spinner = new KitSpinner(13, holder);
    centre->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_icon);
    m_stack->addWidget(holder);
    // The page's shortcut, moved onto the page once the button is shown in it.
    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    m_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_shortcut, &QShortcut::activated, this, [this] { if (m_action) m_action(); });
    setLoading(loading);
}

SectionRefreshButton::~SectionRefreshButton()
{
    // The shortcut may live on the page, which outlives the button.
    delete m_shortcut.data();
}

QWidget* SectionRefreshButton::page() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (w->property(pageProperty).toBool())
            return w;
    }
    return window();
}

void SectionRefreshButton::showEvent(QShowEvent* event)
{
    // Scoped to the page, so that two section pages on screen do not make Ctrl+R ambiguous.
    QWidget* scope = page();
    if (!m_shortcut || m_shortcut->parent() != scope) {
        delete m_shortcut.data();
        m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), scope);
        m_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(m_shortcut, &QShortcut::activated, this, [this] { if (m_action) m_action(); });
    }
    QWidget::showEvent(event);
}

void SectionRefreshButton::setLoading(bool loading)
{
    m_loading = loading;
    m_stack->setCurrentIndex(loading ? 1 : 0);
}

void onFirstAppear(QWidget* widget, std::function<void()> start)
{
    struct Once final : QObject {
        std::function<void()> action;
        bool done = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && !done) {
                done = true;
                if (action)
                    action();
            }
            return QObject::eventFilter(watched, event);
        }
    };
    auto* once = new Once;
    once->setParent(widget);
    once->action = std::move(start);
    widget->installEventFilter(once);
    if (widget->isVisible()) {
        QEvent show(QEvent::Show);
        once->eventFilter(widget, &show);
    }
}

} // namespace qelt
