// The other process of the broadcast channel tests: connects to a listening end and
//   send <path> <token> <frames>  sends hello, that many 2 MiB video frames and
//                                 "stopped", each when the previous is written;
//   partial <path> <token>        writes hello and half a video frame, then waits;
//   sink <path> <token>           sends hello, then waits without reading.
// It prints "ready" when it has done its part and waits to be killed.

#include "ScreenBroadcast/BroadcastSocket.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qelt;

namespace {

QByteArray framePicture(int frame)
{
    QByteArray jpeg(1572000, Qt::Uninitialized);
    for (qsizetype i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char((i * 7 + frame) & 0xFF);
    return jpeg;
}

void waitForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

void ready()
{
    std::puts("ready");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QUuid token = QUuid::fromString(QString::fromLocal8Bit(argv[3]));
    using Message = BroadcastWire::Message;
    const Message hello{Message::Kind::hello, token, std::nullopt};

    if (mode == QLatin1String("partial")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 3;
        const QByteArray frame = BroadcastWire::packet(Message{Message::Kind::video, token, framePicture(0)});
        const QByteArray bytes = BroadcastWire::packet(hello) + frame.left(frame.size() / 2);
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return 4;
        ready();
        waitForever();
    }

    try {
        BroadcastSocket socket(path, token, false, [](const BroadcastSocket::Event&) {});
        const auto sendWhenReady = [&socket](const Message& message) {
            while (!socket.readyForFrame())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return socket.send(message);
        };
        if (!sendWhenReady(hello))
            return 5;
        if (mode == QLatin1String("sink")) {
            ready();
            waitForever();
        }
        const int frames = argc > 4 ? std::atoi(argv[4]) : 0;
        for (int f = 0; f < frames; ++f)
            if (!sendWhenReady(Message{Message::Kind::video, token, framePicture(f)}))
                return 6;
        if (!sendWhenReady(Message{Message::Kind::stopped, token, std::nullopt}))
            return 7;
        while (!socket.readyForFrame())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ready();
        waitForever();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
