#pragma once
// The single table of interface animation timings, and the rule that decides
// whether a change is animated at all. A zero duration means "apply at once".

#include <cmath>

namespace qelt {

struct UIMotion065 {
    // Seconds.
    static constexpr double colorDuration = 0.2;
    static constexpr double crossfadeDuration = 0.16;
    static constexpr double appearanceDuration = 0.22;
    static constexpr double navigationDuration = 0.25;
    static constexpr double pressDuration = 0.12;
    // Scale factor of a pressed control.
    static constexpr double pressedScale = 1.035;

    enum class Transition { color, crossfade, appearance, navigation, press };

    struct Decision {
        double duration; // seconds; 0 means no animation

        bool animated() const { return duration > 0; }
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    // No defaults: every caller states all four flags.
    struct Policy {
        bool reduceMotion; // the system asks for reduced motion
        bool lowPower;     // the machine is in low-power mode
        bool visible;      // the view that would animate is visible
        bool disabled;     // the caller turned animation off

        bool enabled() const { return !reduceMotion && !lowPower && visible && !disabled; }
        // `base` when enabled and `base` is a finite positive duration; otherwise 0.
        double duration(double base) const
        {
            return enabled() && std::isfinite(base) && base > 0 ? base : 0;
        }
        // The first appearance of a value and a value that did not change are never animated.
        Decision transition(Transition kind, bool changed, bool initial) const;
        double pressScale(bool isPressed) const { return isPressed && enabled() ? pressedScale : 1.0; }

        friend bool operator==(const Policy&, const Policy&) = default;
    };
};

// Seconds; each equals the constant of the same name.
constexpr double duration(UIMotion065::Transition kind)
{
    switch (kind) {
    case UIMotion065::Transition::color:
        return UIMotion065::colorDuration;
    case UIMotion065::Transition::crossfade:
        return UIMotion065::crossfadeDuration;
    case UIMotion065::Transition::appearance:
        return UIMotion065::appearanceDuration;
    case UIMotion065::Transition::navigation:
        return UIMotion065::navigationDuration;
    case UIMotion065::Transition::press:
        return UIMotion065::pressDuration;
    }
    return 0;
}

inline UIMotion065::Decision UIMotion065::Policy::transition(Transition kind, bool changed,
                                                             bool initial) const
{
    return Decision{changed && !initial && enabled() ? qelt::duration(kind) : 0};
}

} // namespace qelt
