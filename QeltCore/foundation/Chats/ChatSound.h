#pragma once
// The chat panes' two sounds and where they go: the application plays them, tests
// record them.

#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

enum class ChatSound { sent, received };

template<>
inline constexpr std::array<ChatSound, 2> allCases<ChatSound>{ChatSound::sent, ChatSound::received};

QString rawValue(ChatSound sound);
template<>
std::optional<ChatSound> fromRawValue<ChatSound>(QStringView raw);

class ChatSoundOutput {
public:
    virtual ~ChatSoundOutput() = default;
    virtual void play(ChatSound sound) = 0;
};

} // namespace qelt
