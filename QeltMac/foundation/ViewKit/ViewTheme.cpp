#include "ViewKit/ViewTheme.h"

#include "Appearance/QeltColors.h"
#include "Appearance/SectionTints.h"
#include "Shell/ThemeBridge.h"
#include "ViewKit/KitIcons.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QtMath>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextDocument>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace qelt {

QColor kitColor(const RGBAColor& color)
{
    return QColor::fromRgbF(float(color.r), float(color.g), float(color.b), float(color.a));
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor systemColor(SystemColor color, bool dark)
{
    switch (color) {
    case SystemColor::green: return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case SystemColor::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case SystemColor::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case SystemColor::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case SystemColor::gray: return QColor(142, 142, 147);
    case SystemColor::yellow: return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case SystemColor::indigo: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case SystemColor::pink: return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
    case SystemColor::purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case SystemColor::teal: return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    }
    return {};
}

QColor systemColor(SystemColor color)
{
    return systemColor(color, ViewTheme::current().colors().palette.isDark());
}

KitColors KitColors::fromPalette(const Palette& palette)
{
    return fromColorSet(QeltColors::fromPalette(palette));
}

KitColors KitColors::fromColorSet(const QeltColors& set)
{
    KitColors c;
    c.palette = set.palette;
    c.primary = kitColor(set.primary);
    c.secondary = kitColor(set.secondary);
    c.onPrimary = kitColor(set.onPrimary);
    c.background = kitColor(set.background);
    c.surface = kitColor(set.surface);
    c.card = kitColor(set.card);
    c.text = kitColor(set.text);
    c.textSecondary = kitColor(set.textSecondary);
    c.danger = kitColor(set.danger);
    c.onDanger = kitColor(set.onDanger);
    c.divider = kitColor(set.divider);
    c.inputBorder = kitColor(set.inputBorder);
    c.selection = kitColor(set.selection);
    c.hover = kitColor(set.hover);
    c.accent = kitColor(set.accent);
    c.onAccent = kitColor(SectionTints::inkOn(set.accent, set.onAccent));
    c.sectionTint = kitColor(SectionTints::readableSectionTint(set.palette));
    c.warningTint = kitColor(SectionTints::tintForContrast(set.palette));
    c.systemTint = kitColor(set.palette.systemTint());
    return c;
}

namespace KitFonts {

namespace {

// The kit's styles are the core's, one for one: the sizes live in one table.
TextStyle coreStyle(KitTextStyle style)
{
    switch (style) {
    case KitTextStyle::largeTitle: return TextStyle::largeTitle;
    case KitTextStyle::title: return TextStyle::title;
    case KitTextStyle::title2: return TextStyle::title2;
    case KitTextStyle::title3: return TextStyle::title3;
    case KitTextStyle::headline: return TextStyle::headline;
    case KitTextStyle::subheadline: return TextStyle::subheadline;
    case KitTextStyle::body: return TextStyle::body;
    case KitTextStyle::callout: return TextStyle::callout;
    case KitTextStyle::footnote: return TextStyle::footnote;
    case KitTextStyle::caption: return TextStyle::caption;
    case KitTextStyle::caption2: return TextStyle::caption2;
    }
    return TextStyle::body;
}

} // namespace

double baseSize(KitTextStyle style)
{
    return TextStyles::baseSize(coreStyle(style));
}

QFont::Weight defaultWeight(KitTextStyle style)
{
    return TextStyles::defaultWeight(coreStyle(style)) == FontWeight::semibold ? QFont::DemiBold : QFont::Normal;
}

QFont font(double pixelSize, QFont::Weight weight)
{
    // The shell's font, with the weight the kit asks for.
    QFont f = qeltFont(FontChoice{pixelSize, FontWeight::regular, FontDesign::standard});
    f.setWeight(weight);
    return f;
}

void resolveAhead()
{
    // Qt keeps font engines, and the faces they read, per thread: the GUI thread makes its
    // own whatever is made here, and each one made here only held the font database's
    // lock the GUI thread waits on. What every thread shares is what the database finds
    // once for the family and each script, its fallback families, the same for every
    // size and weight: one font finds them.
    // Latin, Cyrillic and digits: the scripts of the list's first texts.
    QFontMetricsF(font(baseSize(KitTextStyle::body), QFont::Normal)).horizontalAdvance(QStringLiteral("Чаты Ab 12:40"));
}

} // namespace KitFonts

ViewTheme::ViewTheme(KitColors colors, double textScale, QObject* parent)
    : QObject(parent)
    , m_colors(std::move(colors))
    , m_textScale(textScale)
{
}

ViewTheme& ViewTheme::current()
{
    static ViewTheme* theme = new ViewTheme();
    // The watch needs the application: the first use on its thread once there is one starts it.
    if (!theme->m_zoneMidnight && qGuiApp && QThread::currentThread() == qGuiApp->thread())
        theme->watchTimeZone();
    return *theme;
}

void ViewTheme::watchTimeZone()
{
    m_zoneMidnight = new QTimer(this);
    m_zoneMidnight->setSingleShot(true);
    connect(m_zoneMidnight, &QTimer::timeout, this, [this] {
        checkTimeZone();
        armZoneMidnight();
    });
    armZoneMidnight();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            checkTimeZone();
    });
}

