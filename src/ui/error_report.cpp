/*
 * Runs a handler's work and turns a standard exception into an error box and a false result.
 */
#include "ui/error_report.h"

#include <new>

namespace tamblet {

std::string errorReportText(std::string_view message) {
    // Compared as unsigned, so a final UTF-8 byte of 0x80 or more also gets a period; a closing
    // parenthesis does not.
    const bool needsPeriod = !message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.');
    std::string text;
    text.reserve(message.size() + 1);
    text.append(message.data(), message.size());
    if (needsPeriod) text.push_back('.');
    return text;
}

bool runReportingErrors(Dialogs& dialogs, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        // Caught ahead of its base std::exception, whose handler would show what() instead.
        dialogs.showError(kApplicationTitle, errorReportText("Out of memory while expanding memory stream"));
    } catch (const std::exception& failure) {
        dialogs.showError(kApplicationTitle, errorReportText(failure.what()));
    }
    return false;
}

}  // namespace tamblet
