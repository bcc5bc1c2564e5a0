// The feed section's two painted lists against bare Qt lists of the same rows, in the
// same iteration: 1,000 post cards (three lines of text, one to four decoded photos,
// counts) scrolled a step and repainted, against a QListView with a one-line delegate
// over 1,000 rows scrolled the same; and a thread of 2,000 comments (200 replies, 100
// hidden) taking one live comment and repainting, against a bare painted list of the
// same rows over a store taking the same comment. The medians of the per-iteration ratios are printed
// (bound 2x each).

#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "FeedApi/FeedAPI.h"
#include "FeedParts/CommentList.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedParts/FeedPostList.h"
#include "FeedStore/FeedCommentsStore.h"
#include "FeedStore/FeedThreadModel.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/UserAvatar.h"

#include "../../PairedTimes.h"

#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int kCards = 1000, kComments = 2000, kReplies = 200, kHidden = 100;
// These live at file scope because main reads them after the run. The library may call a benchmark
// several times while it searches for an iteration count, and the samples of those calls add up
// here.
bench::PairedSamples scrollSamples, publishSamples;

// Every photo already decoded, as after a first pass over the list.
class DecodedPhotos final : public KitImageSource {
public:
    DecodedPhotos() : m_image(480, 360, QImage::Format_RGB32) { m_image.fill(QColor(120, 160, 200)); }
    // The image is delivered before load returns, so no later callback can trigger a repaint in
    // the middle of a timed frame.
    void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override { deliver(m_image); }
    QImage peek(const QUrl&) const override { return m_image; }

private:
    QImage m_image;
};

const QString threeLines = QStringLiteral(
    "Дорогие мои, в субботу собираемся на даче у бабушки. Привозите пироги и хорошее настроение, "
    "а кто может — захватите складные стулья. Начнём в два часа, адрес прежний: https://example.org/dacha");

std::vector<FeedPostCardInput> cards()
{
    // For i = 5 the inner loop runs for p = 0 and 1, since 5 % 4 = 1, giving two photos; the card
    // also gets author a5, 15 reactions, 5 comments and a time 50 minutes back.
    std::vector<FeedPostCardInput> out;
    for (int i = 0; i < kCards; ++i) {
        FeedPostCardInput card;
        card.post.id = QStringLiteral("p%1").arg(i);
        card.post.author.id = QStringLiteral("a%1").arg(i % 7);
        card.post.author.firstName = QStringLiteral("Мария");
        card.post.author.lastName = QStringLiteral("Петрова");
        card.post.text = threeLines;
        card.post.createdAt = Date::fromMilliseconds(Date::now().milliseconds() - qint64(i) * 600'000);
        card.post.reactionsCount = i * 3;
        card.post.commentsCount = i % 40;
        JSONArray photos;
        for (int p = 0; p <= i % 4; ++p)
            photos.push_back(JSONValue::object({{QStringLiteral("url"), QStringLiteral("/uploads/%1-%2.jpg").arg(i).arg(p)},
                                                {QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}}));
        card.post.media = JSONValue(std::move(photos));
        card.hasReactions = true;
        out.push_back(std::move(card));
    }
    return out;
}

class OneLine final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    // The fixed size goes with setUniformItemSizes: the view may ask once and apply the answer to
    // all rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 24}; }
};

void cardsScrolled(benchmark::State& state)
{
    DecodedPhotos photos;
    // The source is installed before the list gets its cards, so their photos come from it from
    // the start.
    KitImageSource::setCurrent(&photos);
    FeedPostList list({});
    list.resize(900, 720);
    list.setCards(cards());
    list.show();
    QStringList rows;
    for (int i = 0; i < kCards; ++i)
        rows << threeLines.left(60);
    QStringListModel model(rows);
    QListView bare;
    OneLine delegate;
    bare.setModel(&model);
    bare.setItemDelegate(&delegate);
    bare.setUniformItemSizes(true);
    // Taking the size from the list gives both the same outer area to paint.
    bare.resize(list.size());
    bare.show();
    QCoreApplication::processEvents();
    QScrollBar* ours = list.verticalScrollBar();
    QScrollBar* theirs = bare.verticalScrollBar();
    // Turn 0 maps to 0.0 and turn 99 to 1.0, so a pass reaches both ends exactly; turn 100 starts
    // again at the top. The fraction is applied to each bar's own maximum because the two lists
    // differ in length.
    int turn = 0;
    for (auto _ : state) {
        // A hundred steps over the whole list, each a frame.
        const double at = double(turn++ % 100) / 99.0;
        const auto a = bench::Clock::now();
        ours->setValue(int(at * ours->maximum()));
        list.viewport()->repaint();
        const auto b = bench::Clock::now();
        theirs->setValue(int(at * theirs->maximum()));
        bare.viewport()->repaint();
        const auto c = bench::Clock::now();
        scrollSamples.add(a, b, c);
    }
    scrollSamples.report(state, "cards_us", "bare_us", 2);
    // photos is a local, so it is withdrawn as the current source before it goes out of scope.
    KitImageSource::setCurrent(nullptr);
}

