#include "PaneNavigation/PaneScaffold.h"

#include "PaneNavigation/PaneNavigator.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

QLabel* line(const QString& text, KitTextStyle style, const QColor& color, QWidget* parent)
{
    // One line: a long text ends with «…» at the room the header leaves it, never wraps.
    auto* label = new ElidedLabel(QString(), parent);
    followTextStyle(label, style);
    setTextColor(label, color);
    label->setFullText(text);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

PaneScaffold::PaneScaffold(PaneNavigator* navigator, const QString& title, const std::optional<QString>& subtitle,
                           QWidget* trailing, QWidget* content, QWidget* parent)
    : QWidget(parent), m_navigator(navigator)
{
    const KitColors& colors = ViewTheme::current().colors();
    const bool canGoBack = navigator && navigator->stack().size() >= 2;
    const bool canClose = navigator && navigator->close();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("paneHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    if (canGoBack) {
        m_back = new IconButton(QStringLiteral("chevron.left"), QStringLiteral("Назад (Esc)"), 16, std::nullopt,
                                [navigator] { navigator->pop(); }, header);
        row->addWidget(m_back);
    }
    m_titleBlock = new QWidget(header);
    auto* titles = new QVBoxLayout(m_titleBlock);
    titles->setContentsMargins(canGoBack ? 0 : 6, 0, 0, 0);
    titles->setSpacing(1);
    titles->addWidget(line(title, KitTextStyle::headline, colors.text, m_titleBlock));
    if (subtitle && !subtitle->isEmpty()) {
        m_subtitle = line(*subtitle, KitTextStyle::footnote, colors.textSecondary, m_titleBlock);
        titles->addWidget(m_subtitle);
    }
    row->addWidget(m_titleBlock, 1);
    // The row's 8 to the flexible space and its least 8; the row adds its own 8 after a
    // spacer item only, where something follows it.
    row->addSpacing(8 + 8);
    if (trailing)
        row->addWidget(trailing);
    if (canClose) {
        m_close = new IconButton(QStringLiteral("xmark"), canGoBack ? QStringLiteral("Закрыть") : QStringLiteral("Закрыть (Esc)"),
                                 13, std::nullopt, [navigator] { navigator->close()(); }, header);
        row->addWidget(m_close);
    }
    column->addWidget(header);
    if (content)
        column->addWidget(content, 1);
    else
        column->addStretch(1);

}

void PaneScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Made where the page is shown: a shortcut registers with the window it is in.
    if (!m_escape) {
        // Window-wide: Escape belongs to the page shown even when the focus is elsewhere in
        // its window. A page that is not shown (the one just left) does not take it.
        m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_escape->setContext(Qt::WindowShortcut);
        connect(m_escape, &QShortcut::activated, this, [this] {
            switch (escape()) {
            case Escape::back: m_navigator->pop(); break;
            case Escape::close: m_navigator->close()(); break;
            case Escape::none: break;
            }
        });
        if (m_navigator)
            connect(m_navigator, &PaneNavigator::stackChanged, this, &PaneScaffold::takeEscape);
    }
    takeEscape();
}

void PaneScaffold::takeEscape()
{
    // A page with nothing to do on Escape leaves the key to its window (a settings window
    // closes on it).
    if (m_escape)
        m_escape->setEnabled(escape() != Escape::none);
}

PaneScaffold::Escape PaneScaffold::escape() const
{
    if (!m_navigator)
        return Escape::none;
    if (m_navigator->stack().size() >= 2)
        return Escape::back;
    return m_navigator->close() ? Escape::close : Escape::none;
}

void PaneScaffold::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    const QRect header(0, 0, width(), kHeaderHeight);
    painter.fillRect(header, withOpacity(colors.surface, 0.7));
    painter.fillRect(QRect(0, kHeaderHeight - 1, width(), 1), colors.divider);
}

} // namespace qelt
