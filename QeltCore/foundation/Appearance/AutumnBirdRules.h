#pragma once
// Where the perched bird of the autumn wallpaper may sit (the free top edges of the
// message bubbles, with room to fly in from the upper left and off to the upper right)
// and when it may appear at all. Coordinates in points, y downwards.

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct AutumnBirdRules {
    struct Configuration {
        double idleDelay = 12;
        double probability = 0;
        double retryDelay = 60;
        double minimumCooldown = 90;
        double landingDuration = 1;
        double perchDuration = 4;
        double takeoffDuration = 0.8;
        double birdWidth = 30;
        double birdHeight = 24;
        double flightX = 36;
        double flightY = 42;

        // A value that is no positive finite number takes its fallback; the probability
        // is clamped into 0...1 (no number gives 0).
        static Configuration make(double idleDelay, double probability, double retryDelay, double minimumCooldown,
                                  double landingDuration, double perchDuration, double takeoffDuration,
                                  double birdWidth, double birdHeight, double flightX, double flightY);
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        bool valid() const;
        // Edges included.
        bool contains(const Rect& other) const;
        // The interiors overlap; touching edges do not.
        bool intersects(const Rect& other) const;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    struct Edge {
        double left = 0;
        double right = 0;
        friend bool operator==(const Edge&, const Edge&) = default;
    };

    struct Bubble {
        QString id;
        Rect frame;
        QList<Edge> freeTopEdges;
        friend bool operator==(const Bubble&, const Bubble&) = default;
    };

    struct Layout {
        Rect clipping;
        QList<Bubble> bubbles;
        QList<Rect> exclusions;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    struct Site {
        QString bubbleID;
        Rect bubbleFrame;
        Rect perchedFrame;
        Rect arrivalFrame;
        Rect departureFrame;
        Rect corridor;
        friend bool operator==(const Site&, const Site&) = default;
    };

    struct Context {
        std::optional<QString> chatID;
        std::optional<QString> accountID;
        bool autumnSelected = false;
        bool motionEnabled = true;
        int strength = 60;
        bool reducedMotion = false;
        bool lowPower = false;
        bool applicationActive = false;
        bool chatVisible = false;
        bool mediaHidden = false;
        bool interacting = false;

        static Context forChat(std::optional<QString> chatID)
        {
            Context context;
            context.chatID = std::move(chatID);
            return context;
        }
        bool canAnimate() const;
        bool eligible() const;
        friend bool operator==(const Context&, const Context&) = default;
    };

    // Bubble order, then edge order, the left-hand perch before the right-hand one.
    static QList<Site> sites(const Layout& layout, const Configuration& configuration);

    AutumnBirdRules() = delete;
};

} // namespace qelt
