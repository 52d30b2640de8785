// The log's record format: portable, so a test reads back what any system writes.
#include "platform/message_log.h"

#include <cstdio>

namespace md::platform {

namespace {

// Appends `text` with control characters and backslashes escaped.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        // Bytes are compared as unsigned, so UTF-8 bytes (0x80 and up) fall outside the control
        // range and are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escape[8];
                    // For example, ESC (0x1b) becomes "\x1b": four characters plus the terminator
                    // fit the 8-byte buffer.
                    std::snprintf(escape, sizeof escape, "\\x%02x", c);
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
}

}  // namespace

std::string FormatLogRecord(std::chrono::system_clock::time_point when, std::string_view patch,
                            std::string_view kind, std::string_view text) {
    // The layout is the local time, the escaped patch in brackets, `kind` as given, ": ", then the
    // escaped text and one newline.
    std::string record = LocalTimeText(when);
    record += " [";
    AppendEscaped(record, patch);
    record += "] ";
    record += kind;
    record += ": ";
    AppendEscaped(record, text);
    record += '\n';
    return record;
}

}  // namespace md::platform
