/*
 * Lays out a title bar, a centred empty state and a centred loading-or-failure state, all
 * following the theme. Each constructor builds the children, connects restyle to the theme's
 * changed signal and runs it once, so fonts and text colours are set in one place. The empty
 * pane's symbol is the exception to restyling in place: it is replaced by a new widget each time.
 * The state view changes its content only through show, which sets spinner, message and retry
 * button together.
 */
#include "ViewKit/SocialPaneParts.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/HeritageBackground.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

SocialPaneHeader::SocialPaneHeader(const QString& title, QWidget* trailing, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(4);
    m_title = new QLabel(title);
    // A pane may be titled with a family's name.
    m_title->setTextFormat(Qt::PlainText);
    // The label is handed to NetTitle and only that joins the row; the label must not be added
    // here as well.
    m_net = new NetTitle(KitTextStyle::title2, QFont::Bold, m_title, this);
    row->addWidget(m_net);
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SocialPaneHeader::restyle);
    restyle();
}

void SocialPaneHeader::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.styleFont(KitTextStyle::title2, QFont::Bold));
    setTextColor(m_title, theme.colors().text);
}

SocialEmptyPane::SocialEmptyPane(const QString& systemImage, const QString& title, std::optional<QString> text,
                                 QWidget* parent)
    : SocialEmptyPane(systemImage, title, std::move(text), Look{}, parent)
{
}

SocialEmptyPane::SocialEmptyPane(const QString& systemImage, const QString& title, std::optional<QString> text,
                                 Look look, QWidget* parent)
    : QWidget(parent), m_systemImage(systemImage), m_look(look)
{
    setObjectName(QStringLiteral("socialEmptyPane"));
    fillWithBackground(*this);
    m_backdrop = new HeritageBackground(0.1, false, this);
    // Kept behind the column's widgets. It is in no layout, so resizeEvent gives it the pane's
    // size.
    m_backdrop->lower();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(12);
    column->addStretch(1);
    // The symbol takes only its own box, so the column's 12 points are the gap to the title.
    const double box = symbolBox();
    // Made without a colour, to hold the place in the column: restyle, at the end of this
    // constructor, looks up its index and puts the coloured mark there.
    m_symbol = new SymbolMark(systemImage, QColor(), int(std::ceil(box)), box, this);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title = new QLabel(title, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    // Without a text m_text stays null: textLabel() then returns null, and restyle has to check
    // for it.
    if (text) {
        m_text = new QLabel(*text, this);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        m_text->setMaximumWidth(420);
        // Centred by stretches, not by an alignment, so the wrapped text gets its height.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // With stretches of 1, 100 and 1 the text takes nearly the whole width up to its maximum:
        // in a row 620 wide it gets 420, and about 100 is left on each side.
        row->addWidget(m_text, 100);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SocialEmptyPane::restyle);
    restyle();
}

// At the default 46 points and a text scale of 1.5 this is the box of a 69-point symbol.
double SocialEmptyPane::symbolBox() const
{
    // Set in points like the headline, so it grows with the text scale as the headline does.
    return KitIcons::boxFor(m_look.symbolPoints * ViewTheme::current().textScale());
}

void SocialEmptyPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
}

void SocialEmptyPane::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    fillWithBackground(*this);
    // The mark takes its colour when made: a new one for a new theme.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The index is taken while the old mark is still in the column. Asked after its removal,
    // indexOf would give -1 and insertWidget would append the new mark below everything else.
    const int at = layout->indexOf(m_symbol);
    const double box = symbolBox();
    auto* symbol = new SymbolMark(m_systemImage, withOpacity(colors.primary, m_look.symbolOpacity),
                                  int(std::ceil(box)), box, this);
    layout->insertWidget(at, symbol, 0, Qt::AlignHCenter);
    layout->removeWidget(m_symbol);
    // A pointer obtained earlier from symbol() is dead from here on, so callers must ask again
    // after a theme change.
    delete m_symbol;
    m_symbol = symbol;
    m_title->setFont(theme.styleFont(m_look.titleStyle, QFont::DemiBold));
    setTextColor(m_title, colors.text);
    if (m_text) {
        m_text->setFont(theme.styleFont(KitTextStyle::body));
        setTextColor(m_text, colors.textSecondary);
    }
}

SocialStateView::SocialStateView(QWidget* parent, int spinnerSide) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    m_spinner = new KitSpinner(spinnerSide, this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    // A failure may carry the server's own words.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_retry = new TextButton(retryText, TextButtonLook::primary, this);
    // The callback is read at the click, so show can replace it without connecting again.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SocialStateView::restyle);
    restyle();
    // Starts as loading, with the spinner alone.
    show(std::nullopt, {});
}

// This name hides QWidget::show() for the type: the widget itself is shown with setVisible(true)
// or by its parent.
void SocialStateView::show(std::optional<QString> message, std::function<void()> retry)
{
    m_action = std::move(retry);
    m_spinner->setVisible(!message);
    // The presence of a message decides, not its content: an empty string still counts as a
    // failure and hides the spinner.
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
    // Tests m_action, since `retry` has been moved from above.
    m_retry->setVisible(message && m_action);
}

void SocialStateView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_message->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_message, theme.colors().text);
}

} // namespace qelt
