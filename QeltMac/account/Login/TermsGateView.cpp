#include "Login/TermsGateView.h"

#include "Account/LegalTexts.h"
#include "ViewKit/BraskLogo.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString anchor(const QString& text)
{
    return QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped());
}

// The sheet's own plate: the background colour with rounded corners.
class SheetPlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ViewTheme::current().colors().divider, 1));
        p.setBrush(ViewTheme::current().colors().background);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A link that asks for the width of its text on one line and wraps only when the row
// cannot give it: a word-wrapped label alone asks for a narrow width and breaks in two
// beside its neighbour even where one line would hold it.
class LinkLabel final : public QLabel {
public:
    LinkLabel(const QString& html, QWidget* parent) : QLabel(html, parent)
    {
        setTextFormat(Qt::RichText);
        setWordWrap(true);
    }

    QSize sizeHint() const override
    {
        const QSize wrapped = QLabel::sizeHint();
        const int line = fontMetrics().horizontalAdvance(QTextDocumentFragment::fromHtml(text()).toPlainText())
                         + 2 * margin() + contentsMargins().left() + contentsMargins().right() + 1;
        return {std::max(wrapped.width(), line), heightForWidth(std::max(wrapped.width(), line))};
    }
};

} // namespace

TermsGateView::TermsGateView(std::unique_ptr<TermsGatePort> legal, QWidget* parent, std::function<void()> signOut)
    : QWidget(parent), m_port(std::move(legal)), m_legal(*m_port)
{
    setObjectName(QStringLiteral("termsGate"));
    // Painted over the interface, so that no click reaches it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);

    m_sheet = new SheetPlate(this);
    m_sheet->setObjectName(QStringLiteral("termsSheet"));
    auto* frame = new QVBoxLayout(m_sheet);
    frame->setContentsMargins(1, 1, 1, 1);
    QScrollArea* scroll = plainScrollArea(m_sheet);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frame->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new BraskLogo(40, std::nullopt, std::nullopt, Qt::white, content));
    m_title = wrapped(LegalTexts::rulesTitle, content);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    m_lead = wrapped(LegalTexts::rulesLead, content);
    column->addSpacing(10);
    column->addWidget(m_lead);
    column->addSpacing(16);
    for (const LegalTexts::RulesPoint& point : LegalTexts::rulesPoints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* symbol = new SymbolMark(point.icon, ViewTheme::current().colors().primary, 24, KitIcons::boxFor(17), content);
        symbol->setWeight(KitIcons::Weight::medium);
        row->addWidget(symbol, 0, Qt::AlignTop);
        m_symbols.push_back(symbol);
        QLabel* text = wrapped(point.text, content);
        row->addWidget(text, 1);
        column->addLayout(row);
        column->addSpacing(12);
        m_points.push_back(text);
    }
    m_fullTexts = wrapped(LegalTexts::rulesFullTexts, content);
    column->addSpacing(8);
    column->addWidget(m_fullTexts);
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    m_termsLink = new LinkLabel(anchor(LegalTexts::terms), content);
    m_privacyLink = new LinkLabel(anchor(LegalTexts::privacy), content);
    for (QLabel* link : {m_termsLink, m_privacyLink})
        links->addWidget(link);
    links->addStretch(1);
    // The address of the moment, opened only when the system may be handed it.
    connect(m_termsLink, &QLabel::linkActivated, this, [this] {
        if (const std::optional<QUrl> url = LegalLinks::openable(m_legal.links().terms))
            QDesktopServices::openUrl(*url);
    });
    connect(m_privacyLink, &QLabel::linkActivated, this, [this] {
        if (const std::optional<QUrl> url = LegalLinks::openable(m_legal.links().privacy))
            QDesktopServices::openUrl(*url);
    });
    column->addSpacing(6);
    column->addLayout(links);

    m_error = wrapped(QString(), content);
    m_error->setObjectName(QStringLiteral("termsError"));
    // Its gap to the links goes with it while it is hidden.
    m_error->setContentsMargins(0, 12, 0, 0);
    column->addWidget(m_error);
    m_accept = new PrimaryButton(LegalTexts::accept, false, [this] { m_legal.accept(); }, content);
    m_accept->setDefault(true);
    column->addSpacing(18);
    column->addWidget(m_accept);
    if (signOut) {
        m_signOut = new TextButton(LegalTexts::logout, TextButtonLook::quiet, content);
        m_signOut->setObjectName(QStringLiteral("termsSignOut"));
        column->addSpacing(10);
        column->addWidget(m_signOut, 0, Qt::AlignHCenter);
        // Once asked, it stays "Выходим…": the gate goes with the signed-in page.
        connect(m_signOut, &QPushButton::clicked, this, [this, signOut = std::move(signOut)] {
            if (m_loggingOut)
                return;
            m_loggingOut = true;
            refresh();
            signOut();
        });
    }
    column->addStretch(1);
    scroll->setWidget(content);

    connect(&m_legal, &TermsGatePort::changed, this, &TermsGateView::refresh);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &TermsGateView::restyle);
    refresh();
}

void TermsGateView::refresh()
{
    const bool accepting = m_legal.accepting();
    m_accept->setLoading(accepting);
    m_accept->setEnabled(!m_loggingOut);
    if (m_signOut) {
        m_signOut->setText(m_loggingOut ? LegalTexts::loggingOut : LegalTexts::logout);
        m_signOut->setEnabled(!m_loggingOut && !accepting);
    }
    m_error->setText(m_legal.acceptError().value_or(QString()));
    m_error->setVisible(m_legal.acceptError().has_value());
}

void TermsGateView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.styleFont(KitTextStyle::title, QFont::Bold));
    setTextColor(m_title, theme.colors().text);
    m_lead->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_lead, theme.colors().textSecondary);
    for (QLabel* point : m_points) {
        point->setFont(theme.styleFont(KitTextStyle::body));
        setTextColor(point, theme.colors().text);
    }
    // Set in the 17-point size font, each symbol grows with the text scale; its column stays
    // at least 24 wide.
    const double glyph = KitIcons::boxFor(17 * theme.textScale());
    for (SymbolMark* symbol : m_symbols) {
        symbol->setSize(std::max(24, int(std::ceil(glyph))), glyph);
        symbol->setColor(theme.colors().primary);
    }
    m_fullTexts->setFont(theme.styleFont(KitTextStyle::subheadline, QFont::DemiBold));
    setTextColor(m_fullTexts, theme.colors().text);
    for (QLabel* link : {m_termsLink, m_privacyLink})
        link->setFont(theme.styleFont(KitTextStyle::body));
    m_error->setFont(theme.styleFont(KitTextStyle::subheadline));
    setTextColor(m_error, theme.colors().danger);
    update();
}

void TermsGateView::place()
{
    // At most 560 square, inside the window with a margin when it is smaller.
    const int side = kSheetSide;
    const int w = std::min(side, std::max(0, width() - 24));
    const int h = std::min(side, std::max(0, height() - 24));
    m_sheet->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void TermsGateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TermsGateView::keyPressEvent(QKeyEvent* event)
{
    // Escape closes nothing here: the gate has only its two ways out.
    event->accept();
}

void TermsGateView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const KitColors& colors = ViewTheme::current().colors();
    p.fillRect(rect(), colors.background);
    p.fillRect(rect(), withOpacity(colors.text, 0.12));
}

} // namespace qelt
