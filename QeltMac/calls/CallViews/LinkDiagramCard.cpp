/*
 * Draws the card that shows a call's connections as rows of circles joined by coloured bars, with
 * notes beneath. setReport() keeps a changed report and rebuild() makes the whole column anew,
 * handing the old rows' grades to the new rows so that a changed link fades. DiagramRow paints one
 * row and keeps its measured labels, while disc() shares finished circle images between rows.
 * Height flows the other way: events of the content reach fitHeight(), which fits the scroll area
 * to the content within the limit given to setMaxHeight().
 */
#include "CallViews/LinkDiagramCard.h"

#include "CallPorts/LinkDiagramTexts.h"
#include "CallScreen/LinkStripGeometry.h"
#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/PressDimStyle.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCache>
#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qelt {

namespace {

namespace Layout = CallUI::DiagramLayout;

QString badgeSymbol(Layout::Badge badge)
{
    switch (badge) {
    case Layout::Badge::bell:
        return QStringLiteral("bell.fill");
    case Layout::Badge::exclamation:
        return QStringLiteral("exclamationmark");
    case Layout::Badge::question:
        return QStringLiteral("questionmark");
    case Layout::Badge::cross:
        break;
    }
    return QStringLiteral("xmark");
}

// The close symbol in a 44 × 44 square.
class CloseButton final : public PressDimButton {
public:
    explicit CloseButton(QWidget* parent) : PressDimButton(parent)
    {
        setFixedSize(44, 44);
        setAccessibleName(Layout::closeLabel);
        setToolTip(Layout::closeLabel);
        // Reached with Tab, while a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintLabel(QPainter& painter) override
    {
        const double box = KitIcons::boxFor(22);
        KitIcons::paint(painter, QStringLiteral("xmark"), QRectF((44 - box) / 2, (44 - box) / 2, box, box),
                        CallViewColors::shared().textSecondary, KitIcons::Weight::semibold);
    }
};

// Up to two lines of a label, wrapped at spaces, the second cut.
QStringList twoLines(const QString& text, const QFontMetricsF& metrics, double width)
{
    // Words fill the first line while they fit; the first that does not takes all the words after
    // it into the second line. With room for "Anna Maria", the label "Anna Maria Lopez" gives
    // "Anna Maria" and "Lopez". An empty label, or one of spaces alone, gives no lines.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    for (int i = 0; i < words.size(); ++i) {
        const QString tried = line.isEmpty() ? words[i] : line + u' ' + words[i];
        // An empty line accepts its word however wide it is, so the first line can come out wider
        // than `width`; paintEvent() elides the lines once more for that case.
        if (line.isEmpty() || metrics.horizontalAdvance(tried) <= width) {
            line = tried;
            continue;
        }
        lines << line;
        if (lines.size() == 1) {
            line = QStringList(words.mid(i)).join(u' ');
            break;
        }
    }
    if (!line.isEmpty())
        lines << line;
    if (lines.size() > 1)
        lines[1] = metrics.elidedText(lines[1], Qt::ElideRight, width);
    return lines.mid(0, 2);
}

// A circle, filled and ringed 2 wide, with a symbol in its centre, drawn once for each look,
// size and density: the rows repaint whole at every resize of the card, and antialiased
// fills of this size would be most of the repaint.
QImage disc(double diameter, qreal dpr, const QColor& fill, const QColor& ring, const QString& symbol,
            double symbolSide, const QColor& symbolColour, KitIcons::Weight weight = KitIcons::Weight::regular)
{
    // Each image is inserted at the default cost of 1, so the cache holds up to 64 of them and
    // then drops the least recently used.
    static QCache<QString, QImage> cache(64);
    // The key names every argument that changes the pixels. A new argument must join it, or one
    // look would be returned for another.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(diameter)
                            .arg(dpr)
                            .arg(fill.rgba64().toArgb32(), 0, 16)
                            .arg(ring.rgba64().toArgb32(), 0, 16)
                            .arg(symbol)
                            .arg(symbolSide)
                            .arg(symbolColour.rgba64().toArgb32(), 0, 16)
                            .arg(int(weight));
    if (const QImage* hit = cache.object(key))
        return *hit;
    // Rounded up so that a fractional density does not clip the edge: a diameter of 50 at density
    // 1.25 needs 62.5 pixels and gets 63. Once the density is set on the image, the painting below
    // works in logical units.
    const int side = int(std::ceil(diameter * dpr));
    auto image = std::make_unique<QImage>(side, side, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    image->setDevicePixelRatio(dpr);
    {
        // The painter lives in its own scope, so it has finished with the image before that is
        // copied and handed to the cache.
        QPainter painter(image.get());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill);
        painter.setPen(QPen(ring, 2));
        // The pen is centred on the outline, so the ellipse is inset by half its width: for a
        // diameter of 24 it runs from 1 to 23 and the ring fills 0 to 24 without being cut.
        painter.drawEllipse(QRectF(1, 1, diameter - 2, diameter - 2));
        KitIcons::paint(painter, symbol,
                        QRectF(diameter / 2 - symbolSide / 2, diameter / 2 - symbolSide / 2, symbolSide, symbolSide),
                        symbolColour, weight);
    }
    // Taken before the cache becomes the owner, since a later insert may delete the cached object.
    // The copy shares its pixels, so it costs little and outlives the eviction.
    const QImage made = *image;
    cache.insert(key, image.release());
    return made;
}

// The text's colour as the label's own palette role: a style sheet would route every
// measure and paint of the label through the style sheet's rules.
void tint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A note of a voice block is hidden from readers (the block is read as its diagram), told
// before the text is given: a label's element once made keeps its kind.
QLabel* note(const QString& text, QColor colour, QWidget* parent, bool inBlock = false)
{
    auto* label = new QLabel(parent);
    if (inBlock)
        setAccessibleElement(label, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    followTextSize(label, 16);
    tint(label, colour);
    label->setContentsMargins(0, 4, 0, 0);
    return label;
}

// Read as a heading, so that a reader can step from section to section.
QLabel* asHeading(QLabel* label)
{
    setAccessibleLeaf(label, QAccessible::Heading);
    // The name is the text as it is now; a later setText() would leave the old name, so the text
    // has to be set first.
    label->setAccessibleName(label->text());
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = asHeading(new QLabel(text, parent));
    label->setWordWrap(true);
    followTextSize(label, 17, QFont::DemiBold);
    tint(label, CallViewColors::shared().text);
    label->setContentsMargins(0, 4, 0, 2);
    return label;
}

} // namespace

DiagramRow::DiagramRow(QWidget* parent) : QWidget(parent), m_fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double DiagramRow::rowHeight(double textScale)
{
    // Only the first term grows with the text: a scale of 1 gives 36.4 + 58 = 94.4, which the
    // callers round up to 95, and a scale of 1.5 gives 112.6, rounded up to 113.
    return textScale * 14 * 2.6 + 58;
}

double DiagramRow::labelSize(const QString& label, double nodeWidth, double textScale)
{
    // The widest single word decides, since lines break only at spaces. At scale 1, a word 100
    // wide in a node of 72 gives (72 - 2) * 14 / 100 = 9.8; one 140 wide would give 7 and is held
    // at 9. That floor does not grow with the text scale.
    const double base = 14 * textScale;
    double widest = 0;
    const QFontMetricsF metrics(KitFonts::font(base, QFont::Normal));
    for (const QString& word : label.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    if (widest > nodeWidth && widest > 0)
        return std::max(9.0, (nodeWidth - 2) * base / widest);
    return base;
}

QSize DiagramRow::sizeHint() const
{
    return {200, int(std::ceil(rowHeight(ViewTheme::current().textScale())))};
}

bool DiagramRow::isFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void DiagramRow::setDiagram(std::vector<Node> nodes, std::vector<LinkGrade> links)
{
    // The same diagram again changes nothing, so a fade already running goes on undisturbed.
    if (nodes == m_nodes && links == m_links)
        return;
    // A fade needs links that pair one to one with the old ones. A new row has none yet, so its
    // first diagram appears at once, as does any change under reduced motion.
    const bool fades = links.size() == m_links.size() && links != m_links && !m_links.empty()
                       && !CallAnimationClock::current().reduceMotion();
    // Filled before `links` is moved away and m_links is replaced. Without a fade it equals the
    // new links, so paintEvent() finds no difference to blend. A change during a fade starts from
    // the grades that fade was heading for, not from the mixture on screen.
    m_from = fades ? m_links : links;
    m_nodes = std::move(nodes);
    m_links = std::move(links);
    // The labels may differ at an unchanged width, so the measured ones are marked stale.
    m_labelsWidth = -1;
    // start() does nothing on a running animation; stopping first makes a second change fade from
    // the beginning.
    m_fade->stop();
    if (fades)
        m_fade->start();
    setFixedHeight(int(std::ceil(rowHeight(ViewTheme::current().textScale()))));
    update();
}

void DiagramRow::paintEvent(QPaintEvent*)
{
    const std::size_t k = m_nodes.size();
    if (k == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CallViewColors& colors = CallViewColors::shared();
    const double scale = ViewTheme::current().textScale();
    const double total = width();
    const double w = Layout::nodeWidth(total, qint64(k));
    const double c = Layout::circle(w);
    // The links share what the nodes leave: three nodes of 80 in a width of 300 leave 60, so each
    // link is 30 wide. The nodes then start at 0, 110 and 220, and the links at 80 and 190. A
    // single node has no link, and the test avoids a division by zero.
    const double linkWidth = k > 1 ? (total - double(k) * w) / double(k - 1) : 0;
    // The animation's value counts only while it runs; at rest the new grades are drawn in full.
    const double p = isFading() ? m_fade->currentValue().toDouble() : 1.0;
    const qreal dpr = devicePixelRatioF();

    // Bounded by both lists: a link is drawn only between two nodes, and a missing grade leaves a
    // gap.
    for (std::size_t i = 0; i + 1 < k && i < m_links.size(); ++i) {
        const double left = double(i + 1) * w + double(i) * linkWidth;
        const double band = Layout::lineTop(w);
        const auto paintLink = [&](LinkGrade grade, double opacity) {
            if (opacity <= 0)
                return;
            painter.save();
            painter.setOpacity(opacity);
            const QColor colour = kitColor(CallUI::LinkColors::of(grade));
            QPainterPath bar;
            // The bar and the badge share a centre line at band + 12: the bar starts 9 down and is
            // 6 high, the badge is 24 high. Half the badge's width, 12, is likewise taken off to
            // centre it along the link.
            bar.addRoundedRect(QRectF(left, band + 9, linkWidth, 6), 3, 3);
            painter.fillPath(bar, withOpacity(colour, Layout::lineOpacity(grade)));
            if (const auto badge = Layout::badge(grade))
                painter.drawImage(QPointF(left + linkWidth / 2 - 12, band),
                                  disc(24, dpr, colors.diagramBadgeFill, colour, badgeSymbol(*badge),
                                       KitIcons::boxFor(11 * scale), colour, KitIcons::Weight::bold));
            painter.restore();
        };
        const LinkGrade from = i < m_from.size() ? m_from[i] : m_links[i];
        // Only a link whose grade changed is drawn twice, with opacities that add up to 1: at p =
        // 0.25 the old look has 0.75 and the new one 0.25. The other links stay steady through the
        // fade.
        if (from != m_links[i] && p < 1) {
            paintLink(from, 1 - p);
            paintLink(m_links[i], p);
        } else {
            paintLink(m_links[i], 1);
        }
    }

    // The labels' sizes and lines are measured once for each width and text scale.
    if (m_labelsWidth != w || m_labelsScale != scale) {
        m_labels.clear();
        for (const Node& node : m_nodes) {
            NodeLabel label;
            label.font = KitFonts::font(labelSize(node.label, w, scale), QFont::Normal);
            const QFontMetricsF metrics(label.font);
            label.lineHeight = metrics.height();
            // A word too long even at the smallest size is cut rather than spilling over.
            for (const QString& line : twoLines(node.label, metrics, w))
                label.lines << metrics.elidedText(line, Qt::ElideRight, w);
            m_labels.push_back(std::move(label));
        }
        m_labelsWidth = w;
        m_labelsScale = scale;
    }
    for (std::size_t i = 0; i < k; ++i) {
        const double left = double(i) * (w + linkWidth);
        painter.drawImage(QPointF(left + (w - c) / 2, 0), disc(c, dpr, colors.diagramNodeFill, colors.diagramNodeBorder,
                                                              m_nodes[i].symbol, KitIcons::boxFor(0.4 * c * scale),
                                                              colors.textSecondary));
        // There is one label for each node here: setDiagram() marks the labels stale whenever the
        // nodes change, and the block above measures them again.
        const NodeLabel& label = m_labels[i];
        painter.setFont(label.font);
        painter.setPen(colors.textSecondary);
        double y = c + 6;
        for (const QString& line : label.lines) {
            painter.drawText(QRectF(left, y, w, label.lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
            y += label.lineHeight;
        }
    }
}

LinkDiagramCard::LinkDiagramCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linkDiagramCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 8, 14);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = asHeading(new QLabel(LinkDiagramTexts::title, this));
    header->addWidget(m_title, 1);
    m_close = new CloseButton(this);
    connect(m_close, &QAbstractButton::clicked, this, &LinkDiagramCard::closeRequested);
    header->addWidget(m_close);
    column->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so its labels wrap to the card and no
    // horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 6, 0);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_content);
    // The card's own fill shows through (the scroll area paints its widget by default).
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);
    m_scroll->setFixedHeight(0);
    column->addWidget(m_scroll);
    // Any height beyond the content goes below it, which keeps the header and the blocks at the
    // top.
    column->addStretch(1);
    // The labels and rules get their colours when they are made, so a theme change has to make
    // them again, not just repaint.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        restyle();
        rebuild();
    });
    restyle();
    // Built from the default report at once: setReport() returns early for an equal one, and the
    // card would otherwise stay empty.
    rebuild();
}

