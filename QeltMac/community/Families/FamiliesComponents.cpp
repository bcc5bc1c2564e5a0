#include "Families/FamiliesComponents.h"

#include "Api/AppConfig.h"
#include "Families/FamilyRecords.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/UserAvatar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace FamilyPaint {

void card(QPainter& painter, const QRectF& rect, const KitColors& colors, double radius, std::optional<QColor> fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.divider, 1));
    painter.setBrush(fill.value_or(colors.card));
    painter.drawRoundedRect(plate, radius, radius);
    painter.restore();
}

QFont badgeFont() { return ViewTheme::current().sizeFont(12, QFont::DemiBold); }

QSizeF badgeSize(const QString& text)
{
    const QFontMetricsF metrics(badgeFont());
    return {metrics.horizontalAdvance(text) + 16, metrics.height() + 6};
}

double badge(QPainter& painter, const QPointF& origin, const QString& text, const QColor& tint, const KitColors& colors)
{
    const QSizeF size = badgeSize(text);
    const QRectF rect(origin, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.22));
    painter.drawRoundedRect(rect, 8, 8);
    painter.setFont(badgeFont());
    painter.setPen(colors.text);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
    return size.width();
}

void crest(QPainter& painter, const QRectF& square, const QString& name, const QImage& picture, const KitColors& colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);
    if (!picture.isNull()) {
        // Aspect fill: the larger factor, centred, the overflow cut by the circle.
        const double scale = std::max(square.width() / picture.width(), square.height() / picture.height());
        const QSizeF drawn(picture.width() * scale, picture.height() * scale);
        const QRectF target(square.center().x() - drawn.width() / 2, square.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.drawImage(target, picture);
    } else {
        painter.fillRect(square, withOpacity(colors.primary, 0.15));
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(std::lround(square.width() / 2 * 0.8))));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colors.text);
        painter.drawText(square, Qt::AlignCenter, familyInitial(name));
    }
    painter.restore();
}

DecisionRects decisionRects(const QRectF& rect, bool rejectFirst)
{
    const double width = (rect.width() - 10) / 2;
    const QRectF first(rect.left(), rect.top(), width, rect.height());
    const QRectF second(rect.left() + width + 10, rect.top(), width, rect.height());
    return rejectFirst ? DecisionRects{second, first} : DecisionRects{first, second};
}

void decisionButtons(QPainter& painter, const QRectF& rect, const QString& approveTitle, const QString& rejectTitle,
                     bool withIcons, bool rejectFirst, const KitColors& colors)
{
    const DecisionRects rects = decisionRects(rect, rejectFirst);
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const auto label = [&](const QRectF& box, const QString& title, const QString& symbol, const QColor& symbolColor,
                           const QColor& textColor) {
        // The symbols are set with the captions, so they follow the text scale as the captions do.
        const double icon = withIcons ? KitIcons::boxFor(14 * ViewTheme::current().textScale()) : 0;
        const double gap = withIcons ? 6 : 0;
        const double width = icon + gap + metrics.horizontalAdvance(title);
        double x = box.center().x() - width / 2;
        if (withIcons) {
            KitIcons::paint(painter, symbol, QRectF(x, box.center().y() - icon / 2, icon, icon), symbolColor);
            x += icon + gap;
        }
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(QRectF(x, box.top(), width - icon - gap + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         title);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.primary);
    painter.drawRoundedRect(rects.approve, 10, 10);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withIcons ? withOpacity(colors.danger, 0.7) : colors.inputBorder, 1.2));
    painter.drawRoundedRect(rects.reject.adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
    label(rects.approve, approveTitle, QStringLiteral("checkmark"), colors.onPrimary, colors.onPrimary);
    label(rects.reject, rejectTitle, QStringLiteral("xmark"), colors.danger, colors.text);
    painter.restore();
}

} // namespace FamilyPaint

