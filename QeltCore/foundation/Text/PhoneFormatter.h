#pragma once
// Phone numbers as shown and as matched. Numbers are taken as Russian (country
// code 7), except a number typed in international form with another country code
// ("+1 212 555 01 00", "+44 ..."): that one is kept as typed, never recast as +7.
// Pure functions; callable from any thread.

#include <QtCore/QString>

namespace qelt {

struct PhoneFormatter {
    // The display form: "+7 (999) 123-45-67", cut short for partial input.
    // An international number of another country: "+" and its digits (at most 15).
    static QString format(const QString& text);
    // "+" and the national form of all digits ("+79991234567"); an international
    // number of another country: "+" and its digits as typed.
    static QString toE164(const QString& text);
    // Exactly 11 digits; an international number of another country: 7 to 15
    // digits (the lengths a full international number can have).
    static bool isComplete(const QString& text);
};

} // namespace qelt
