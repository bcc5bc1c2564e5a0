#pragma once
// Phone-book access and the canonical key under which phone numbers are compared.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace qelt {

enum class PhoneBookAccess { granted, limited, denied };

struct ContactPhone {
    // The digits 0-9 of a written number; a number without "+" of 10 digits gets
    // a leading 7, one of 11 digits starting with 8 gets 7 in its place. None
    // without any digit.
    static std::optional<QString> key(QStringView text);
};

} // namespace qelt
