#pragma once
// A walk with the keys alone, as a person who uses no pointer walks the program: in the
// narrowest window it allows and a wide one, dark and light. The person signs in and picks
// the theme with the keys; another person acts through the server's REST as their program
// would; Tab and the arrows reach a control or a row, the menu key opens its menu; what a
// screen reader hears is read from the focus; each state leaves a capture of the person's
// windows in the flow's output folder for whoever reviews the look.

#include "Flow.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qelt::e2e {

struct Walk {
    const char* name;
    int width;
    int height;
    bool dark;
};

// Named by its name in the test's name and its failures.
void PrintTo(const Walk& walk, std::ostream* out);

// The main window's least size and a wide desk's, each dark and light.
extern const Walk keyWalks[4];

class KeyWalk : public Flow, public ::testing::WithParamInterface<Walk> {
protected:
    // A call of the server's REST as another person's program makes it; answers the body.
    std::string rest(const std::string& method, const std::string& path, const std::string& json = {},
                     const std::string& token = {});
    // The first string field of that name in the JSON text.
    static std::string field(const std::string& json, const std::string& name);
    std::string signInByREST(const std::string& login);

    // Starts the program, signs in with the keys, sizes the window as the walk says and picks
    // its theme; answers the main window.
    Element startWithKeys(Person& who, const Walk& walk);
    // The appearance chosen in the settings window, reached by its shortcut and walked with Tab.
    void chooseTheme(Person& who, bool dark);

    // The element that has the keyboard's focus in the person's windows: of a list, the row.
    Element focused(Person& who);
    void expectFocus(Person& who, const Query& query, const std::string& what);
    void expectFocus(Person& who, const std::function<bool(const Element&)>& wanted, const std::string& what);
    // The list itself or one of its rows.
    static std::function<bool(const Element&)> inList(const std::string& name);
    // Tab (or Shift+Tab) until the focus is on what matches, as a person steps to a control.
    Element tabTo(Person& who, const std::string& what, const std::function<bool(const Element&)>& wanted,
                  bool back = false, int most = 30);
    Element tabTo(Person& who, const Query& query, bool back = false);
    // The arrow until the focus is on a row of the role whose name holds the part.
    Element arrowTo(Person& who, const std::string& role, const std::string& part, const char* arrow = "Down");

    // Tab to the rail's button of the section and press it.
    void openSection(Person& who, const std::string& section);
    // Opens the chat from the chat list with the arrows and Return; answers its message list.
    Element openChat(Person& who, const std::string& title);
    // Waits until the focused element's name holds the part; answers it.
    Element focusReads(Person& who, const std::string& part, const std::string& what);

    // Opens the focused row's menu with the menu key and picks the entries with arrows and Return.
    void chooseInMenu(Person& who, const std::vector<std::string>& path);
    // Down through the open menu until its entry is the chosen one.
    void expectFocusInMenu(Person& who, const std::string& entry);

    // A capture of the person's windows for the review of the look, named by the state it shows.
    void capture(Person& who, const std::string& state);

private:
    int m_calls = 0;
    int m_captures = 0;
};

} // namespace qelt::e2e
