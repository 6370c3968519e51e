#pragma once
// The game's install folder from the Windows registry. The game is a 32-bit
// program, so its key is read in the registry's 32-bit view, read-only.
#include "platform/registry.h"

namespace tamblet {

class Win32Registry final : public Registry {
public:
    std::optional<std::string> readInstallDir() override;
    std::string describeSource() const override;
};

}  // namespace tamblet
