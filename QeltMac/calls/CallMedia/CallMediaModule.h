#pragma once
// The call media over the WebRTC library is a module of its own, libqelt-callmedia.so,
// which the program loads when a call first needs it: a start maps and relocates none of
// that library. It is looked for where every module of the program is (ProgramModule). A
// module that is missing, does not load or is of another version leaves calls with a
// Russian error instead of media.

#include "CallMedia/CallDesktopMedia.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace qelt {

template <typename Loaded>
class SharedModule;

// What the module gives the program: its one entry.
class CallMediaModuleEntry {
public:
    // A media of its own (its stream, its camera choice) over the module's one engine,
    // which the first media to need it makes.
    virtual std::shared_ptr<CallDesktopMedia> makeMedia() = 0;
    // What can be shared of the screen (see loadShareableContent). Blocks: for a worker.
    virtual std::vector<ScreenSource> shareableContent() = 0;

protected:
    ~CallMediaModuleEntry() = default;
};

// The module's one symbol. Its version comes first and stays first, so that a module of
// any version can be asked it before anything else of it is used.
struct CallMediaModuleSymbol {
    int version;
    CallMediaModuleEntry* (*entry)();
};

namespace CallMediaModule {

// Raised whenever the types above change: a module built against others is refused.
inline constexpr int version = 1;
inline constexpr char fileName[] = "libqelt-callmedia.so";
inline constexpr char symbolName[] = "qelt_call_media_module";

struct Loaded {
    // None when it could not be had; then `error` tells why, for the call's error line.
    CallMediaModuleEntry* entry = nullptr;
    QString error;
};

// As SharedModule<Loaded>::Loader (Shell/ProgramModule.h).
using Loader = std::function<const Loaded&()>;

// The module of that file name. A module once loaded stays: its code runs until the
// program ends.
Loaded load(const char* file = fileName);
// The program's module, loaded once for the process on its worker.
SharedModule<Loaded>& module();

// The media the program's calls use, loading the module at its first need: awaited on the
// module's worker when the need is a call's start, on the asking thread otherwise; video
// views asked for while the worker loads stand in for the module's until the load ends, so
// that a call window never waits for it. `load` answers the module (the program's unless a
// test gives another).
std::shared_ptr<CallDesktopMedia> mediaAtFirstUse(Loader load = {});

// A view standing in draws nothing and carries this property, true, until it takes the
// module's view (never, when the module failed): the window draws its placeholder under it.
inline constexpr char standInProperty[] = "qeltCallVideoStandIn";

} // namespace CallMediaModule

} // namespace qelt
