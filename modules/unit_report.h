// Messages a unit gives the user: its module's title, " : ", then the text, queued for the
// GUI's next idle step.
#pragma once

#include <string_view>

namespace md {

class ug_base;

// Any thread; allocates nothing (a text longer than a message slot is cut). A unit whose
// engine has no application goes straight to the message box, as its engine does.
void ReportFromUnit(const ug_base& unit, std::string_view text);

}  // namespace md