void ViewTheme::armZoneMidnight()
{
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(m_zone);
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1), m_zone);
    m_zoneMidnight->start(int(std::clamp<qint64>(now.msecsTo(next), 1000, 25LL * 3600 * 1000)));
}

void ViewTheme::checkTimeZone()
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.id() == m_zone.id())
        return;
    m_zone = std::move(zone);
    // Midnight moved with the zone.
    if (m_zoneMidnight)
        armZoneMidnight();
    Q_EMIT timeZoneChanged();
}

void ViewTheme::follow(ThemeBridge& bridge)
{
    m_colors = KitColors::fromColorSet(bridge.colors());
    m_textScale = bridge.textScale().value;
    Q_EMIT changed();
    connect(&bridge, &ThemeBridge::colorsChanged, this,
            [this](const QeltColors& colors) { setColors(KitColors::fromColorSet(colors)); });
    connect(&bridge, &ThemeBridge::textScaleChanged, this, [this](TextScale scale) { setTextScale(scale.value); });
}

void ViewTheme::setColors(const KitColors& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    // The icons drawn ahead for the look before are not the ones its followers paint now.
    KitIcons::dropDrawnAhead();
    Q_EMIT changed();
}

void ViewTheme::setTextScale(double scale)
{
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    KitIcons::dropDrawnAhead();
    Q_EMIT changed();
}

QFont ViewTheme::styleFont(KitTextStyle style, std::optional<QFont::Weight> weight) const
{
    return KitFonts::font(KitFonts::baseSize(style) * m_textScale, weight.value_or(KitFonts::defaultWeight(style)));
}

QFont ViewTheme::sizeFont(double size, QFont::Weight weight) const
{
    return KitFonts::font(size * m_textScale, weight);
}

int ViewTheme::sideForText(int side, KitTextStyle style, std::optional<QFont::Weight> weight) const
{
    if (m_textScale == 1.0)
        return side;
    const QFont::Weight w = weight.value_or(KitFonts::defaultWeight(style));
    const int usual = QFontMetrics(KitFonts::font(KitFonts::baseSize(style), w)).height();
    return std::max(0, side + QFontMetrics(styleFont(style, weight)).height() - usual);
}

std::vector<QFont> ViewTheme::firstPageFonts() const
{
    const std::pair<KitTextStyle, std::optional<QFont::Weight>> first[] = {
        {KitTextStyle::body, QFont::DemiBold},     // a row's name, the list's heading
        {KitTextStyle::callout, std::nullopt},     // a row's message
        {KitTextStyle::callout, QFont::Bold},      // an unread row's
        {KitTextStyle::caption, std::nullopt},     // a row's time
        {KitTextStyle::caption, QFont::DemiBold},  // an unread row's
        {KitTextStyle::subheadline, QFont::Bold},  // the archive row
        {KitTextStyle::title2, QFont::Bold},       // the list's title
        {KitTextStyle::title, QFont::DemiBold},    // the empty chat pane's title
        {KitTextStyle::body, std::nullopt},        // its hint, the search field
        {KitTextStyle::footnote, std::nullopt},    // its shortcuts
    };
    std::vector<QFont> fonts;
    for (const auto& [style, weight] : first)
        fonts.push_back(styleFont(style, weight));
    return fonts;
}

