#pragma once
// Where the story viewer goes next when the user acts on the story on screen or it
// ends: the author's next story, the next author who has stories, the same story, or
// back to the list. Never backwards, never round to the first author.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <variant>
#include <vector>

namespace qelt {

struct StoryNavigation114 {
    struct Author {
        QString id;
        QStringList storyIDs; // in viewing order; only their count matters here
        friend bool operator==(const Author&, const Author&) = default;
    };
    struct Position {
        qsizetype author = 0;
        qsizetype story = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    enum class Input { tap, swipeRight, swipeDown, finished, control };
    // A story to show, or back to the list.
    struct List {
        friend bool operator==(const List&, const List&) = default;
    };
    using Destination = std::variant<Position, List>;

    static Destination advance(Input input, Position from, const std::vector<Author>& authors);
};

} // namespace qelt