double LinkDiagramCard::scrollHeight(double maxHeight, double contentHeight)
{
    // With 200 left after `chrome`, content of 340 gets 200 and content of 120 keeps its 120. A
    // limit smaller than `chrome` gives 0, never a negative height.
    return std::min(std::max(maxHeight - chrome, 0.0), contentHeight);
}

void LinkDiagramCard::setReport(const CallLinkReport& report)
{
    // An equal report keeps the widgets, and with them the scroll layout and any running fade.
    if (report == m_report)
        return;
    m_report = report;
    rebuild();
}

void LinkDiagramCard::setMaxHeight(double height)
{
    if (height == m_maxHeight)
        return;
    m_maxHeight = height;
    fitHeight();
}

int LinkDiagramCard::ruleCount() const
{
    return int(m_rules.size());
}

QStringList LinkDiagramCard::notes() const
{
    QStringList out;
    // Holds what addNote() made; the headings and the fine print at the end are not among them.
    for (const QLabel* label : m_notes)
        out << label->text();
    return out;
}

void LinkDiagramCard::restyle()
{
    m_title->setFont(ViewTheme::current().sizeFont(20, QFont::DemiBold));
    tint(m_title, CallViewColors::shared().text);
}

void LinkDiagramCard::rebuild()
{
    // The blocks follow the report: few widgets, made again when it changes.
    const std::vector<std::vector<LinkGrade>> before = [&] {
        // The grades are copied out first, because the old rows are about to be dropped and their
        // pointers cleared.
        std::vector<std::vector<LinkGrade>> grades;
        for (const DiagramRow* row : m_voiceRows)
            grades.push_back(row->links());
        return grades;
    }();
    const std::vector<LinkGrade> signalBefore = m_signalRow ? m_signalRow->links() : std::vector<LinkGrade>{};
    // Deleting a layout item does not delete its widget, so the two are handled apart; spacings
    // have no widget. deleteLater() waits for the event loop, and without hide() the old blocks
    // would show among the new ones until then.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_voiceRows.clear();
    m_notes.clear();
    m_rules.clear();
    const CallViewColors& colors = CallViewColors::shared();
    const auto addNote = [&](const QString& text, QColor colour, bool inBlock = false) {
        QLabel* label = note(text, colour, m_content, inBlock);
        m_notes.push_back(label);
        m_column->addWidget(label);
    };
    const auto addRow = [&](std::vector<DiagramRow::Node> nodes, std::vector<LinkGrade> links,
                            const std::vector<LinkGrade>& was) {
        m_column->addSpacing(6);
        auto* row = new DiagramRow(m_content);
        // Set the old grades first, so that a changed one on screen fades.
        if (isVisible() && was.size() == links.size())
            row->setDiagram(nodes, was);
        // If the call above was skipped, the row still has no links and takes these without a
        // fade. If it was made, this is the row's second diagram, and a differing grade starts the
        // animation.
        row->setDiagram(std::move(nodes), std::move(links));
        m_column->addWidget(row);
        return row;
    };
    m_column->addWidget(heading(LinkDiagramTexts::voiceTitle, m_content));
    if (m_report.voice.empty())
        addNote(LinkDiagramTexts::noVoice, colors.textSecondary);
    for (std::size_t i = 0; i < m_report.voice.size(); ++i) {
        const VoiceLeg& leg = m_report.voice[i];
        // Divides neighbours only: three legs get two rules, a single leg none.
        if (i > 0) {
            m_column->addSpacing(12);
            auto* rule = new QWidget(m_content);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette palette = rule->palette();
            palette.setColor(QPalette::Window, colors.diagramDivider);
            rule->setPalette(palette);
            m_rules.push_back(rule);
            m_column->addWidget(rule);
            m_column->addSpacing(12);
        }
        std::vector<DiagramRow::Node> nodes{{QStringLiteral("person.fill"), LinkDiagramTexts::you}};
        if (leg.path == VoicePath::relay)
            nodes.push_back({QStringLiteral("cloud"), LinkDiagramTexts::relayServer});
        nodes.push_back({QStringLiteral("person"), leg.name});
        // One grade covers the whole leg: a relayed one has three nodes and so two equal links,
        // another has two nodes and one link.
        std::vector<LinkGrade> links(nodes.size() - 1, leg.grade);
        // One element for the reader, all of the block: its diagram's nodes, then its notes.
        QStringList spoken;
        // Gathered before `nodes` is moved into the row on the way to addRow(); afterwards the
        // labels would be gone.
        for (const DiagramRow::Node& node : nodes)
            spoken << node.label;
        spoken << leg.pathText() << leg.numbers() << leg.note;
        // Old grades are matched by the leg's place in the list. A leg that gains or loses the
        // relay node has a different number of links, so addRow() shows it without a fade.
        DiagramRow* row = addRow(std::move(nodes), std::move(links), i < before.size() ? before[i] : std::vector<LinkGrade>{});
        row->setAccessibleName(spoken.join(QStringLiteral(". ")));
        m_voiceRows.push_back(row);
        // The block is one element to a reader, its diagram's: the notes it names are not read again.
        addNote(leg.pathText(), colors.textSecondary, true);
        addNote(leg.numbers(), colors.textSecondary, true);
        addNote(leg.note, kitColor(CallUI::LinkColors::of(leg.grade)), true);
    }
    if (m_report.narrowChannel)
        addNote(LinkDiagramTexts::narrowChannel, colors.textSecondary);
    m_column->addSpacing(18);
    m_column->addWidget(heading(LinkDiagramTexts::signalTitle, m_content));
    // This row has three nodes and two links in each report, so after the first build the old
    // grades match in number. It replaces the pointer to the row scheduled for deletion above.
    m_signalRow = addRow({{QStringLiteral("person.fill"), LinkDiagramTexts::you},
                          {QStringLiteral("server.rack"), LinkDiagramTexts::ourServer},
                          {QStringLiteral("person"), m_report.peerLabel}},
                         {m_report.signalNear, m_report.signalFar()}, signalBefore);
    // One element for the reader: its nodes in their order.
    m_signalRow->setAccessibleName(LinkDiagramTexts::you + QStringLiteral(". ") + LinkDiagramTexts::ourServer
                                   + QStringLiteral(". ") + m_report.peerLabel);
    addNote(m_report.signalNote, colors.textSecondary);
    m_column->addSpacing(8);
    auto* fine = new QLabel(LinkDiagramTexts::signalFine, m_content);
    fine->setWordWrap(true);
    followTextSize(fine, 14);
    tint(fine, colors.diagramFine);
    m_column->addWidget(fine);
    // Fitted now, since the layout request of the new widgets is posted and arrives only later.
    fitHeight();
}

