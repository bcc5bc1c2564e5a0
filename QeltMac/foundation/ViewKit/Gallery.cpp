/*
 * Builds a window of sample widgets from the kit and saves pictures of it in light and dark
 * colours. build() lays out two columns, controls on the left and a settings page on the right,
 * plus a toast that sits in neither. renderAll() swaps the shared theme's colours, builds a fresh
 * window for each palette, lets its events run, grabs it and two dialogs into PNG files, and then
 * puts the former colours back. The colours must be set before build(), because some samples are
 * handed a colour while they are constructed.
 */
#include "ViewKit/Gallery.h"

#include "ViewKit/ProfilePhotoSheet.h"

#include "ViewKit/BraskLogo.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/TicksShape.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt::ViewKitGallery {

namespace {

// A widget to stroke TicksShape in, as the shape itself supplies just a path.
class TicksSample : public QWidget {
public:
    TicksSample(int count, QWidget* parent)
        : QWidget(parent)
        , m_count(count)
    {
        setFixedSize(20, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ViewTheme::current().colors().primary, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The path's box is 15 wide for two ticks or more and 11 for one. With two it ends at x 16
        // and y 10.5, so a path that keeps to its box leaves room for the 1.4 stroke, 0.7 to each
        // side, within the fixed 20 by 12.
        p.drawPath(TicksShape{m_count}.path(QRectF(1, 2, m_count >= 2 ? 15 : 11, 8.5)));
    }

private:
    int m_count;
};

// The colour is looked up at each paint, so a repaint after a theme change shows the new
// background.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), ViewTheme::current().colors().background);
    }
};

// Lines the items up from the left, centred vertically. The items come in without a parent; the
// box adopts them and deletes them along with itself, so a caller must not delete them or pass one
// item to two rows.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> items)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* item : items) {
        item->setParent(box);
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, which keeps the items together at the left instead of
    // spreading them out.
    layout->addStretch(1);
    return box;
}

} // namespace

// With a null parent the window belongs to the caller, as in renderAll(), which deletes it. The
// widgets made here end up under it, so that one delete frees them too.
QWidget* build(QWidget* parent)
{
    auto* gallery = new Backdrop(parent);
    gallery->resize(980, 760);
    auto* columns = new QHBoxLayout(gallery);
    columns->setContentsMargins(20, 20, 20, 20);
    columns->setSpacing(20);

    auto* left = new QVBoxLayout;
    left->setSpacing(18);
    columns->addLayout(left, 1);
    left->addWidget(new BrandHeader(QStringLiteral("Семейный мессенджер"), gallery));
    left->addWidget(row(gallery, {new BraskLogo(40, std::nullopt, std::nullopt, Qt::white, nullptr),
                                  new BraskLogo(88, std::nullopt, std::nullopt, Qt::white, nullptr)}));
    left->addWidget(row(gallery, {new IconButton(QStringLiteral("chevron.left"), QStringLiteral("Назад"), 14,
                                                 std::nullopt, {}, nullptr),
                                  new IconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Поиск"), 14,
                                                 QStringLiteral("3"), {}, nullptr),
                                  new CountBadge(QStringLiteral("7"), 11, std::nullopt, std::nullopt, nullptr),
                                  new CountBadge(QStringLiteral("99+"), 11, std::nullopt, std::nullopt, nullptr),
                                  new TicksSample(1, nullptr), new TicksSample(2, nullptr)}));
    left->addWidget(row(gallery,
                        {new UserAvatar({std::nullopt, QStringLiteral("Анна"), QStringLiteral("Петрова"), 20,
                                         std::nullopt, std::nullopt, QStringLiteral("u-anna"), std::nullopt},
                                        nullptr),
                         new ChatAvatar({QStringLiteral("Семья"), std::nullopt, std::nullopt, false, 20, std::nullopt}, nullptr),
                         new ChatAvatar({QStringLiteral("Петров"), QStringLiteral("Иван"), std::nullopt, true, 28,
                                         QStringLiteral("u-ivan")},
                                        nullptr)}));
    auto* pressed = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, nullptr);
    // Set by hand, so the pressed look shows without a mouse press.
    pressed->setDown(true);
    auto* disabled = new TextButton(QStringLiteral("Сохранить"), TextButtonLook::primary, nullptr);
    disabled->setEnabled(false);
    left->addWidget(row(gallery, {new TextButton(QStringLiteral("Отправить"), TextButtonLook::primary, nullptr),
                                  new TextButton(QStringLiteral("Готово"), TextButtonLook::secondary, nullptr),
                                  new TextButton(QStringLiteral("Удалить"), TextButtonLook::destructive, nullptr),
                                  pressed, disabled}));
    auto* search = new SearchField(QStringLiteral("Поиск"), {}, gallery);
    left->addWidget(search);
    // The same field with text in it, to compare with the empty one above.
    auto* searching = new SearchField(QStringLiteral("Поиск"), {}, gallery);
    searching->setText(QStringLiteral("Анна"));
    left->addWidget(searching);
    for (NetStatus status : {NetStatus::noInternet, NetStatus::connecting, NetStatus::serviceUnavailable,
                             NetStatus::vamoUnreachable})
        left->addWidget(new NetStatusLabel(status, KitTextStyle::footnote, std::nullopt, gallery));
    const QString linkedText = QStringLiteral("Фото с праздника: https://example.org/album, подробнее на www.example.org.");
    const QString album = QStringLiteral("https://example.org/album");
    const QString site = QStringLiteral("www.example.org");
    // Each link is a start, a length and a target. Positions are searched for rather than typed
    // in: the album link starts at 18 and is 25 long, so the comma at 43 stays outside it. Both
    // strings must occur in the text, since indexOf() answers -1 otherwise. The second target gets
    // a scheme that the visible text lacks.
    const QList<TextLink> links{{linkedText.indexOf(album), album.size(), album},
                                {linkedText.indexOf(site), site.size(), QStringLiteral("http://") + site}};
    auto* linked = new LinkifiedText(linkedText, links, ViewTheme::current().colors().primary, gallery);
    linked->setWordWrap(true);
    linked->setFont(ViewTheme::current().styleFont(KitTextStyle::body));
    left->addWidget(linked);
    left->addStretch(1);

    auto* page = new HubPage(620, gallery);
    columns->addWidget(page, 1);
    auto* general = new HubSection(QStringLiteral("Основные"), QStringLiteral("Изменения сохраняются сразу."), page);
    general->addRow(new HubLinkRow({QStringLiteral("Уведомления"), QStringLiteral("gearshape"), HubTint::red(),
                                    QStringLiteral("Включены"), 0, true, std::nullopt},
                                   {}, general));
    general->addRow(new HubDivider(36, general));
    general->addRow(new HubLinkRow({QStringLiteral("Чаты"), QStringLiteral("bubble.left.and.bubble.right"),
                                    HubTint::blue(), std::nullopt, 3, true, std::nullopt},
                                   {}, general));
    general->addRow(new HubDivider(36, general));
    // Static because the row's callbacks use it after build() has returned. Galleries share it, so
    // a switch flipped in one is the starting state of the next.
    static bool sounds = true;
    general->addRow(new HubToggleRow(QStringLiteral("Звуки"), QStringLiteral("Короткий звук при новом сообщении"),
                                     QStringLiteral("phone"), HubTint::green(),
                                     {[] { return sounds; }, [](bool on) { sounds = on; }}, general));
    page->addBlock(general);
    auto* danger = new HubSection(std::nullopt, std::nullopt, page);
    danger->addRow(new HubLinkRow({QStringLiteral("Выйти"), std::nullopt, HubTint::gray(), std::nullopt, 0, false,
                                   ViewTheme::current().colors().danger},
                                  {}, danger));
    page->addBlock(danger);
    page->addBlock(new HubFooter(QStringLiteral("VAMO для Linux"), page));

    // Added to no layout, so it takes no room in the columns; renderAll() finds it again as a
    // child of the gallery.
    auto* toast = new Toast(gallery);
    toast->setMessage(QStringLiteral("Чат в архиве"));
    return gallery;
}

