#include "cli/terminal/outcome.h"

#include <cstdio>

#include "cli/terminal/printable.h"

namespace tamblet::cli {

void complain(const std::string& text) { std::fprintf(stderr, "tamblet-cli: %s\n", printable(text).c_str()); }

}  // namespace tamblet::cli
