#pragma once
// Messages for the user from code below the windows (the settings stores, path
// discovery, the database module). A program with windows installs a handler
// that shows a message box; without one the text goes to standard error.
#include <functional>
#include <string>

namespace hx {

using UserMessageHandler = std::function<void(const std::string& text)>;

void ShowUserMessage(const std::string& text);
// Returns the handler it replaces.
UserMessageHandler SetUserMessageHandler(UserMessageHandler handler);

// The program's last error text (the system information window shows it).
// Any thread may set or read it.
void SetLastErrorText(const std::string& text);
std::string LastErrorText();

}  // namespace hx