// Needs a running QApplication and the GUI thread. Each palette gives up to three files, for
// example gallery-light.png, avatar-choice-light.png and profile-photo-light.png; existing files
// of those names are overwritten.
QStringList renderAll(const QString& folder)
{
    QDir().mkpath(folder);
    ViewTheme& theme = ViewTheme::current();
    // Held by value: a reference into the theme would change with setColors() below, and nothing
    // would be left to restore.
    const KitColors saved = theme.colors();
    QStringList written;
    const std::pair<const char*, const Palette*> modes[] = {{"light", &Palette::lightDefault()},
                                                            {"dark", &Palette::darkDefault()}};
    for (const auto& [name, palette] : modes) {
        theme.setColors(KitColors::fromPalette(*palette));
        QWidget* gallery = build();
        // Must come before show(): the widget is then laid out and counted as visible without a
        // window appearing on the screen.
        gallery->setAttribute(Qt::WA_DontShowOnScreen);
        gallery->show();
        // Let the toast finish entering and layouts settle before the grab.
        auto* toast = gallery->findChild<Toast*>();
        // Runs events for 400 ms by the clock, in turns of at most about 20 ms. A single call
        // would handle what is pending now and miss timers and animation steps that fall due
        // later.
        const QDeadlineTimer settle(400);
        while (!settle.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        Q_UNUSED(toast);
        const QString file = QDir(folder).filePath(QStringLiteral("gallery-%1.png").arg(QLatin1String(name)));
        // A picture that cannot be saved is left out of the answer and the rest go on, so a caller
        // learns of a failure from the missing name.
        if (gallery->grab().save(file))
            written << file;
        delete gallery;
        // A viewed ring's question, and the photo sheet of a person without a photo.
        AvatarOpenChoice choice({}, {});
        // The dialog lives on the stack; deletion on close would free memory that was not
        // allocated with new. The same holds for the photo sheet below.
        choice.setAttribute(Qt::WA_DeleteOnClose, false);
        choice.setAttribute(Qt::WA_DontShowOnScreen);
        choice.show();
        ProfilePhotoSheet photo(std::nullopt);
        photo.setAttribute(Qt::WA_DeleteOnClose, false);
        photo.setAttribute(Qt::WA_DontShowOnScreen);
        photo.show();
        QApplication::processEvents();
        // Both are taken as QWidget pointers, so one loop can grab two dialogs of different types.
        for (const auto& [widget, stem] : {std::pair<QWidget*, const char*>{&choice, "avatar-choice"},
                                           std::pair<QWidget*, const char*>{&photo, "profile-photo"}}) {
            const QString shot =
                QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(stem), QLatin1String(name)));
            if (widget->grab().save(shot))
                written << shot;
        }
    }
    // Reached after both palettes are done. A return added inside the loop would leave the
    // application in the gallery's colours.
    theme.setColors(saved);
    return written;
}

} // namespace qelt::ViewKitGallery
