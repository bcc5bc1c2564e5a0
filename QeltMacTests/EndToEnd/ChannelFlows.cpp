// A channel between its owner and a subscriber: a post with a photo arrives live, is liked from
// its card and commented on, and the owner sees both; a channel video plays and closes; a
// channel of one post shows it whole below the header.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class Channels : public Flow {
protected:
    Element openChannel(Person& who)
    {
        step(who.login() + " opens «Новости семьи» from the chat list");
        click(who, Query{"push button", "Новости семьи,", true}, 30s);
        return waitFor(who, named("list", "Публикации канала"), 30s);
    }
};

TEST_F(Channels, APostWithAPhotoIsLikedAndCommentedAndTheOwnerSeesBoth)
{
    const std::string text = "Dacha 2027";
    Person& dima = person("dima");
    Person& anna = person("anna");
    const std::string photo = dima.folder() + "/home/porch.png";
    writePhoto(photo, "#2b6cd9");
    startAndSignIn(dima);
    startAndSignIn(anna);
    const Element annasPosts = openChannel(anna);
    const Element dimasPosts = openChannel(dima);

    step("dima publishes a post with a photo");
    click(dima, button("Новая публикация"));
    const Element sheet = waitFor(dima, named("dialog", "Новая публикация"));
    typeInto(dima, named("text", "Текст публикации"), text);
    click(dima, waitFor(dima, sheet, button("Фото или видео")));
    waitFor(dima, named("dialog", "Фото или видео"));
    typeInto(dima, named("text", "Имя файла:"), photo);
    key(dima, "Return");
    click(dima, waitFor(dima, sheet, button("Опубликовать"), 30s));
    waitFor(dima, dimasPosts, Query{"list item", text, true}, 30s);

    step("anna sees the post live, likes it from its card and comments");
    const Element post = waitFor(anna, annasPosts, Query{"list item", text, true}, 30s);
    click(anna, waitFor(anna, post, Query{"push button", "Реакции: ", true}));
    click(anna, named("menu item", "❤️"));
    waitFor(anna, post, Query{"push button", "Реакции: ❤️ 1", true});
    click(anna, waitFor(anna, post, Query{"push button", "Комментарии: ", true}));
    waitFor(anna, named("list", "Комментарии"), 30s);
    typeInto(anna, Query{"text", "Комментарий", true}, "Super 2027");
    key(anna, "Return");
    waitFor(anna, Query{"list item", "Super 2027", true}, 30s);

    step("dima sees the like and the comment on his post");
    const Element his = waitFor(dima, dimasPosts, Query{"list item", text, true}, 30s);
    waitFor(dima, his, Query{"push button", "Комментарии: 1", true}, 30s);
    // His own card shows the count beside the empty heart: the reaction is not his.
    waitFor(dima, his, Query{"push button", "Реакции: ♡ 1", true}, 30s);
}

TEST_F(Channels, AChannelVideoPlaysAndCloses)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    const Element posts = openChannel(anna);
    step("anna opens the video of a post");
    const Element post = waitFor(anna, posts, Query{"list item", "короткое видео", true}, 30s);
    click(anna, waitFor(anna, post, button("Видео")));
    const Element sheet = waitFor(anna, named("dialog", "Видео"), 30s);
    step("the video plays, and «Закрыть» closes it");
    click(anna, waitFor(anna, sheet, button("Воспроизвести"), 30s));
    // The clock moves: the video plays, it is not only loaded.
    waitFor(anna, sheet, Query{"label", "0:01 /", true}, 30s);
    click(anna, waitFor(anna, sheet, button("Закрыть")));
    waitGone(anna, named("dialog", "Видео"));
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

// A channel with one post shows it whole below the header, wide and narrow.
TEST_F(Channels, ALonePostStandsWholeBelowTheHeader)
{
    Person& mama = person("mama");
    startAndSignIn(mama);
    step("mama opens «Дачные советы», a channel of one post");
    click(mama, Query{"push button", "Дачные советы,", true}, 30s);
    const Element posts = waitFor(mama, named("list", "Публикации канала"), 30s);
    const Element post = waitFor(mama, posts, Query{"list item", "Томаты", true}, 30s);
    const Element main = waitFor(mama, named("frame", "VAMO"));
    for (const int width : {1100, 420}) {
        resize(mama, main, width, 720);
        waitUntil(
            mama, [&] { return post.extents().y >= posts.extents().y; },
            [&] { return "the post " + post.summary() + " below the top of " + posts.summary(); });
    }
    key(mama, "ctrl+q");
    EXPECT_EQ(waitForExit(mama), 0);
}

} // namespace
} // namespace qelt::e2e
