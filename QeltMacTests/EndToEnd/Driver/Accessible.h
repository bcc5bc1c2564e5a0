#pragma once
// What a person sees, read from the accessibility tree the program publishes (libatspi):
// an element with its role, name, text and place on the screen, and queries over a tree.

#include <string>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace qelt::e2e {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

class Element {
public:
    Element() = default;
    explicit Element(AtspiAccessible* adopted);
    Element(const Element& other);
    Element& operator=(const Element& other);
    ~Element();

    explicit operator bool() const { return m_object != nullptr; }
    std::string name() const;
    std::string description() const;
    // The role as AT-SPI names it ("push button", "text", "list item"...).
    std::string role() const;
    // The text of a text element, else its name.
    std::string text() const;
    Rect extents() const;
    int processID() const;
    bool showing() const;
    bool visible() const;
    bool enabled() const;
    bool focused() const;
    bool checked() const;
    bool selected() const;
    bool focusable() const;
    std::vector<Element> children() const;
    Element parent() const;
    // The element's first action ("Press", "Toggle"...) names, for what it says it does.
    std::vector<std::string> actions() const;
    bool sameAs(const Element& other) const;
    // Its program's answers are read afresh from now on.
    void forgetKept() const;
    // One line: role «name» "text" [x,y wxh] states.
    std::string summary() const;

private:
    AtspiAccessible* m_object = nullptr;
};

// A role (empty: any) and a name, matched exactly or as a part (of the name, description or text).
struct Query {
    std::string role;
    std::string name;
    bool part = false;
    std::string describe() const;
    bool matches(const Element& element) const;
};

inline Query named(std::string role, std::string name) { return {std::move(role), std::move(name), false}; }
inline Query button(std::string name) { return {"push button", std::move(name), false}; }
inline Query anyNamed(std::string name) { return {"", std::move(name), false}; }
inline Query showingText(std::string part) { return {"", std::move(part), true}; }

// The showing elements under root that match, breadth first (hidden pages are skipped).
std::vector<Element> findAll(const Element& root, const Query& query, std::size_t limit = 50);
Element findFirst(const Element& root, const Query& query);
// The showing subtree as indented summaries, at most maxLines.
std::string dumpTree(const Element& root, std::size_t maxLines = 400);
std::string dumpTrees(const std::vector<Element>& roots, std::size_t maxLines = 400);

// The accessibility bus's desktop: its applications.
void connectAccessibility(const std::string& busAddress);
std::vector<Element> applications();
// The windows of a program on the bus: its top-level windows and the popups that took the
// focus (an application's children leave popups out; a screen reader meets them by focus).
std::vector<Element> windowsOf(const Element& application);
// Takes the events that arrived (focus changes) without waiting.
void pumpEvents();

} // namespace qelt::e2e
