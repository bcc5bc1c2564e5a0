// A program that quits while the send preview decodes photos, for the tests: DecodeQuitLaunch
// [photos]. Each decode reads a real picture through Qt's image plugins after a pause, so
// that it runs past the application object's end unless that end waits for it. It quits once
// the pool's threads all decode, the other photos still queued, and prints how many decodes
// had begun and how many had ended once the application object was gone ("3 3"); then it
// ends by returning from main, as the program does.

#include "ChatMedia/PhotoPreviewCache.h"
#include "Media/PhotoEditorSession.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    static std::atomic<int> begun{0};
    static std::atomic<int> ended{0};
    {
        QApplication app(argc, argv);
        const int photos = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("a.png"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        if (!picture.save(path, "PNG"))
            return 2;
        qelt::PhotoPreviewCache::Decoders decoders = qelt::PhotoPreviewCache::Decoders::standard();
        decoders.photo = [decode = decoders.photo](const QString& file, int side) {
            ++begun;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::optional<QImage> image = decode(file, side);
            ++ended;
            return image;
        };
        qelt::PhotoPreviewCache cache(decoders, nullptr);
        for (int id = 1; id <= photos; ++id) {
            qelt::EditorPhoto photo;
            photo.id = id;
            photo.source = QUrl::fromLocalFile(path);
            cache.load(photo);
        }
        while (begun < std::min(photos, qelt::PhotoPreviewCache::decodeThreads))
            std::this_thread::yield();
    }
    std::printf("%d %d\n", begun.load(), ended.load());
    std::fflush(stdout);
    return 0;
}