namespace {

using ColorField = QColor KitColors::*;

// The theme's colours a text is given and those a ground is, in the order a given colour
// is matched: the first field of the same colour wins. A text in a ground's colour (white
// on a picture) and a ground in a text's colour are their own: they stay as given.
constexpr ColorField textFields[] = {
    &KitColors::text,    &KitColors::textSecondary, &KitColors::onPrimary,   &KitColors::onAccent,
    &KitColors::onDanger, &KitColors::primary,      &KitColors::danger,      &KitColors::accent,
    &KitColors::sectionTint, &KitColors::warningTint, &KitColors::secondary};
constexpr ColorField backgroundFields[] = {&KitColors::background, &KitColors::surface, &KitColors::card,
                                           &KitColors::selection, &KitColors::hover};

// One palette role of a widget that holds a theme colour, maybe at an opacity.
struct Followed {
    ColorField field;
    double opacity;
    // A desktop colour followed in its variant for the theme, in place of a field.
    std::optional<SystemColor> system = std::nullopt;
};

struct Follower {
    std::map<QPalette::ColorRole, Followed> roles;
};

const char* const followerKey = "qeltThemeFollower";

// The field the colour is, at its opacity, among the current theme's; none for a colour
// of its own.
template<std::size_t N>
std::optional<Followed> fieldOf(const QColor& color, const ColorField (&fields)[N])
{
    const KitColors& colors = ViewTheme::current().colors();
    for (const ColorField field : fields) {
        const QColor& theme = colors.*field;
        if (theme.rgb() != color.rgb() || theme.alpha() == 0)
            continue;
        return Followed{field, color.alphaF() / theme.alphaF()};
    }
    return std::nullopt;
}

void reapply(QWidget* widget, const Follower& follower)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPalette palette = widget->palette();
    for (const auto& [role, followed] : follower.roles)
        palette.setColor(role, followed.system ? systemColor(*followed.system)
                                               : withOpacity(colors.*(followed.field), followed.opacity));
    widget->setPalette(palette);
}

// A widget given a theme colour keeps that colour of the theme in force: a change of theme
// gives it the new one, so a text made once never stays in the old theme's colour on the
// new background. A colour of its own is left as it was given.
void follow(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const std::optional<Followed>& field)
{
    auto* follower = widget->property(followerKey).value<Follower*>();
    if (!follower && !field)
        return;
    if (!follower) {
        auto owned = std::make_shared<Follower>();
        follower = owned.get();
        widget->setProperty(followerKey, QVariant::fromValue(follower));
        QObject::connect(&ViewTheme::current(), &ViewTheme::changed, widget,
                         [widget, owned] { reapply(widget, *owned); });
    }
    for (const QPalette::ColorRole role : roles) {
        if (field)
            follower->roles[role] = *field;
        else
            follower->roles.erase(role);
    }
}

template<std::size_t N>
void follow(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const QColor& color,
            const ColorField (&fields)[N])
{
    follow(widget, roles, fieldOf(color, fields));
}

// What a widget's font follows: how it is made at a scale, the size and weight last set and
// the scale they were set at.
struct FontFollower {
    std::function<QFont(const ViewTheme&)> make;
    double pointSize = 0;
    int weight = 0;
    double scale = 0;
    QMetaObject::Connection connection;
};

const char* const fontFollowerKey = "qeltFontFollower";

void applyFollowedFont(QWidget* widget, FontFollower& follower, bool first)
{
    const ViewTheme& theme = ViewTheme::current();
    const QFont made = follower.make(theme);
    QFont font = made;
    if (!first) {
        // Only the size, and the weight while the view kept it, are the theme's; the rest
        // is the widget's own.
        font = widget->font();
        font.setPointSizeF(made.pointSizeF());
        if (font.weight() == follower.weight)
            font.setWeight(made.weight());
    }
    widget->setFont(font);
    follower.pointSize = font.pointSizeF();
    follower.weight = font.weight();
    follower.scale = theme.textScale();
}

