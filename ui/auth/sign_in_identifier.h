#pragma once

#include <QString>

namespace palvio {

// The rules for what a staff member types as "Email or phone number". Phone numbers are sent in
// international form with Oman (+968) as the home country.
struct SignInIdentifier {
    // Begins with "+", or is six or more characters that are each a digit, white space, a
    // parenthesis or a hyphen.
    static bool looksLikePhone(const QString &text);
    // Not empty, and either a phone with at least 8 digits or an e-mail address.
    static bool looksValid(const QString &text);
    // What is sent to the service.
    static QString normalized(const QString &text);
    // The text under the field: empty when the identifier is empty or valid.
    static QString validationError(const QString &text);
};

} // namespace palvio
