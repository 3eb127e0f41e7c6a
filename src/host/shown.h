// Text from outside (an argument, a folder's name) made fit for a message
// line on a terminal: a control character there could clear the screen or
// end the line, so it is shown escaped, as `ls -b` shows a file's name.
#pragma once
#include <string>
#include <string_view>

namespace host {

// text with every control character (C0, DEL, C1), every byte that is not
// part of UTF-8 and every backslash written as a C escape: \n, \t, \\ and
// the like where C has one, else three octal digits (\033). Printable
// UTF-8, blanks included, is left as it is.
std::string shown(std::string_view text);

}  // namespace host
