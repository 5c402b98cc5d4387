#pragma once

#include <functional>
#include <string>

namespace tarvik {

// Shows an error box with the given caption and text. The window program shows a message box,
// tarvik-cli writes to standard error. Supplied by each program; the core never prints.
using ErrorBoxPort = std::function<void(const std::string& caption, const std::string& text)>;

// Shows an error box and then ends the whole program. Where it returns anyway (a test's port),
// the caller throws FatalError so that nothing goes on as if the failure had not happened.
using FatalErrorPort = ErrorBoxPort;

}  // namespace tarvik
