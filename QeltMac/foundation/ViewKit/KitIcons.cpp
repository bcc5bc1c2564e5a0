/*
 * Turns symbol names into single-colour icons drawn from SVG at the exact device pixels. A paint
 * resolves the name to a resource path, makes a key of path, pixels, colour, scale and weight, and
 * looks in its own cache, then among the images a worker drew ahead, and renders the SVG only if
 * both miss. The worker hands its images over through a mutex-guarded table and uses renderers of
 * its own. An image drawn ahead is found only if size, scale, colour and weight match the later
 * paint's. drawnIcon puts the same paint behind a QIcon.
 */
#include "ViewKit/KitIcons.h"

#include "Support/SerialQueue.h"
#include "ViewKit/PaintCache.h"

#include <QtCore/QCache>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPromise>
#include <QtGui/QIconEngine>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <cmath>
#include <memory>
#include <mutex>

// Kept outside the namespaces: Q_INIT_RESOURCE declares a function and does not work inside one.
static void initKitIconResources()
{
    // A static library's resources are not registered unless something asks for them.
    Q_INIT_RESOURCE(icons);
}

namespace qelt::KitIcons {

namespace {

// Symbol name to the SVG's base name, without folder or suffix. Several symbols may share one
// file: "person.2", "person.2.fill" and "person.3" all give "users". Of two entries with the same
// name the later one counts.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("messages")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("circle.dashed"), QStringLiteral("circle-dashed")},
        {QStringLiteral("newspaper"), QStringLiteral("news")},
        {QStringLiteral("person.2"), QStringLiteral("users")},
        // The share window's sign-in panel and its text-only thumbnail.
        {QStringLiteral("person.crop.circle.badge.exclamationmark"), QStringLiteral("user-circle")},
        {QStringLiteral("text.bubble"), QStringLiteral("message-filled")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        // The set has no filled people glyph.
        {QStringLiteral("person.2.fill"), QStringLiteral("users")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-circle")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("user-circle-filled")},
        {QStringLiteral("wifi.slash"), QStringLiteral("wifi-off")},
        {QStringLiteral("exclamationmark.icloud"), QStringLiteral("cloud-exclamation")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x-filled")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("alert-circle-filled")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("alert-circle")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("person"), QStringLiteral("user")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("qrcode"), QStringLiteral("qrcode")},
        {QStringLiteral("key"), QStringLiteral("key")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check-filled")},
        // The chat list.
        {QStringLiteral("square.and.pencil"), QStringLiteral("edit")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots")},
        // The admin panel's row actions.
        {QStringLiteral("ellipsis.circle"), QStringLiteral("qelt-dots-circle")},
        {QStringLiteral("archivebox"), QStringLiteral("archive")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera-filled")},
        {QStringLiteral("video.fill"), QStringLiteral("video-filled")},
        {QStringLiteral("mic.fill"), QStringLiteral("microphone-filled")},
        {QStringLiteral("doc.fill"), QStringLiteral("file-filled")},
        {QStringLiteral("phone.fill"), QStringLiteral("phone-filled")},
        {QStringLiteral("phone.down.fill"), QStringLiteral("phone-off")},
        {QStringLiteral("mic.slash.fill"), QStringLiteral("microphone-off")},
        {QStringLiteral("mic"), QStringLiteral("microphone")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("volume")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("screen-share")},
        {QStringLiteral("person.badge.plus"), QStringLiteral("user-plus")},
        {QStringLiteral("person.2.badge.plus"), QStringLiteral("user-plus")},
        {QStringLiteral("camera.rotate"), QStringLiteral("camera-rotate")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("screenshot")},
        {QStringLiteral("photo.badge.arrow.down"), QStringLiteral("photo-down")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("chart-bar")},
        {QStringLiteral("display"), QStringLiteral("device-desktop")},
        {QStringLiteral("macwindow"), QStringLiteral("app-window")},
        {QStringLiteral("lock.rectangle"), QStringLiteral("lock-square")},
        {QStringLiteral("phone.arrow.down.left"), QStringLiteral("phone-incoming")},
        {QStringLiteral("phone.arrow.up.right"), QStringLiteral("phone-outgoing")},
        {QStringLiteral("heart.fill"), QStringLiteral("heart-filled")},
        {QStringLiteral("bell.slash.fill"), QStringLiteral("bell-off")},
        {QStringLiteral("pin.fill"), QStringLiteral("pinned-filled")},
        {QStringLiteral("megaphone"), QStringLiteral("speakerphone")},
        {QStringLiteral("envelope.badge"), QStringLiteral("mail-exclamation")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("star.fill"), QStringLiteral("star-filled")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        // The calls pane: its technical records and its empty history.
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("qelt-file-search")},
        {QStringLiteral("phone.down"), QStringLiteral("phone-off")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("circle-play-filled")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        // The tree canvases' zoom panel.
        {QStringLiteral("minus"), QStringLiteral("qelt-minus")},
        {QStringLiteral("arrow.up.left.and.down.right.magnifyingglass"), QStringLiteral("qelt-zoom-fit")},
        // The avatar crop's zoom row.
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out")},
        // The formal tree card's badge of a person with an account.
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("qelt-seal")},
        // The empty moderation queue.
        {QStringLiteral("checkmark.seal"), QStringLiteral("qelt-seal-outline")},
        {QStringLiteral("square.and.arrow.down.on.square"), QStringLiteral("file-download")},
        {QStringLiteral("face.smiling"), QStringLiteral("mood-smile")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send-filled")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("arrow-back-up")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        // The in-chat search and the voice bar.
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("play.fill"), QStringLiteral("player-play-filled")},
        {QStringLiteral("pause.fill"), QStringLiteral("player-pause-filled")},
        // The media viewer's file buttons.
        {QStringLiteral("doc.on.doc"), QStringLiteral("qelt-copy")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("qelt-save")},
        {QStringLiteral("folder"), QStringLiteral("qelt-folder")},
        // The own profile page.
        {QStringLiteral("photo"), QStringLiteral("qelt-photo")},
        {QStringLiteral("gift"), QStringLiteral("qelt-gift")},
        {QStringLiteral("person.3"), QStringLiteral("users")},
        {QStringLiteral("person.3.fill"), QStringLiteral("users")},
        // The person card's details.
        {QStringLiteral("person.crop.square"), QStringLiteral("user")},
        // A contact card quoted in a reply.
        {QStringLiteral("person.crop.rectangle"), QStringLiteral("user")},
        {QStringLiteral("heart"), QStringLiteral("qelt-heart")},
        // The feed card's comments button.
        {QStringLiteral("bubble.left"), QStringLiteral("qelt-comment")},
        {QStringLiteral("bubble.left.fill"), QStringLiteral("message-filled")},
        {QStringLiteral("info.circle"), QStringLiteral("qelt-info")},
        {QStringLiteral("trash"), QStringLiteral("qelt-trash")},
        // The participant tile's buttons.
        {QStringLiteral("camera.rotate"), QStringLiteral("camera-rotate")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-clockwise")},
        // The invite sheet's rows.
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        // The placeholder page of a feature not there yet.
        {QStringLiteral("hammer"), QStringLiteral("hammer")},
        {QStringLiteral("phone.badge.plus"), QStringLiteral("phone-plus")},
        // The link-quality strip and diagram.
        {QStringLiteral("wifi"), QStringLiteral("wifi")},
        {QStringLiteral("cellularbars"), QStringLiteral("antenna-bars-5")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
        {QStringLiteral("network"), QStringLiteral("network")},
        // The send preview's photo tools.
        {QStringLiteral("crop.rotate"), QStringLiteral("crop")},
        {QStringLiteral("scribble"), QStringLiteral("scribble")},
        {QStringLiteral("camera.filters"), QStringLiteral("filters")},
        {QStringLiteral("rotate.left"), QStringLiteral("rotate")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-back-up")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-circle")},
        {QStringLiteral("server.rack"), QStringLiteral("server")},
        {QStringLiteral("person.fill"), QStringLiteral("user-filled")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("bell.fill"), QStringLiteral("bell-filled")},
        {QStringLiteral("exclamationmark"), QStringLiteral("exclamation-mark")},
        {QStringLiteral("questionmark"), QStringLiteral("question-mark")},
        // The call screen's banners, header, participant sheet and picture-in-picture.
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh")},
        {QStringLiteral("icloud.slash"), QStringLiteral("cloud-off")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-diagonal")},
        {QStringLiteral("arrow.up.right.and.arrow.down.left"), QStringLiteral("arrows-diagonal-minimize")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("arrows-diagonal-minimize-2")},
        {QStringLiteral("person.crop.circle.badge.minus"), QStringLiteral("user-minus")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("antenna")},
        {QStringLiteral("message.fill"), QStringLiteral("message-filled")},
        // The chat-info panel.
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("bell.slash"), QStringLiteral("bell-off")},
        {QStringLiteral("pin"), QStringLiteral("pin")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("logout")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("share-2")},
        {QStringLiteral("video"), QStringLiteral("video")},
        {QStringLiteral("number"), QStringLiteral("hash")},
        {QStringLiteral("figure.2.and.child.holdinghands"), QStringLiteral("friends")},
        {QStringLiteral("at"), QStringLiteral("at")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand-stop")},
        {QStringLiteral("hand.raised.slash"), QStringLiteral("hand-off")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("message-report")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("library-photo")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("hierarchy")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        // The settings hub's sidebar and the account notices.
        {QStringLiteral("paintpalette.fill"), QStringLiteral("palette-filled")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("database")},
        {QStringLiteral("calendar"), QStringLiteral("calendar-filled")},
        {QStringLiteral("eye.fill"), QStringLiteral("eye-filled")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock-filled")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("shield-check-filled")},
        {QStringLiteral("exclamationmark.bubble.fill"), QStringLiteral("message-report-filled")},
        {QStringLiteral("timer"), QStringLiteral("stopwatch")},
        {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("user-check")},
        {QStringLiteral("command"), QStringLiteral("command")},
        {QStringLiteral("power"), QStringLiteral("power")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("file-text-filled")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info-circle-filled")},
        {QStringLiteral("shield.fill"), QStringLiteral("shield-filled")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("bulb-filled")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("hand-stop")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("help-circle-filled")},
        {QStringLiteral("nosign"), QStringLiteral("ban")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("device-desktop")},
        {QStringLiteral("laptopcomputer.and.iphone"), QStringLiteral("device-desktop")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("sun-filled")},
        {QStringLiteral("moon.fill"), QStringLiteral("moon-filled")},
        {QStringLiteral("clock.fill"), QStringLiteral("clock-filled")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("alert-circle")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("shield-check")},
        // The families section and the family hub.
        {QStringLiteral("checkmark.square"), QStringLiteral("qelt-square-check")},
        {QStringLiteral("arrow.right"), QStringLiteral("qelt-arrow-right")},
        {QStringLiteral("person.text.rectangle"), QStringLiteral("qelt-id")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("messages")},
        {QStringLiteral("minus.circle"), QStringLiteral("circle-minus")},
        // An event's place, a declined answer, a poll's vote total.
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("map-pin")},
        {QStringLiteral("xmark.circle"), QStringLiteral("circle-x")},
        {QStringLiteral("checkmark.rectangle.stack"), QStringLiteral("list-check")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar-filled")},
        // The tree sheets' surname fields.
        {QStringLiteral("person.text.rectangle"), QStringLiteral("qelt-id")},
        // The statuses pane.
        {QStringLiteral("plus.circle"), QStringLiteral("circle-plus")},
        {QStringLiteral("speaker.slash"), QStringLiteral("volume-off")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("volume-off")},
        {QStringLiteral("play.circle"), QStringLiteral("circle-play")},
        {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("library-photo")},
        // A status's views in the viewer.
        {QStringLiteral("eye"), QStringLiteral("eye")},
        // A file row's download mark; a voice message's button while it plays.
        {QStringLiteral("arrow.down.circle"), QStringLiteral("circle-arrow-down")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("circle-pause-filled")},
        // A channel row's badge.
        {QStringLiteral("megaphone.fill"), QStringLiteral("qelt-megaphone-filled")},
        // The phone-book section's header; a contact card in a message.
        {QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("address-book")},
        {QStringLiteral("person.crop.square.fill"), QStringLiteral("user-square-filled")},
        // A video link's card: the plate, its mark a layer of its own (see paintLayers).
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("brand-youtube-filled")},
    };
    return names;
}

// The icon's SVG, its 2-unit strokes widened to the weight's; filled icons have none.
void loadInto(QSvgRenderer& renderer, const QString& path, Weight weight)
{
    if (weight == Weight::regular) {
        renderer.load(path);
        return;
    }
    // A file that does not open leaves the renderer empty; callers see isValid() return false and
    // draw nothing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The width is replaced as text, so only an attribute spelled exactly stroke-width="2"
    // changes. For semibold it becomes stroke-width="2.5"; a file without that attribute looks the
    // same at each weight.
    const QByteArray stroke = "stroke-width=\"" + QByteArray::number(strokeWidth(weight)) + '"';
    renderer.load(file.readAll().replace("stroke-width=\"2\"", stroke));
}

// One parsed renderer per file and stroke width, kept for the life of the process, so the returned
// pointer stays valid. A file that failed to load is kept too and is not read again. The cache has
// no lock: this is for the GUI thread's paints, and the worker loads renderers of its own.
QSvgRenderer* rendererFor(const QString& path, Weight weight)
{
    // A mark's path comes from markFor and not through resourceFor, so the registration is ensured
    // here as well.
    static const bool registered = (initKitIconResources(), true);
    Q_UNUSED(registered);
    static QHash<QString, QSvgRenderer*> cache;
    // The regular weight uses the bare path; semibold appends its width, as in
    // ":/icons/x.svg|2.5".
    const QString key = weight == Weight::regular ? path : path + u'|' + QString::number(strokeWidth(weight));
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto* renderer = new QSvgRenderer;
        loadInto(*renderer, path, weight);
        it = cache.insert(key, renderer);
    }
    return it.value();
}

} // namespace

// In the units of the SVG's own grid. Regular has to stay 2, the width loadInto expects in the
// files. rendererFor tells weights apart by this number, so two weights of equal width would share
// a renderer. The last return answers a value outside the enumeration.
double strokeWidth(Weight weight)
{
    switch (weight) {
    case Weight::regular: return 2;
    case Weight::medium: return 2.25;
    case Weight::semibold: return 2.5;
    case Weight::bold: return 2.75;
    }
    return 2;
}

// "xmark" gives ":/icons/x.svg". A name not in the table gives nullopt, which the paints take as
// nothing to draw; whether the file exists is not checked here.
std::optional<QString> resourceFor(const QString& symbolName)
{
    // drawAhead resolves its names here before it submits a job, so the resources are registered
    // by the time the worker reads them.
    static const bool registered = (initKitIconResources(), true);
    Q_UNUSED(registered);
    const auto it = table().find(symbolName);
    if (it == table().end())
        return std::nullopt;
    return QStringLiteral(":/icons/%1.svg").arg(it.value());
}

// The side of the square to paint an icon of this size in. For 20 it is 23, and the free margins
// leave 23 * 20 / 24, about 19.2, for the drawing itself.
double boxFor(double pointSize)
{
    // The SVGs keep 2 px of a 24 px grid free on each side.
    return pointSize * 1.15;
}

// Expects a font sized in points: 12 pt gives 12 * 4 / 3 = 16, and a box of 18.4.
double boxForFont(const QFont& font)
{
    return boxFor(font.pointSizeF() * 4 / 3);
}

namespace {

// Rounded up, so that a fraction of a pixel still gets a whole one: a side of 23 at scale 1.5 is
// 34.5 and becomes 35. paintResource and drawAhead both size their images here, which keeps their
// keys equal.
QSize pixelsFor(const QSizeF& box, qreal dpr)
{
    return {int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))};
}

// Names one finished image, for the paint's cache and the worker's table alike. Whatever changes
// the pixels has to be part of it, or a paint would get an image made for another look. The scale
// is included although the pixels are, because the image carries it and is laid out by it.
QString tintedKey(const QString& path, const QSize& pixels, const QColor& color, qreal dpr, Weight weight)
{
    return QStringLiteral("%1|%2x%3|%4|%5|%6")
        .arg(path)
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(color.rgba64().toArgb32(), 0, 16)
        .arg(dpr)
        .arg(int(weight));
}

// QImage and the renderer only: this runs on the icons' worker too.
QImage drawTinted(QSvgRenderer& renderer, const QSize& pixels, const QColor& color, qreal dpr)
{
    // The image keeps scale 1 while it is drawn, so the rectangles below are in device pixels. The
    // real scale is set at the end and makes the image cover its logical size when painted.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The braces end the painter before the image is changed and returned.
        QPainter p(&image);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the alpha of what the SVG drew and takes the colour from the fill. The
        // SVG's own colours are lost, and soft edges stay soft.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

// The icons drawn ahead on the worker, by their key, until a paint takes them.
struct Drawn {
    // Guards `images`, which the worker fills and clears while paints take from it.
    std::mutex mutex;
    QHash<QString, QImage> images;
};

Drawn& drawnAhead()
{
    static Drawn drawn;
    return drawn;
}

// Removes the image as it returns it, so ownership passes to the paint, which puts it into its own
// cache. A key that was not drawn gives a null image.
QImage takeDrawnAhead(const QString& key)
{
    Drawn& drawn = drawnAhead();
    const std::lock_guard lock(drawn.mutex);
    return drawn.images.take(key);
}

// Says whether drawAhead has ever run, so that dropDrawnAhead need not start a worker just to
// clear nothing. It has no lock: both functions belong on one thread.
bool& drawnAheadUsed()
{
    static bool used = false;
    return used;
}

SerialQueue& iconWorker()
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.icons"));
    // Its drawings use Qt's painting caches, which go with the application: a job still
    // drawing when the statics are torn down would paint into freed ones.
    static const bool drained = (qAddPostRoutine([] { worker.drain(); }), true);
    (void)drained;
    return worker;
}

} // namespace

namespace {

// The mark of a two-layer symbol, the part its plate leaves cut out.
std::optional<QString> markFor(const QString& symbolName)
{
    if (symbolName == QLatin1String("play.rectangle.fill"))
        return QStringLiteral(":/icons/qelt-play-rectangle-mark.svg");
    return std::nullopt;
}

void paintResource(QPainter& painter, const std::optional<QString>& path, const QRectF& box, const QColor& color,
                   Weight weight);

} // namespace

void paint(QPainter& painter, const QString& symbolName, const QRectF& box, const QColor& color, Weight weight)
{
    paintResource(painter, resourceFor(symbolName), box, color, weight);
}

// The plate is painted first in `secondary`, then the mark over it in `primary`. A symbol without
// a mark is a single layer and takes `primary`, so callers need not know which kind they have.
void paintLayers(QPainter& painter, const QString& symbolName, const QRectF& box, const QColor& primary,
                 const QColor& secondary)
{
    const auto mark = markFor(symbolName);
    if (!mark) {
        paint(painter, symbolName, box, primary);
        return;
    }
    paint(painter, symbolName, box, secondary);
    paintResource(painter, mark, box, primary, Weight::regular);
}

namespace {

// Draws one SVG file in one colour, through the cache. An unknown symbol or an empty box draws
// nothing. The caches it uses have no lock, so it is for the GUI thread.
void paintResource(QPainter& painter, const std::optional<QString>& path, const QRectF& box, const QColor& color,
                   Weight weight)
{
    if (!path || box.isEmpty())
        return;
    // A painter that magnifies (a card drawn into its bitmap at a zoom's resolution) gets the
    // icon drawn at that size, not a small one blown up.
    const QTransform& t = painter.worldTransform();
    // Only a plain scale counts, and never below 1: a painter scaled by 2 on a device of ratio 2
    // gives 4, so a box of 23 is drawn with 92 pixels, while one scaled by 0.5 keeps the device's
    // ratio. Under a rotation or shear the factor is 1 and the painter transforms the image.
    const qreal magnified =
        t.type() <= QTransform::TxScale ? std::max<qreal>(1, std::max(std::abs(t.m11()), std::abs(t.m22()))) : 1;
    const qreal dpr = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * magnified;
    const QSize pixels = pixelsFor(box.size(), dpr);
    // Rendering the SVG is most of a repaint; each tinted size is drawn once.
    static QCache<QString, QImage> tinted(256);
    const QString key = tintedKey(*path, pixels, color, dpr, weight);
    if (const QImage* cached = tinted.object(key)) {
        painter.drawImage(box.topLeft(), *cached);
        return;
    }
    // If the worker has not finished this icon yet, the result is null and the icon is drawn here;
    // the paint never waits.
    QImage image = takeDrawnAhead(key);
    if (image.isNull()) {
        QSvgRenderer* renderer = rendererFor(*path, weight);
        // An SVG that did not load draws nothing and is not cached as an image.
        if (!renderer->isValid())
            return;
        image = drawTinted(*renderer, pixels, color, dpr);
    }
    // Drawn before the insert, which moves the image away. The cache owns the copy it is given;
    // each costs 1, so it holds at most 256 and drops the least recently used.
    painter.drawImage(box.topLeft(), image);
    tinted.insert(key, new QImage(std::move(image)));
}

} // namespace

// Draws icons on the worker so that their first paint finds them ready. Names and sizes are
// resolved here, on the caller's thread, and the worker gets plain values. Unknown symbols and
// empty boxes are left out. The future finishes once the whole batch has been gone through,
// including an empty one.
QFuture<void> drawAhead(const std::vector<Ahead>& icons)
{
    struct Job {
        QString path;
        QSize pixels;
        QColor color;
        qreal dpr;
        Weight weight;
    };
    std::vector<Job> jobs;
    for (const Ahead& icon : icons)
        if (const auto path = resourceFor(icon.symbol); path && !icon.box.isEmpty())
            jobs.push_back({*path, pixelsFor(icon.box, icon.dpr), icon.color, icon.dpr, icon.weight});
    // Made before the worker, so that it outlives the worker's last job at exit.
    drawnAhead();
    drawnAheadUsed() = true;
    // QPromise can only be moved; behind a shared pointer the job that holds it can be copied, and
    // the promise lives until that job is done.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    iconWorker().submit([jobs = std::move(jobs), promise] {
        for (const Job& job : jobs) {
            // A renderer of the worker's own: the paint's renderers are the GUI thread's.
            QSvgRenderer renderer;
            loadInto(renderer, job.path, job.weight);
            // One file that fails to load does not stop the rest of the batch.
            if (!renderer.isValid())
                continue;
            QImage image = drawTinted(renderer, job.pixels, job.color, job.dpr);
            // The lock is taken after the drawing, for the insert alone, so a paint that looks for
            // an image does not wait while an SVG is rendered.
            Drawn& drawn = drawnAhead();
            const std::lock_guard lock(drawn.mutex);
            drawn.images.insert(tintedKey(job.path, job.pixels, job.color, job.dpr, job.weight), std::move(image));
        }
        // Finished after the last insert: whoever waits on the future finds the images in the
        // table.
        promise->finish();
    });
    return done;
}

// Forgets the images that no paint has taken; those already in the paint's cache stay. renderAhead
// does not count as use, since its results go to its future and not into the table.
void dropDrawnAhead()
{
    // Only a worker that was handed icons has any.
    if (!drawnAheadUsed())
        return;
    // The clear goes through the same queue as the drawings, so that it does not overtake a batch
    // handed over before it.
    iconWorker().submit([] {
        Drawn& drawn = drawnAhead();
        const std::lock_guard lock(drawn.mutex);
        drawn.images.clear();
    });
}

// Counts images that are drawn and not yet taken. Icons whose job has not reached them are not
// included.
std::size_t drawnAheadWaiting()
{
    Drawn& drawn = drawnAhead();
    const std::lock_guard lock(drawn.mutex);
    return std::size_t(drawn.images.size());
}

// Runs `paint` on the icons' worker and delivers the image through the future. `paint` therefore
// must not touch widgets or this namespace's paint functions, whose caches belong to the GUI
// thread, and what it captures has to stay valid until the job has run.
QFuture<QImage> renderAhead(const QSizeF& size, qreal dpr, std::function<void(QPainter&)> paint)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> drawn = promise->future();
    promise->start();
    iconWorker().submit([size, dpr, paint = std::move(paint), promise] {
        promise->addResult(PaintCache::render(size, dpr, paint));
        promise->finish();
    });
    return drawn;
}

namespace {

// Draws its symbol anew for each size asked, centred on a canvas of fixed logical size, so the
// icon is never a scaled bitmap. The last pixmap is kept with its size and mode, as a view tends
// to ask for the same one again. The on or off state makes no difference.
class DrawnIconEngine final : public QIconEngine {
public:
    DrawnIconEngine(QString symbol, double pointSize, QSizeF canvas, QColor color, Weight weight)
        : m_symbol(std::move(symbol)), m_pointSize(pointSize), m_canvas(canvas), m_color(color), m_weight(weight)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // `rect` is in logical units and pixmap() wants device pixels: 16 x 16 at a ratio of 2
        // asks for 32 x 32. Marked with that ratio, the result covers 16 x 16 again.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * scale, mode, state);
        drawn.setDevicePixelRatio(scale);
        painter->drawPixmap(rect.topLeft(), drawn);
    }
    // `size` in device pixels: the canvas at the scale it is drawn at.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (size != m_size || mode != m_mode || m_drawn.isNull()) {
            m_size = size;
            m_mode = mode;
            m_drawn = draw(size, mode);
        }
        return m_drawn;
    }
    // Any size can be drawn, so the one asked for is the one given.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("qelt.drawn"); }
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    QPixmap draw(const QSize& size, QIcon::Mode mode) const
    {
        QPixmap canvas(size);
        canvas.fill(Qt::transparent);
        // Returned before the division below, which needs a canvas width other than 0.
        if (size.isEmpty() || m_canvas.isEmpty())
            return canvas;
        // Painted as onto the canvas at that scale, which picks the icon's pixels.
        canvas.setDevicePixelRatio(size.width() / m_canvas.width());
        QPainter p(&canvas);
        // The rest is in canvas units. With a canvas of 20 x 20, a request for 40 x 40 gives a
        // ratio of 2; a point size of 15 has a side of 17.25 and starts at (20 - 17.25) / 2 =
        // 1.375. The paint sees the ratio and draws the icon with 35 pixels a side. The ratio
        // comes from the width alone, so the size asked for should have the canvas's proportions.
        const double side = boxFor(m_pointSize);
        KitIcons::paint(p, m_symbol,
                        QRectF((m_canvas.width() - side) / 2, (m_canvas.height() - side) / 2, side, side), m_color,
                        m_weight);
        // Ended explicitly, since the style may read the pixmap next and must not find it still
        // being painted on.
        p.end();
        // A disabled or selected look, as the style gives a pixmap icon.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // Reached only with a QApplication, as style and palette belong to it; under another
            // kind of application the normal look is returned for every mode.
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(mode, canvas, &option);
        }
        return canvas;
    }

    QString m_symbol;
    double m_pointSize;
    QSizeF m_canvas;
    QColor m_color;
    Weight m_weight;
    QSize m_size;
    QIcon::Mode m_mode = QIcon::Normal;
    QPixmap m_drawn;
};

} // namespace

// The QIcon owns the engine and deletes it. The colour is fixed here, so a change of theme calls
// for a new icon.
QIcon drawnIcon(const QString& symbolName, double pointSize, const QSizeF& canvas, const QColor& color, Weight weight)
{
    return QIcon(new DrawnIconEngine(symbolName, pointSize, canvas, color, weight));
}

} // namespace qelt::KitIcons
