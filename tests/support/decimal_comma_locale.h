// A locale whose decimal separator is a comma, for tests that prove number texts ignore the locale.
#pragma once

#include <clocale>

namespace zeltest {

// Switches LC_NUMERIC to a German locale under its POSIX or its Windows name (the C runtime that wine
// offers knows only the latter). False when the machine has none; the caller restores the old locale.
inline bool useDecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252"})
        if (std::setlocale(LC_NUMERIC, name)) return true;
    return false;
}

}  // namespace zeltest