bool LinkDiagramCard::eventFilter(QObject* watched, QEvent* event)
{
    // A resize matters as well as a layout request, because a new width can wrap the notes into
    // more or fewer lines.
    if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void LinkDiagramCard::fitHeight()
{
    // The column's own hint: the scroll area lays its widget out at that height too.
    m_contentHeight = m_column->sizeHint().height();
    const int height = int(std::ceil(scrollHeight(m_maxHeight, m_contentHeight)));
    // A new height resizes the content and can bring another event back here; leaving an equal
    // height alone ends that round.
    if (m_scroll->height() != height)
        m_scroll->setFixedHeight(height);
    // The bar is allowed only when something is cut off. Because the height was rounded up, a
    // fraction of a pixel cannot call it up.
    m_scroll->setVerticalScrollBarPolicy(m_contentHeight > height ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

namespace {

void paintCardShape(QPainter& painter, QSizeF size)
{
    const CallViewColors& colors = CallViewColors::shared();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colors.diagramCard);
    painter.setPen(QPen(colors.diagramBorder, 1));
    // Inset by half the pen, so that the 1 wide outline covers the outermost unit, 0 to 1, instead
    // of being half cut off and blurred over two.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), LinkDiagramCard::cornerRadius,
                            LinkDiagramCard::cornerRadius);
}

} // namespace

void LinkDiagramCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The card drawn small once, its corners kept and its straight middle stretched: a
    // resize repaints it whole, and an antialiased fill of the whole card would be most of it.
    constexpr int margin = int(cornerRadius) + 2;
    // Two corners with a single unit between them: a radius of 20, for example, gives a margin of
    // 22 and a small card of 45.
    constexpr int small = 2 * margin + 1;
    // Below this size the corner pieces would overlap, so the shape is painted directly.
    if (width() < small || height() < small) {
        paintCardShape(painter, size());
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // Made on the first paint and again when the density changes, as when the window moves to
    // another screen.
    if (m_cardShape.isNull() || m_cardShape.devicePixelRatio() != dpr) {
        m_cardShape = QPixmap(QSize(small, small) * dpr);
        m_cardShape.setDevicePixelRatio(dpr);
        m_cardShape.fill(Qt::transparent);
        QPainter shape(&m_cardShape);
        paintCardShape(shape, QSizeF(small, small));
    }
    // The corners as drawn, the outline's straight runs stretched from the small card's
    // middle, and the inside, opaque, filled plainly.
    const int w = width(), h = height();
    const auto piece = [&](const QRect& target, const QRect& source) {
        // The target is in logical units but the source is in the pixmap's own pixels, hence the
        // scaling: at density 2, a source x of 22 becomes 44.
        painter.drawPixmap(QRectF(target), m_cardShape,
                           QRectF(source.x() * dpr, source.y() * dpr, source.width() * dpr, source.height() * dpr));
    };
    // Where the right and bottom corners begin in the small card: with a margin of 22 and a size
    // of 45 that is 23, just past the middle unit at 22.
    const int far = small - margin;
    piece(QRect(0, 0, margin, margin), QRect(0, 0, margin, margin));
    piece(QRect(w - margin, 0, margin, margin), QRect(far, 0, margin, margin));
    piece(QRect(0, h - margin, margin, margin), QRect(0, far, margin, margin));
    piece(QRect(w - margin, h - margin, margin, margin), QRect(far, far, margin, margin));
    constexpr int rim = 2;
    // The edge pieces take one unit from the small card's middle, where the outline is straight,
    // so stretching it along the edge does not distort it.
    piece(QRect(margin, 0, w - 2 * margin, rim), QRect(margin, 0, 1, rim));
    piece(QRect(margin, h - rim, w - 2 * margin, rim), QRect(margin, small - rim, 1, rim));
    piece(QRect(0, margin, rim, h - 2 * margin), QRect(0, margin, rim, 1));
    piece(QRect(w - rim, margin, rim, h - 2 * margin), QRect(small - rim, margin, rim, 1));
    const QColor inside = CallViewColors::shared().diagramCard;
    // Three fills complete the card: the middle column between the top and bottom rims, then the
    // strips at left and right between the corners. With the eight pieces they meet without gap or
    // overlap, so a change to `margin` or `rim` has to reach all of them.
    painter.fillRect(QRect(margin, rim, w - 2 * margin, h - 2 * rim), inside);
    painter.fillRect(QRect(rim, margin, margin - rim, h - 2 * margin), inside);
    painter.fillRect(QRect(w - margin, margin, margin - rim, h - 2 * margin), inside);
}

} // namespace qelt
