#include "ChatInfo/InfoRowLabels.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

QColor pick(const KitColorPick& color)
{
    return color ? color(ViewTheme::current().colors()) : ViewTheme::current().colors().text;
}

QColor textColor(const KitColors& c)
{
    return c.text;
}

QColor secondaryColor(const KitColors& c)
{
    return c.textSecondary;
}

QColor primaryColor(const KitColors& c)
{
    return c.primary;
}

// A plain-text label whose font and colour follow the theme.
QLabel* themedLabel(const QString& text, KitTextStyle style, KitColorPick color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Inside a button a label would take the button's text role and lose its colour.
    label->setForegroundRole(QPalette::WindowText);
    const auto restyle = [label, style, color = std::move(color)] {
        followTextStyle(label, style);
        setTextColor(label, pick(color));
    };
    restyle();
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, label, restyle);
    return label;
}

// A row's title has no line limit: at a large text scale or in a narrow panel it wraps
// and the row grows, rather than being clipped at the row's edge. It takes the row's free
// room (a wrapping label alone would ask for less than one line's width and wrap early).
QLabel* rowTitle(const QString& text, KitColorPick color, QWidget* parent)
{
    QLabel* label = themedLabel(text, KitTextStyle::body, std::move(color), parent);
    label->setWordWrap(true);
    return label;
}

// The trailing chevron: the system font's 11, semibold, in textSecondary; the text scale
// leaves it as it is.
InfoIcon* chevron(QWidget* parent)
{
    auto* icon = new InfoIcon(QStringLiteral("chevron.right"), secondaryColor, 11.0, 13, parent);
    icon->setWeight(KitIcons::Weight::semibold);
    return icon;
}

// The room a spacer keeps after the title: its own least length, with the row's spacing on
// its far side (a spacer item takes none of the layout's, and the next item brings one).
void titleRoom(QHBoxLayout* row, int least)
{
    row->addSpacing(least + row->spacing());
}

QHBoxLayout* rowLayout(QWidget* row, int padding, int minimumHeight)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->setSpacing(12);
    row->setMinimumHeight(minimumHeight);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return layout;
}

} // namespace

InfoIcon::InfoIcon(QString systemImage, KitColorPick color, std::optional<double> pointSize, int width,
                   QWidget* parent)
    : QWidget(parent)
    , m_systemImage(std::move(systemImage))
    , m_color(std::move(color))
    , m_pointSize(pointSize)
    , m_width(width)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row's title says what the symbol shows.
    setAccessibleHidden(this);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void InfoIcon::setSystemImage(const QString& systemImage)
{
    if (systemImage == m_systemImage)
        return;
    m_systemImage = systemImage;
    update();
}

void InfoIcon::setWeight(KitIcons::Weight weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    update();
}

double InfoIcon::glyph() const
{
    const ViewTheme& theme = ViewTheme::current();
    const double size = m_pointSize ? *m_pointSize : KitFonts::baseSize(KitTextStyle::body) * theme.textScale();
    return KitIcons::boxFor(size);
}

QSize InfoIcon::sizeHint() const
{
    return {m_width, int(std::ceil(glyph()))};
}

void InfoIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double g = glyph();
    KitIcons::paint(p, m_systemImage, QRectF((width() - g) / 2, (height() - g) / 2, g, g), pick(m_color), m_weight);
}