std::optional<QUrl> crestAddress(const std::optional<QString>& avatarUrl)
{
    const std::optional<QString> address = AppConfig::mediaURL(avatarUrl);
    if (!address || address->isEmpty())
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

CrestPictures::CrestPictures(QWidget* repaint) : QObject(repaint), m_repaint(repaint) {}

QImage CrestPictures::picture(const std::optional<QString>& avatarUrl)
{
    const std::optional<QUrl> url = crestAddress(avatarUrl);
    if (!url)
        return {};
    if (const auto found = m_pictures.constFind(*url); found != m_pictures.constEnd())
        return *found;
    KitImageSource* source = KitImageSource::current();
    if (!source)
        return {};
    if (QImage cached = source->peek(*url); !cached.isNull())
        return cached;
    if (m_asked.contains(*url))
        return {};
    m_asked.insert(*url);
    QPointer<CrestPictures> self(this);
    const QUrl key = *url;
    source->load(key, this, [self, key](const QImage& image) {
        if (!self || image.isNull())
            return;
        // Kept small: rows show the crest at 44 px at most.
        self->m_pictures.insert(key, image.width() > 176 || image.height() > 176
                                         ? image.scaled(176, 176, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                         : image);
        if (self->m_repaint)
            self->m_repaint->update();
    });
    return {};
}

FamilyCrest::FamilyCrest(const QString& name, const std::optional<QString>& avatarUrl, double radius, QWidget* parent)
    : QWidget(parent), m_radius(radius)
{
    setFixedSize(int(std::ceil(radius * 2)), int(std::ceil(radius * 2)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row or page that shows it names the family.
    setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    setFamily(name, avatarUrl);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void FamilyCrest::setFamily(const QString& name, const std::optional<QString>& avatarUrl)
{
    m_name = name;
    const std::optional<QUrl> address = crestAddress(avatarUrl);
    if (address != m_address) {
        m_address = address;
        m_picture = QImage();
        if (KitImageSource* source = address ? KitImageSource::current() : nullptr) {
            m_picture = source->peek(*address);
            if (m_picture.isNull()) {
                QPointer<FamilyCrest> self(this);
                const QUrl asked = *address;
                source->load(asked, this, [self, asked](const QImage& image) {
                    if (self && self->m_address == asked) {
                        self->m_picture = image;
                        self->update();
                    }
                });
            }
        }
    }
    update();
}

QSize FamilyCrest::sizeHint() const { return size(); }

void FamilyCrest::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FamilyPaint::crest(painter, QRectF(0, 0, m_radius * 2, m_radius * 2), m_name, m_picture,
                       ViewTheme::current().colors());
}

StatusBadge::StatusBadge(const QString& text, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_text(text), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize StatusBadge::sizeHint() const { return FamilyPaint::badgeSize(m_text).toSize() + QSize(1, 1); }

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FamilyPaint::badge(painter, QPointF(0, 0), m_text, m_tint, ViewTheme::current().colors());
}

WideButton::WideButton(const QString& title, const QString& systemImage, bool filled, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent), m_symbol(systemImage), m_filled(filled)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

double WideButton::symbolSide()
{
    // The symbol is set with the headline title, so it follows the text scale as the title does.
    return KitIcons::boxFor(14 * ViewTheme::current().textScale());
}

QSize WideButton::sizeHint() const
{
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::headline));
    return {metrics.horizontalAdvance(text()) + int(symbolSide()) + 40, std::max(40, metrics.height() + 16)};
}

QSize WideButton::minimumSizeHint() const { return {80, sizeHint().height()}; }

void WideButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A plain button: held down it looks as at rest.
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    if (m_filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primary);
    } else {
        painter.setPen(QPen(colors.inputBorder, 1.2));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(box, 10, 10);
    const QColor ink = m_filled ? colors.onPrimary : colors.text;
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::headline);
    const QFontMetricsF metrics(font);
    const double icon = symbolSide();
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - icon - 30));
    const double content = icon + 6 + metrics.horizontalAdvance(title);
    const double x = std::max(8.0, (width() - content) / 2);
    KitIcons::paint(painter, m_symbol, QRectF(x, (height() - icon) / 2, icon, icon), ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x + icon + 6, 0, width() - x - icon - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

FamilyCard::FamilyCard(QWidget* parent) : QFrame(parent)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(0);
}

void FamilyCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FamilyPaint::card(painter, rect(), ViewTheme::current().colors());
}

DecisionButtons::DecisionButtons(QString approveTitle, QString rejectTitle, bool withIcons, bool rejectFirst,
                                 std::function<void()> onApprove, std::function<void()> onReject, QWidget* parent)
    : QWidget(parent)
    , m_approve(std::move(approveTitle))
    , m_reject(std::move(rejectTitle))
    , m_withIcons(withIcons)
    , m_rejectFirst(rejectFirst)
    , m_onApprove(std::move(onApprove))
    , m_onReject(std::move(onReject))
{
    PaintedListAccessible::install(this, this, QAccessible::Grouping);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_spinner = new KitSpinner(18, this);
    m_spinner->hide();
}

std::vector<PaintedListRow> DecisionButtons::accessibleRows() const
{
    const FamilyPaint::DecisionRects rects = FamilyPaint::decisionRects(rect(), m_rejectFirst);
    const auto button = [this](QString id, QRectF at, QString name) {
        PaintedListRow row{std::move(id), at, std::move(name)};
        row.role = QAccessible::Button;
        row.enabled = !m_busy;
        row.hasMenu = false;
        return row;
    };
    PaintedListRow approve = button(QStringLiteral("approve"), rects.approve, m_approve);
    PaintedListRow reject = button(QStringLiteral("reject"), rects.reject, m_reject);
    if (m_rejectFirst)
        return {std::move(reject), std::move(approve)};
    return {std::move(approve), std::move(reject)};
}

void DecisionButtons::pressRow(const QString& id)
{
    if (m_busy)
        return;
    if (id == QStringLiteral("approve") && m_onApprove)
        m_onApprove();
    else if (id == QStringLiteral("reject") && m_onReject)
        m_onReject();
}

void DecisionButtons::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QSize DecisionButtons::sizeHint() const { return {240, 36}; }

void DecisionButtons::paintEvent(QPaintEvent*)
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    if (m_busy)
        return;
    QPainter painter(this);
    FamilyPaint::decisionButtons(painter, rect(), m_approve, m_reject, m_withIcons, m_rejectFirst,
                                 ViewTheme::current().colors());
}

void DecisionButtons::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_busy || event->button() != Qt::LeftButton)
        return;
    const FamilyPaint::DecisionRects rects = FamilyPaint::decisionRects(rect(), m_rejectFirst);
    if (rects.approve.contains(event->position()) && m_onApprove)
        m_onApprove();
    else if (rects.reject.contains(event->position()) && m_onReject)
        m_onReject();
}

} // namespace qelt
