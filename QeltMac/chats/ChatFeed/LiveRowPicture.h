#pragma once
// The picture of a live message's row, drawn on the feed's own worker while the main thread
// goes on. Qt keeps font engines and their glyph caches per thread and per font private
// part, so the worker lays out a copy of the row of its own, from the same input and width,
// with the style's fonts copied for it once per style and lines and plates of its own, and
// draws the picture into an image. It hands on what it measured of the row's texts as soon
// as it has laid the row out: the main thread lays out its own row around those measures,
// without shaping the texts, and takes the picture for the row's first paint, when it is
// done by then and was made for it.

#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/MessageRow.h"
#include "ViewKit/OffThreadDrawing.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qelt {

class LiveRowPicture {
public:
    // `onWorker` runs on the worker before each drawing (tests hold the worker there).
    explicit LiveRowPicture(std::function<void()> onWorker = {});

    // Rows are drawn in `style` from now on; nothing started before is taken.
    void setStyle(const FeedStyle& style);
    // A row is about to be started: the worker wakes ahead of it.
    void expect() { m_drawing.expect(); }
    // `measured` runs on this thread, in a later turn, each time the worker has measured a
    // row started here (see measured()).
    void whenMeasured(std::function<void()> measured) { m_whenMeasured = std::move(measured); }
    // `drawn` runs on this thread, in a later turn, each time the worker has finished the
    // picture of a row started here, ready for take() (after its whenMeasured).
    void whenDrawn(std::function<void()> drawn) { m_whenDrawn = std::move(drawn); }
    // Draws the row of `input` at `width` as its first paint at `devicePixelRatio` keeps it
    // (MessageRowState{}), for the row known by `id` and `key`. False, starting nothing, for
    // a row whose drawing needs the main thread (MessageRowLayout::drawsOffThread).
    bool start(const QString& id, quint64 key, const MessageRowInput& input, double width, qreal devicePixelRatio);
    // The last row started, when the worker has finished it and it was started for `id`,
    // `key` and `width` in the current style; never waited for. One not finished is dropped.
    std::optional<MessageRowPicture> take(const QString& id, quint64 key, double width);
    // What the last row started measured of its texts, once the worker has laid it out
    // (before it is drawn), when started for `id`, `key` and `width` in the current style;
    // never waited for. It stays for the picture's row to be made with.
    std::optional<MessageRowMeasure> measured(const QString& id, quint64 key, double width) const;
    void drop();
    // Waits for the worker (tests).
    void drain() { m_drawing.drain(); }

private:
    struct Drawn {
        QString id;
        quint64 key = 0;
        double width = 0;
        quint64 style = 0;
        std::optional<MessageRowPicture> picture;
    };
    // What only the worker draws with.
    struct WorkerSide {
        FeedStyle style;
        MessageRowKeeps keeps;
    };
    struct Measured {
        std::mutex mutex;
        quint64 wanted = 0;
        QString id;
        quint64 key = 0;
        double width = 0;
        quint64 style = 0;
        std::optional<MessageRowMeasure> measure;
    };
    std::function<void()> m_onWorker;
    quint64 m_style = 0;
    std::shared_ptr<Measured> m_measured = std::make_shared<Measured>();
    std::function<void()> m_whenMeasured;
    std::function<void()> m_whenDrawn;
    // Of this thread: the worker's word that a row is measured is posted to it. Outlives
    // the drawing's worker, whose jobs have all ended by the time it goes.
    std::unique_ptr<QObject> m_notifier = std::make_unique<QObject>();
    OffThreadDrawing<Drawn> m_drawing{QStringLiteral("Qelt.FeedRows")};
    // Let go before the drawing's worker ends: its fonts and lines refer to that thread's
    // font engines.
    std::shared_ptr<WorkerSide> m_side;
};

} // namespace qelt
