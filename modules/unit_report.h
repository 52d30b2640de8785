// A unit's message to the user: its module's title, " : ", then the text, queued for the GUI's
// idle step (shown in a message box without an application, as in tests of the bare engine).
//
// Any thread; allocates nothing (the text is cut to the message list's length).
#pragma once

#include <string_view>

namespace md {

class ug_base;

void ReportToUser(const ug_base& unit, std::string_view text);
// The same with a second part appended to the text (a file name, a path).
void ReportToUser(const ug_base& unit, std::string_view text, std::string_view detail);

}  // namespace md
