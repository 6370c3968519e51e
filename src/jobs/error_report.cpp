/*
 * Runs work and turns a standard exception into an error dialog and a false result; an exception
 * of another type passes through.
 */
#include "jobs/error_report.h"

#include <new>

namespace tamblet {

std::string errorReportText(std::string_view message) {
    std::string text(message);
    // Compared unsigned, so a message ending in a UTF-8 letter gains its full stop too; "Stop!"
    // stays.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    return text;
}

bool runReportingErrors(Dialogs& dialogs, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        dialogs.showError(kApplicationTitle, errorReportText("Out of memory"));
    } catch (const std::exception& failure) {
        dialogs.showError(kApplicationTitle, errorReportText(failure.what()));
    }
    return false;
}

}  // namespace tamblet
