#pragma once
// The HTTP verbs of the REST calls.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

enum class HTTPMethod { Get, Post, Put, Patch, Delete };

inline constexpr std::array<HTTPMethod, 5> allHTTPMethods{
    HTTPMethod::Get, HTTPMethod::Post, HTTPMethod::Put, HTTPMethod::Patch, HTTPMethod::Delete};

QString rawValue(HTTPMethod method);

template<typename T>
std::optional<T> fromRawValue(QStringView raw);

// Exact, case-sensitive match of "GET", "POST", "PUT", "PATCH" or "DELETE".
template<>
std::optional<HTTPMethod> fromRawValue<HTTPMethod>(QStringView raw);

} // namespace qelt
