#pragma once
// The folders a search could not list, as every command reports them: a
// warning on the status stream as each is met, a list for the JSON document,
// and a part of the summary line.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace tamblet::cli {

class UnlistedFolders {
public:
    explicit UnlistedFolders(std::FILE* status) : status_(status) {}

    /// Warns "warning: cannot list FOLDER: reason" and remembers the folder.
    void add(const std::string& folder, const std::string& reason);
    std::size_t count() const { return list_.size(); }
    /// [{"folder": …, "reason": …}, …]
    const nlohmann::json& json() const { return list_; }

    /// ", 2 folders not listed", or "" for none.
    static std::string summaryPart(std::size_t count);

private:
    std::FILE* status_;
    nlohmann::json list_ = nlohmann::json::array();
};

}  // namespace tamblet::cli
