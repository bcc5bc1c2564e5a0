#pragma once
// The call engine's ports of call tones and of the local microphone and camera stream,
// with the defaults of their optional operations.

#include <QCoro/QCoroTask>

namespace qelt {

class CallSoundPort {
public:
    virtual ~CallSoundPort() = default;

    virtual void endTone() = 0;
    // A port without a busy tone of its own sounds the end tone.
    virtual void busyTone() { endTone(); }
    // Every adapter supplies its own; the default plays nothing.
    virtual void connectTone() {}
};

class CallLocalStream {
public:
    virtual ~CallLocalStream() = default;

    // Completes at once unless the stream has something to wait for.
    virtual QCoro::Task<void> waitForStop();
    virtual QCoro::Task<void> setCaptureSuspended(bool suspended);
};

} // namespace qelt
