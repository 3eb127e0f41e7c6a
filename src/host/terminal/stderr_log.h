// Standard error while the screen is up: nothing but the front end may write
// to the terminal, so what the program and its libraries say goes to a log.
#pragma once
#include <string>

namespace host {

// Sends standard error to the log: proplex.log in the user's state folder
// ($XDG_STATE_HOME/proplex, else ~/.local/state/proplex), else a file of the
// user's own in /tmp, else nowhere. A log grown past a megabyte starts
// afresh. Returns the standard error it replaced, to bring back, or -1 when
// it left standard error as it was; path is where the log is.
int send_stderr_to_log(std::string& path);

// Puts back the standard error that send_stderr_to_log replaced.
void bring_back_stderr(int saved);

}  // namespace host
