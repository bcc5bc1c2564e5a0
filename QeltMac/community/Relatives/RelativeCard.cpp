#include "Relatives/RelativeCard.h"

#include "TreeCanvas/KinAvatar.h"
#include "Trees/KinScene.h"
#include "Trees/RelativesFocus.h"
#include "Trees/TreeText.h"
#include "ViewKit/ElidedLabel.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The card's main area: a plain button over the avatar and the texts, read as one button.
class OpenArea final : public QAbstractButton {
public:
    explicit OpenArea(QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleLeaf(this, QAccessible::Button);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ViewTheme::current().colors().primary, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    }
};

// The trailing chevron: decoration only, no action and nothing to read.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent)
    {
        static const bool installed = (QAccessible::installFactory(factory), true);
        Q_UNUSED(installed);
        setObjectName(QStringLiteral("relativeChevron"));
        setFixedWidth(4 + int(std::ceil(glyphSide())) + 12);
        // The colour follows the theme.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    }
    static QAccessibleInterface* factory(const QString&, QObject* object)
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && widget->objectName() == QLatin1String("relativeChevron"))
            return new HiddenAccessible(widget);
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = glyphSide();
        KitIcons::paint(painter, QStringLiteral("chevron.right"), QRectF(4, (height() - side) / 2, side, side),
                        ViewTheme::current().colors().textSecondary, KitIcons::Weight::semibold);
    }

private:
    // A fixed 12 points: unlike the card's texts, it does not follow the text scale.
    static double glyphSide() { return KitIcons::boxFor(12); }
};

} // namespace

RelativeCard::RelativeCard(const KinPerson& person, const QString& subtitle, std::function<void()> open,
                           std::function<void()> edit, QWidget* parent)
    : QWidget(parent), m_person(person), m_titleText(RelativesFocus::cardTitle(person)), m_editAction(std::move(edit))
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    setMinimumHeight(kMinHeight);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_open = new OpenArea(this);
    auto* inside = new QHBoxLayout(m_open);
    inside->setContentsMargins(12, 8, 4, 8);
    inside->setSpacing(12);
    auto* avatar = new KinAvatarView(KinAvatar{person.gender, person.avatarUrl, kAvatarSize, false}, m_open);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on it opens, as on the rest
    inside->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    m_title = new ElidedLabel(m_titleText, m_open);
    followTextStyle(m_title, KitTextStyle::body);
    setTextColor(m_title, colors.text);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_title);
    m_subtitle = kitLabel(subtitle, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, m_open);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    inside->addLayout(texts, 1);
    m_open->setAccessibleName(subtitle.isEmpty() ? m_titleText : m_titleText + QStringLiteral(", ") + subtitle);
    connect(m_open, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    row->addWidget(m_open, 1);

    const QString help = TreeText::edit + QStringLiteral(": ") + m_titleText;
    m_edit = new IconButton(QStringLiteral("pencil"), help, 14, std::nullopt, [this] {
        if (m_editAction)
            m_editAction();
    }, this);
    m_edit->setAccessibleName(help);
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
    m_chevron = new Chevron(this);
    row->addWidget(m_chevron);
}

QColor RelativeCard::outline() const
{
    return withOpacity(KinAvatar::colorFromArgb(KinStyle::editorTint(m_person.gender)), 0.4);
}

void RelativeCard::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, colors.card);
    if (m_hover)
        painter.fillPath(path, colors.hover);
    painter.setPen(QPen(outline(), 1));
    painter.drawPath(path);
}

void RelativeCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    update();
}

void RelativeCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

QMenu* RelativeCard::makeMenu()
{
    auto* menu = new QMenu(this);
    QAction* edit = menu->addAction(TreeText::edit);
    connect(edit, &QAction::triggered, this, [this] {
        if (m_editAction)
            m_editAction();
    });
    return menu;
}

void RelativeCard::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}


} // namespace qelt
