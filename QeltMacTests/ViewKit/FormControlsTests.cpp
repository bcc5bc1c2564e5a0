/*
 * Shows the button and the form field as real widgets and checks them as their state changes:
 * loading blocks the button's action until it ends, and an error text makes the field taller
 * around a box of fixed height. The box is tried with two kinds of editor.
 */
#include "ViewKit/FormControls.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

namespace qelt {

TEST(PrimaryButton, IgnoresClicksWhileLoading)
{
    int runs = 0;
    PrimaryButton button(QStringLiteral("Войти"), false, [&] { ++runs; });
    button.resize(200, 34);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(190, 30)); // anywhere in the rectangle
    EXPECT_EQ(runs, 1);
    button.setLoading(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    button.setLoading(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

TEST(FormField, AnErrorAddsItsLineAndKeepsTheBoxHeight)
{
    FormField field(QStringLiteral("Пароль"), std::nullopt, new QLineEdit);
    field.show();
    const int before = field.sizeHint().height();
    field.setError(QStringLiteral("Введите пароль"));
    EXPECT_TRUE(field.errorLabel()->isVisible());
    EXPECT_GT(field.sizeHint().height(), before);
    EXPECT_EQ(field.box()->height(), FormField::kBoxHeight);
    // An empty optional, not an empty text, clears the error here.
    field.setError(std::nullopt);
    EXPECT_FALSE(field.errorLabel()->isVisible());
}

TEST(FormField, TakesAnyEditorIntoItsBox)
{
    auto* editor = new QSpinBox;
    FormField field(QStringLiteral("Год"), std::nullopt, editor);
    field.show();
    EXPECT_EQ(field.input(), editor);
    // The box becomes the editor's parent, so Qt deletes the editor along with the field.
    EXPECT_EQ(editor->parentWidget(), field.box());
    field.setError(QStringLiteral("Укажите год"));
    EXPECT_TRUE(field.errorLabel()->isVisible());
    EXPECT_EQ(field.box()->height(), FormField::kBoxHeight);
}

} // namespace qelt
