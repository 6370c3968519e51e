#pragma once
// How a handler's failure reaches the user: a box titled "Tamblet" showing the
// failure's text, with a period added when the text does not already end in
// punctuation that sorts before it.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "jobs/seams/dialogs.h"

namespace tamblet {

inline constexpr const char* kApplicationTitle = "Tamblet";

// The text of the error box for a failure's message.
std::string errorReportText(std::string_view message);

// Runs a handler's work; a failure is shown in the error box and the handler's
// remaining steps are skipped. Returns false when it failed.
bool runReportingErrors(Dialogs& dialogs, const std::function<void()>& work);

}  // namespace tamblet
