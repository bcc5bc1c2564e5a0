// A widget made after its neighbours takes its place in the focus chain by its layout.

#include "ViewKit/FocusChain.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qelt {

namespace {

// The widgets Tab reaches in the window, in the order Tab takes them from `from` (the
// chain is a ring).
std::vector<QString> chainOf(QWidget& window, const QString& from = QStringLiteral("bottom"))
{
    std::vector<QString> names;
    QWidget* at = &window;
    do {
        if (at->focusPolicy() & Qt::TabFocus)
            names.push_back(at->objectName());
        at = at->nextInFocusChain();
    } while (at && at != &window);
    const auto start = std::find(names.begin(), names.end(), from);
    std::rotate(names.begin(), start == names.end() ? names.begin() : start, names.end());
    return names;
}

QLineEdit* field(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A bar of two fields, as the bars made late are.
QWidget* bar(const char* name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(box);
    row->addWidget(field((std::string(name) + ".a").c_str(), box));
    row->addWidget(field((std::string(name) + ".b").c_str(), box));
    return box;
}

} // namespace

TEST(FocusChain, AWidgetMadeLateFollowsTheOneLaidOutBeforeIt)
{
    struct Case {
        const char* name;
        int at; // where in the column it is inserted
        bool nested; // the column's first widget sits in an inner row
        std::vector<QString> chain;
    };
    const std::vector<QString> late{"late.a", "late.b"};
    const std::vector<QString> top{"top.a", "top.b"};
    const auto join = [](std::initializer_list<std::vector<QString>> parts) {
        std::vector<QString> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Case cases[] = {
        {"between two", 1, false, join({{"bottom", "side"}, top, late})},
        {"first of its column", 0, false, join({{"bottom", "side"}, late, top})},
        {"last of its column", 2, false, join({{"bottom"}, late, {"side"}, top})},
        {"after an inner row", 1, true, join({{"bottom", "side"}, top, late})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* outer = new QHBoxLayout(&window);
        auto* column = new QWidget(&window);
        auto* columnLayout = new QVBoxLayout(column);
        outer->addWidget(column);
        if (c.nested) {
            auto* row = new QHBoxLayout;
            row->addWidget(bar("top", column));
            columnLayout->addLayout(row);
        } else {
            columnLayout->addWidget(bar("top", column));
        }
        columnLayout->addWidget(field("bottom", column));
        // A column beside it, made before the late widget.
        outer->addWidget(field("side", &window));
        // Made apart and then laid out, as a bar made at its first use.
        QWidget* made = bar("late", nullptr);
        columnLayout->insertWidget(c.at, made);
        // Tab reaches it last of all.
        ASSERT_EQ(chainOf(window, u"top.a"_qs).back(), u"late.b"_qs);
        FocusChain::placeByLayout(made);
        EXPECT_EQ(chainOf(window), c.chain);
    }
}

} // namespace qelt