// The thread's answer, and nothing else.
class ThreadServer final : public HTTPExchangePort {
public:
    QByteArray comments;
    // Nothing is awaited here, so an answer needs no further turn of the event loop. The comments
    // must be filled in before the first request.
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        if (request.path == u"/posts/p1/comments")
            co_return APIResponse(200, comments);
        if (request.path == u"/posts/p1")
            co_return APIResponse(200, R"({"id": "p1", "text": "Пост", "author": {"id": "a0", "firstName": "Мария"}})");
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

QByteArray threadJSON()
{
    QByteArray out = "[";
    for (int i = 0; i < kComments; ++i) {
        out += (i ? "," : "") + QByteArray(R"({"id": "c)") + QByteArray::number(i) + R"(", "text": "Комментарий номер )"
            + QByteArray::number(i) + R"( о встрече на даче", "author": {"id": "u)" + QByteArray::number(i % 50)
            + R"(", "firstName": "Имя", "lastName": "Фамилия"}, "createdAt": "2026-01-01T10:00:00Z")";
        // The divisor is 2000 / 200 = 10, so c1, c11, c21 and so on are replies, each to the
        // comment just before it: c11 answers c10. A parent therefore always precedes its reply
        // and is never a reply itself.
        if (i % (kComments / kReplies) == 1)
            out += R"(, "parentId": "c)" + QByteArray::number(i - 1) + "\"";
        out += "}";
    }
    return out + "]";
}

// The bare list: the same rows, name and text, painted where they show.
class BareRows final : public QAbstractScrollArea {
public:
    std::vector<FeedComment> rows;
    // The range is recomputed on each call because it depends on the row count: 2,000 rows of 64
    // px in a 720 px viewport give a maximum of 127,280.
    void set(std::vector<FeedComment> list)
    {
        rows = std::move(list);
        verticalScrollBar()->setRange(0, int(rows.size()) * 64 - viewport()->height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        // Painting starts at the first row that is at least partly visible, so the cost follows
        // the viewport's height and not the thread's length. At a scroll value of 130 the first
        // row is 2 and its y is 128 - 130 = -2.
        const int first = verticalScrollBar()->value() / 64;
        for (int i = first; i < int(rows.size()) && (i - first) * 64 < viewport()->height(); ++i) {
            const int y = i * 64 - verticalScrollBar()->value();
            painter.drawText(QRect(52, y + 8, viewport()->width() - 60, 20), rows[i].author.name());
            painter.drawText(QRect(52, y + 30, viewport()->width() - 60, 20), rows[i].text);
        }
    }
};

void commentPublished(benchmark::State& state)
{
    // Declared first, so the directory is removed only after the cache that works inside it has
    // been destroyed.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("me"));
    // Blocks until the cache has finished loading, which keeps that work out of the timed loop.
    cache.whenLoaded().waitForFinished();
    auto server = std::make_shared<ThreadServer>();
    server->comments = threadJSON();
    APIClient client(server, tokens, cache);
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    // The token save is waited for before any store loads, so the requests start from a settled
    // client.
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    auto store = std::make_shared<FeedCommentsStore>(QStringLiteral("p1"), FeedAPI(client), std::nullopt, std::nullopt,
                                                     [] { return true; }, nullptr, nullptr, nullptr);
    // Runs the event loop until the thread has arrived, so the column is built over a filled
    // store.
    QCoro::waitFor(store->load());
    // The bare list's own store takes the same publications, so the store's work is on both sides.
    auto bareStore = std::make_shared<FeedCommentsStore>(QStringLiteral("p1"), FeedAPI(client), std::nullopt,
                                                         std::nullopt, [] { return true; }, nullptr, nullptr, nullptr);
    QCoro::waitFor(bareStore->load());
    FeedViewLinks links;
    QSet<QString> hidden;
    // The stride is 2000 / 100 = 20, which hides c3, c23 and so on up to c1983. These numbers end
    // in 3, while parents end in 0 and replies in 1, so hiding one never touches a reply pair.
    for (int i = 0; i < kHidden; ++i)
        hidden.insert(QStringLiteral("c%1").arg(i * (kComments / kHidden) + 3));
    // The set is captured by reference and must outlive the column; being declared earlier, it is
    // destroyed later.
    links.hides = [&hidden](ReportTargetType, const QString& id, const std::optional<QString>&) { return hidden.contains(id); };
    Post post;
    post.id = QStringLiteral("p1");
    FeedCommentsColumn column(std::make_shared<FeedThreadModel>(store), post, links, {});
    column.resize(360, 720);
    column.show();
    QCoreApplication::processEvents();
    BareRows bare;
    bare.resize(column.list()->size());
    bare.show();
    // Exposed, as the column is: a list never shown paints none of its rows.
    QCoreApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        FeedComment added;
        // Each comment gets its own id, live0, live1 and so on, so no two published comments share
        // one. It is built before the first time stamp, which keeps that cost out of both sides.
        added.id = QStringLiteral("live%1").arg(turn++);
        added.author.id = QStringLiteral("u1");
        added.author.firstName = QStringLiteral("Имя");
        added.text = QStringLiteral("Новый комментарий");
        added.createdAt = Date::now();
        const auto a = bench::Clock::now();
        store->applyAdded(added);
        column.list()->viewport()->repaint();
        const auto b = bench::Clock::now();
        bareStore->applyAdded(added);
        // Handing over the store's whole list and resetting the range counts towards the
        // baseline's time, as its way of taking in the change.
        bare.set(bareStore->comments());
        bare.viewport()->repaint();
        const auto c = bench::Clock::now();
        publishSamples.add(a, b, c);
    }
    publishSamples.report(state, "column_us", "bare_us", 2);
}

} // namespace

BENCHMARK(cardsScrolled)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(commentPublished)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // The run has to come first, because the ratios printed below are collected by the benchmark
    // bodies.
    const int code = bench::runOffscreen(argc, argv);
    std::printf("feed: %d cards scrolled %.2fx a one-line QListView; %d comments (%d replies, %d hidden) publish and "
                "repaint %.2fx a bare painted list (bound 2x each)\n",
                kCards, bench::median(scrollSamples.ratios), kComments, kReplies, kHidden,
                bench::median(publishSamples.ratios));
    return code;
}