void followFont(QWidget* widget, std::function<QFont(const ViewTheme&)> make)
{
    auto* follower = widget->property(fontFollowerKey).value<FontFollower*>();
    if (!follower) {
        auto owned = std::make_shared<FontFollower>();
        follower = owned.get();
        widget->setProperty(fontFollowerKey, QVariant::fromValue(follower));
        owned->connection = QObject::connect(&ViewTheme::current(), &ViewTheme::changed, widget, [widget, owned] {
            if (qFuzzyCompare(owned->scale, ViewTheme::current().textScale()))
                return;
            if (!qFuzzyCompare(widget->font().pointSizeF(), owned->pointSize)) {
                // The view gave it a font of its own since: it keeps that one.
                widget->setProperty(fontFollowerKey, QVariant());
                QObject::disconnect(owned->connection);
                return;
            }
            applyFollowedFont(widget, *owned, false);
        });
    }
    follower->make = std::move(make);
    applyFollowedFont(widget, *follower, true);
}

} // namespace

void followTextStyle(QWidget* widget, KitTextStyle style, std::optional<QFont::Weight> weight)
{
    followFont(widget, [style, weight](const ViewTheme& theme) { return theme.styleFont(style, weight); });
}

void followTextSize(QWidget* widget, double size, QFont::Weight weight)
{
    followFont(widget, [size, weight](const ViewTheme& theme) { return theme.sizeFont(size, weight); });
}

void relayOutRowsOnTextScale(QAbstractItemView* view)
{
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, view,
                     [view, scale = ViewTheme::current().textScale()]() mutable {
                         const double now = ViewTheme::current().textScale();
                         if (qFuzzyCompare(now, scale))
                             return;
                         scale = now;
                         // Queued: the delegates' own caches are dropped by their answers.
                         QMetaObject::invokeMethod(view, &QAbstractItemView::doItemsLayout, Qt::QueuedConnection);
                     });
}

QLabel* kitLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Names, bios and message texts come from people: a "<b>" in them is text, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel* kitLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, const QColor& color,
                 QWidget* parent)
{
    QLabel* label = kitLabel(text, ViewTheme::current().styleFont(style, weight), color, parent);
    followTextStyle(label, style, weight);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
    follow(widget, {QPalette::WindowText, QPalette::Text}, color, textFields);
}

void setTextColor(QWidget* widget, QColor KitColors::*field)
{
    const QColor& color = ViewTheme::current().colors().*field;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
    follow(widget, {QPalette::WindowText, QPalette::Text}, Followed{field, 1.0});
}

void setTextColor(QWidget* widget, SystemColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, systemColor(color));
    palette.setColor(QPalette::Text, systemColor(color));
    widget->setPalette(palette);
    follow(widget, {QPalette::WindowText, QPalette::Text}, Followed{nullptr, 1.0, color});
}

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString plainMenuText(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

void fillWithBackground(QWidget& widget)
{
    widget.setAutoFillBackground(true);
    const QColor& color = ViewTheme::current().colors().background;
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    follow(&widget, {QPalette::Window}, color, backgroundFields);
}

void fillWith(QWidget& widget, QColor KitColors::*field)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, ViewTheme::current().colors().*field);
    widget.setPalette(palette);
    follow(&widget, {QPalette::Window}, Followed{field, 1.0});
}

QScrollArea* plainScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

namespace {

// Turns the wheel's turn over the strip into a sideways move.
class SidewaysWheel final : public QObject {
public:
    explicit SidewaysWheel(QScrollArea* area) : QObject(area), m_area(area) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_area->horizontalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        const int step = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                          : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
        // A strip at its end lets the turn go on to what holds it.
        const int before = bar->value();
        bar->setValue(before - step);
        return bar->value() != before;
    }

private:
    QScrollArea* m_area;
};

} // namespace

QScrollArea* sidewaysStrip(QWidget* parent)
{
    auto* strip = new QScrollArea(parent);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFocusPolicy(Qt::NoFocus);
    strip->viewport()->installEventFilter(new SidewaysWheel(strip));
    return strip;
}

} // namespace qelt