InfoLineLabel::InfoLineLabel(QString text, KitTextStyle style, KitColorPick color, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(style)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(m_text);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void InfoLineLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QString InfoLineLabel::shownText() const
{
    const QFontMetrics metrics(ViewTheme::current().styleFont(m_style));
    return metrics.elidedText(m_text, Qt::ElideRight, width());
}

QSize InfoLineLabel::sizeHint() const
{
    const QFontMetrics metrics(ViewTheme::current().styleFont(m_style));
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize InfoLineLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void InfoLineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(ViewTheme::current().styleFont(m_style));
    p.setPen(pick(m_color));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

InfoNavigationRow::InfoNavigationRow(std::optional<QString> icon, const QString& title, std::optional<QString> value,
                                     QWidget* parent)
    : QWidget(parent)
    , m_title(rowTitle(title, textColor, this))
    , m_value(themedLabel(value.value_or(QString()), KitTextStyle::body, secondaryColor, this))
{
    QHBoxLayout* row = rowLayout(this, 12, 40);
    if (icon) {
        m_icon = new InfoIcon(*icon, secondaryColor, std::nullopt, InfoIcon::columnWidth, this);
        row->addWidget(m_icon);
    }
    row->addWidget(m_title, 1);
    titleRoom(row, 4);
    row->addWidget(m_value);
    row->addWidget(chevron(this));
    m_value->setVisible(value.has_value());
}

void InfoNavigationRow::setValue(const std::optional<QString>& value)
{
    m_value->setText(value.value_or(QString()));
    m_value->setVisible(value.has_value());
}

InfoToggleRow::InfoToggleRow(const QString& icon, const QString& title, HubBinding isOn, QWidget* parent)
    : QWidget(parent)
    , m_icon(new InfoIcon(icon, secondaryColor, std::nullopt, InfoIcon::columnWidth, this))
    , m_title(rowTitle(title, textColor, this))
    , m_switch(new HubSwitch(this))
    , m_isOn(std::move(isOn))
{
    QHBoxLayout* row = rowLayout(this, 12, 40);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    titleRoom(row, 8);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_switch->setAccessibleName(title);
    // The switch asks for the value it was flipped to, then shows what its owner holds.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        if (m_isOn.set)
            m_isOn.set(checked);
        refresh();
    });
    refresh();
}

void InfoToggleRow::setIcon(const QString& systemImage)
{
    m_icon->setSystemImage(systemImage);
}

void InfoToggleRow::refresh()
{
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_isOn.get ? m_isOn.get() : false);
    m_switch->update();
}

InfoAddRow::InfoAddRow(const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(rowTitle(title, textColor, this))
{
    QHBoxLayout* row = rowLayout(this, 10, 48);
    // The disc is painted by the row into this place; a spacer takes no spacing of the
    // layout's, so the 12 after the disc come with it.
    row->addSpacing(34 + 12);
    row->addWidget(m_title, 1);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void InfoAddRow::paintEvent(QPaintEvent*)
{
    const QColor primary = ViewTheme::current().colors().primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(10, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(primary, 0.14));
    p.drawEllipse(disc);
    const double g = KitIcons::boxFor(15);
    KitIcons::paint(p, m_icon, QRectF(disc.center().x() - g / 2, disc.center().y() - g / 2, g, g), primary,
                    KitIcons::Weight::medium);
}

InfoTintedRow::InfoTintedRow(const QString& icon, const QString& title, KitColorPick tint, QWidget* parent)
    : QWidget(parent)
    , m_tint(std::move(tint))
    , m_title(rowTitle(title, m_tint, this))
    , m_spinner(new KitSpinner(13, this))
{
    QHBoxLayout* row = rowLayout(this, 12, 40);
    row->addWidget(new InfoIcon(icon, m_tint, std::nullopt, InfoIcon::columnWidth, this));
    row->addWidget(m_title, 1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // The spinner's place is kept while it is hidden, so the title never moves.
    QSizePolicy keep = m_spinner->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_spinner->setSizePolicy(keep);
    m_spinner->hide();
}

void InfoTintedRow::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
}

InfoActionRow::InfoActionRow(const QString& icon, const QString& title, QWidget* parent)
    : InfoTintedRow(icon, title, primaryColor, parent)
{
}

InfoListRow::InfoListRow(Content content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_avatar(new UserAvatar(m_content.avatar, this))
    , m_title(new InfoLineLabel(m_content.title, KitTextStyle::body, textColor, this))
{
    QHBoxLayout* row = rowLayout(this, 10, 50);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addStretch(1);
    texts->addWidget(m_title);
    if (m_content.subtitle) {
        m_subtitle = new InfoLineLabel(*m_content.subtitle, KitTextStyle::caption, secondaryColor, this);
        texts->addWidget(m_subtitle);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    titleRoom(row, 0);
    if (m_content.badge) {
        m_badge = themedLabel(*m_content.badge, KitTextStyle::caption, secondaryColor, this);
        m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(m_badge);
    }
    if (m_content.chevron)
        row->addWidget(chevron(this));
}

} // namespace qelt
