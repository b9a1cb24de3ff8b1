// File names as the program prints them in its lines.
#pragma once

#include <string>
#include <string_view>

namespace wt {

// The name exactly as it is when it is valid UTF-8 free of control
// characters (C0, DEL and C1); otherwise the name quoted as a shell reads it
// back, as ls shows such a name on a terminal: $'a\nb.png'. Inside the
// quotes a backslash and a single quote take a backslash, the usual control
// characters their letter (\a \b \t \n \v \f \r), and every other control
// byte or byte outside well-formed UTF-8 three octal digits (\033, \377).
// So no name can move the cursor, send the terminal a command or forge a
// line of its own.
std::string QuotedName(std::string_view name);

// An argument the way the option reader's messages show one: in single
// quotes ('-v', '256') when it needs no quoting and holds no quote,
// otherwise quoted as QuotedName quotes ($'-\033', $'it\'s'), whose own
// quotes stand for those.
std::string QuotedArgument(std::string_view text);

}  // namespace wt
