/*
 * Works out the viewer's next position from the current one and an input, keeping no state.
 * Positions are indices into the given authors and their stories.
 */
#include "Stories/StoryNavigation114.h"

namespace qelt {

StoryNavigation114::Destination StoryNavigation114::advance(Input input, Position from,
                                                            const std::vector<Author>& authors)
{
    const qsizetype count = qsizetype(authors.size());
    // A position that no longer fits, such as one in an author whose stories are gone, leads back
    // to the list.
    if (from.author < 0 || from.author >= count || from.story < 0
        || from.story >= authors[std::size_t(from.author)].storyIDs.size())
        return List{};
    const auto nextAuthor = [&]() -> Destination {
        // With 2, 0 and 3 stories, leaving author 0 gives author 2, story 0.
        for (qsizetype next = from.author + 1; next < count; ++next) {
            if (!authors[std::size_t(next)].storyIDs.isEmpty())
                return Position{next, 0};
        }
        return List{};
    };
    switch (input) {
    case Input::control: return from;
    case Input::swipeDown: return nextAuthor();
    case Input::tap:
    case Input::swipeRight:
    case Input::finished:
        if (from.story + 1 < authors[std::size_t(from.author)].storyIDs.size())
            return Position{from.author, from.story + 1};
        return nextAuthor();
    }
    return List{};
}

} // namespace qelt
