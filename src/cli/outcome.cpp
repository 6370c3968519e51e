/*
 * Passes a message through printable(), then writes it to standard error behind the program's
 * name.
 */
#include "cli/outcome.h"

#include <cstdio>

#include "cli/printable.h"

namespace tamblet::cli {

void complain(const std::string& text) { std::fprintf(stderr, "tamblet-cli: %s\n", printable(text).c_str()); }

}  // namespace tamblet::cli
