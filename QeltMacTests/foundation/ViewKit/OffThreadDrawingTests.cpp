// Drawing on a view's worker: a result is taken only once it is done and only the last one
// asked for; a font of its own draws on the worker the pixels the font draws on the main thread.

#include "ViewKit/OffThreadDrawing.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace qelt {
namespace {

TEST(OffThreadDrawing, AResultIsTakenOnlyOnceTheWorkerHasFinishedIt)
{
    OffThreadDrawing<int> drawing(QStringLiteral("Qelt.TestDrawing"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    drawing.start([released] {
        released.wait();
        return 7;
    });
    // Asked while the worker is still at it: nothing, at once.
    EXPECT_FALSE(drawing.take());
    release.set_value();
    drawing.drain();
    EXPECT_EQ(drawing.take(), 7);
    // Taken once.
    EXPECT_FALSE(drawing.take());
}

TEST(OffThreadDrawing, OnlyTheLastStartedIsKeptAndADropKeepsNone)
{
    OffThreadDrawing<int> drawing(QStringLiteral("Qelt.TestDrawing"));
    drawing.start([] { return 1; });
    drawing.start([] { return 2; });
    drawing.drain();
    EXPECT_EQ(drawing.take(), 2);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    drawing.start([released] {
        released.wait();
        return 3;
    });
    drawing.drop();
    release.set_value();
    drawing.drain();
    EXPECT_FALSE(drawing.take());
}

QImage textImage(const QFont& font, const QString& text)
{
    QImage image(240, 40, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter p(&image);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(230);
    layout.endLayout();
    p.setPen(QColor(20, 30, 40));
    layout.draw(&p, QPointF(4.25, 6.5));
    return image;
}

TEST(OffThreadDrawing, AFontOfItsOwnDrawsOnAWorkerAsTheFontDrawsHere)
{
    QFont points;
    points.setPointSizeF(11.5);
    QFont pixels;
    pixels.setPixelSize(15);
    pixels.setWeight(QFont::DemiBold);
    QFont italic = points;
    italic.setItalic(true);
    const QString text = QStringLiteral("Живое сообщение, 12:40 — ffi");
    for (const QFont& font : {points, pixels, italic}) {
        const QFont own = fontOfItsOwn(font);
        EXPECT_EQ(own, font);
        EXPECT_FALSE(own.isCopyOf(font));
        EXPECT_EQ(own.resolveMask(), font.resolveMask());
        const QImage here = textImage(font, text);
        QImage there;
        std::thread worker([&] { there = textImage(own, text); });
        worker.join();
        EXPECT_EQ(there, here) << font.toString().toStdString();
    }
}

} // namespace
} // namespace qelt
