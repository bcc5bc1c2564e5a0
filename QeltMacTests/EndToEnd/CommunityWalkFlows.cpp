// The community half walked with the keys alone, in the narrowest window and a wide one,
// dark and light, while another person acts through the server: Сергей posts to the family's
// feed, and Анна likes the post from its menu, opens its comments with Return, answers and
// replies to his answer, and closes them back onto the post; Дмитрий posts to his channel,
// and Анна reacts to the post from its menu and comments on it, the comments beside the posts
// or in their place, and watches a post's video from its menu, plays and pauses it with Space
// and closes it with Escape; Анна opens Сергей's statuses from his row's menu. What a screen reader
// hears is read from the focus at each step; each state leaves a capture.
#include "KeyWalk.h"

#include <thread>

namespace qelt::e2e {
namespace {

// It adds nothing to KeyWalk; its own name gives the two tests a separate suite, which the
// instantiation at the end of the file feeds with its walks.
class CommunityWalk : public KeyWalk {};

// One continuous session in which each step starts from the focus the last one left, so the steps
// cannot be reordered or run singly. Sergey has no window here: his token is passed to rest(),
// both to act as him and to see what the server would tell him.
TEST_P(CommunityWalk, TheFeedIsWalkedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const std::string sergey = signInByREST("sergey");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openSection(anna, "Лента");
    // The list must be showing before the post is made. Otherwise the post could come with the
    // first load, and nothing would prove that an open feed takes in new ones.
    const Element posts = waitFor(anna, named("list", "Записи"), 30s);
    step("sergey posts to the family while anna's feed shows");
    const std::string text = "Kto edet na rybalku v subbotu?";
    // The id in the reply ties the later server checks to this very post. The JSON is joined by
    // hand, so the text must hold no quotes or backslashes.
    const std::string post = field(rest("POST", "/api/posts",
                                        "{\"text\":\"" + text + "\",\"visibility\":\"family\",\"familyId\":\"fam-smirnov\"}",
                                        sergey),
                                   "id");
    // With true as its third member, the query accepts a row that merely contains the words in its
    // name, text or description, so a row may also read out other things.
    waitFor(anna, posts, Query{"list item", text, true}, 30s);
    capture(anna, "feed-with-new-post");

    step("anna reaches the posts with Tab and the new post with the arrows");
    tabTo(anna, "the posts", inList("Записи"));
    arrowTo(anna, "list item", text);
    capture(anna, "post-focused");

    step("anna likes the post from its menu");
    chooseInMenu(anna, {"Нравится"});
    focusReads(anna, "вам нравится", "the like");
    // The window saying that Anna likes the post does not show that the server knows it. The
    // lambda asks again on each try, until Sergey's view of the post carries the count.
    waitUntil(
        anna, [&] { return rest("GET", "/api/posts/" + post, {}, sergey).find("\"reactions\":1") != std::string::npos; },
        "sergey's server to count anna's like");
    capture(anna, "post-liked");

    step("anna opens the comments with Return and answers");
    key(anna, "Return");
    const Element comments = waitFor(anna, named("list", "Комментарии"), 20s);
    // No Tab is pressed between opening the comments and typing, so the field must already have
    // the focus; without this check the letters could go to another element.
    expectFocus(anna, named("text", "Комментарий"), "the comments opened");
    capture(anna, "comments-open");
    type(anna, "Ya edu!");
    key(anna, "Return");
    waitFor(anna, comments, Query{"list item", "Ya edu!", true}, 20s);
    waitUntil(
        anna,
        [&] { return rest("GET", "/api/posts/" + post + "/comments", {}, sergey).find("Ya edu!") != std::string::npos; },
        "sergey's server to have anna's comment");
    capture(anna, "comment-sent");

    step("sergey answers; anna's open comments show it");
    rest("POST", "/api/posts/" + post + "/comments", "{\"text\":\"Otlichno, beru udochki.\"}", sergey);
    // The search stays inside the comments list found earlier, so the same words shown elsewhere
    // in the window would not pass for the comment.
    waitFor(anna, comments, Query{"list item", "Otlichno, beru udochki.", true}, 20s);
    capture(anna, "their-comment");

    step("anna reaches sergey's comment with the keys and replies from its menu");
    tabTo(anna, "the comments", inList("Комментарии"), true);
    arrowTo(anna, "list item", "Otlichno, beru udochki.", "Down");
    capture(anna, "comment-focused");
    chooseInMenu(anna, {"Ответить"});
    // Choosing the reply must bring the keys back to the field, as the typing below goes wherever
    // the focus is.
    expectFocus(anna, named("text", "Комментарий"), "the reply begins");
    capture(anna, "replying");
    type(anna, "Ya tozhe voz'mu!");
    key(anna, "Return");
    waitFor(anna, comments, Query{"list item", "Ya tozhe voz'mu!", true}, 20s);
    capture(anna, "reply-sent");

    step("anna closes the comments with their «Закрыть»: the keys are back on the post");
    tabTo(anna, button("Закрыть"), true);
    capture(anna, "comments-close-focused");
    key(anna, "space");
    // The list has to be gone before the focus is judged, because while it closes the focus may
    // still be on its way back to the post.
    waitGone(anna, named("list", "Комментарии"));
    expectFocus(anna, Query{"list item", text, true}, "the comments closed");
    capture(anna, "comments-closed");
}

// The channel, its comments, the video and the statuses share one session, and each part relies on
// where the previous one left the keys. Dima acts through REST only, as Sergey does in the feed
// test.
TEST_P(CommunityWalk, AChannelAndTheStatusesAreWalkedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const std::string dima = signInByREST("dima");
    startWithKeys(anna, walk);
    const Element chats = waitFor(anna, named("list", "Чаты"), 30s);
    // The channel's row is awaited as well as the list, since a list can show before its rows are
    // filled and the arrows below need that row to exist.
    waitFor(anna, chats, Query{"push button", "Новости семьи", true}, 30s);

    step("anna opens «Новости семьи» from the chat list with the arrows and Return");
    tabTo(anna, "the chat list", inList("Чаты"));
    arrowTo(anna, "push button", "Новости семьи");
    key(anna, "Return");
    const Element posts = waitFor(anna, named("list", "Публикации канала"), 30s);
    // In the list's place or beside it, the channel takes the keys.
    expectFocus(anna, inList("Публикации канала"), "the channel opened: the keys on its posts");
    capture(anna, "channel-open");

    step("dima posts to his channel while anna's shows it");
    const std::string text = "Zavtra edem za gribami.";
    const std::string post =
        field(rest("POST", "/api/channels/news/posts", "{\"text\":\"" + text + "\"}", dima), "id");
    // The wait looks in the list opened before Dima posted, so the row has to appear there without
    // the channel being opened again.
    waitFor(anna, posts, Query{"list item", text, true}, 30s);
    capture(anna, "channel-new-post");

    step("anna's keys are on the posts: the newest is where they start");
    expectFocus(anna, inList("Публикации канала"), "the new post shown: the keys still on the posts");
    arrowTo(anna, "list item", text);
    capture(anna, "channel-post-focused");

    step("anna reacts to the post from its menu");
    // Two names are given because the emoji sits one level down, behind the «Реакции» entry.
    chooseInMenu(anna, {"Реакции", "❤️"});
    // The post's row is looked up anew after the reaction, and the counter is then sought inside
    // that row alone, so a «Реакции: ❤️ 1» on another post cannot satisfy the wait.
    const Element card = waitFor(anna, posts, Query{"list item", text, true});
    waitFor(anna, card, Query{"push button", "Реакции: ❤️ 1", true}, 20s);
    waitUntil(
        anna, [&] { return rest("GET", "/api/posts/" + post, {}, dima).find("\"reactions\":1") != std::string::npos; },
        "dima's server to count anna's reaction");
    // The menu has closed by now and the focus must read the post again: the Return below acts on
    // whatever is focused.
    focusReads(anna, text, "after the reaction");
    capture(anna, "channel-post-reacted");

    step("anna opens the post's comments with Return and comments");
    key(anna, "Return");
    const Element comments = waitFor(anna, named("list", "Комментарии"), 20s);
    expectFocus(anna, named("text", "Комментарий"), "the comments opened");
    type(anna, "Voz'mite menya!");
    key(anna, "Return");
    waitFor(anna, comments, Query{"list item", "Voz'mite menya!", true}, 20s);
    waitUntil(
        anna,
        [&] { return rest("GET", "/api/posts/" + post + "/comments", {}, dima).find("Voz'mite menya!") != std::string::npos; },
        "dima's server to have anna's comment");
    capture(anna, "channel-comment-sent");
    step("anna closes the comments with their «Закрыть»: the keys are back on the post");
    tabTo(anna, button("Закрыть"), true);
    key(anna, "space");
    waitGone(anna, named("list", "Комментарии"));
    expectFocus(anna, Query{"list item", text, true}, "the channel's comments closed");
    capture(anna, "channel-comments-closed");

    step("anna steps up to the post with a video and opens it from the post's menu");
    const std::string clip = "короткое видео";
    // The walk starts from the new post, where closing the comments put the focus, and goes up to
    // reach the earlier one with the video.
    arrowTo(anna, "list item", clip, "Up");
    chooseInMenu(anna, {"Смотреть видео"});
    const Element sheet = waitFor(anna, named("dialog", "Видео"), 20s);
    // The dialog can be showing before its video is ready, so the wait needs the play button both
    // to exist and to be enabled. The pointer-like test of play comes first because the search may
    // find nothing yet.
    waitUntil(
        anna,
        [&] {
            const Element play = find(anna, button("Воспроизвести"));
            return play && play.enabled();
        },
        "the video to load in its sheet", 30s);
    capture(anna, "channel-video-open");
    step("Space plays the video and pauses it");
    key(anna, "space");
    // A clock that has reached 0:01 proves that the video is running, which a changed button alone
    // would not.
    waitFor(anna, sheet, Query{"label", "0:01 /", true}, 20s);
    key(anna, "space");
    // The play button coming back marks the pause as done. Reading the clock any earlier could
    // catch a value that is still about to change.
    waitFor(anna, sheet, button("Воспроизвести"), 10s);
    // Paused, the clock stands where it stopped.
    const std::string stopped = waitFor(anna, sheet, Query{"label", " / ", true}).name();
    // The label counts whole seconds, so the pause is longer than one: a clock left running from
    // 0:01 would read at least 0:02 after 1200 ms, and the comparison below would fail.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(waitFor(anna, sheet, Query{"label", " / ", true}).name(), stopped);
    capture(anna, "channel-video-paused");
    step("Escape closes the video: the keys are back on its post");
    key(anna, "Escape");
    waitGone(anna, named("dialog", "Видео"));
    expectFocus(anna, Query{"list item", clip, true}, "the video closed");
    capture(anna, "channel-video-closed");

    openSection(anna, "Статусы");
    const Element statuses = waitFor(anna, named("list", "Статусы"), 30s);
    waitFor(anna, statuses, Query{"list item", "Сергей", true}, 30s);
    capture(anna, "statuses");

    step("anna reaches Сергей's row with Tab and the arrows and opens his statuses from its menu");
    tabTo(anna, "the statuses", inList("Статусы"));
    arrowTo(anna, "list item", "Сергей");
    capture(anna, "status-row-focused");
    // The menu is opened by hand here instead of with chooseInMenu, so that both entries can be
    // awaited and captured before one is chosen.
    key(anna, "Menu");
    waitFor(anna, named("menu item", "Смотреть"), 10s);
    waitFor(anna, named("menu item", "Карточка человека"), 10s);
    capture(anna, "status-row-menu");
    // Return picks the entry that has the focus, so «Смотреть» must hold it first.
    expectFocusInMenu(anna, "Смотреть");
    key(anna, "Return");
    waitFor(anna, Query{"push button", "Сергей Смирнов", true}, 20s);
    capture(anna, "status-viewer");

    step("Escape closes the viewer");
    key(anna, "Escape");
    // The viewer counts as closed once its pause button is gone. False asks for the whole name, so
    // a longer name containing these words would not match.
    waitGone(anna, Query{"push button", "Пауза (пробел)", false}, 20s);
    capture(anna, "status-viewer-closed");
}

// Both tests run once for each entry of keyWalks, so two walks would make four runs. The walk's
// name becomes the end of the test's name, for which GoogleTest accepts only letters, digits and
// underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(Windows, CommunityWalk, ::testing::ValuesIn(keyWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
