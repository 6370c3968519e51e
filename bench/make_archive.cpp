// Writes every file below FOLDER into one archive, stored or compressed, for
// the benchmarks (the game's own archives are not ours to ship).
//   tamblet-make-archive FOLDER OUT.sga [--compressed]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/sga_writer.h"

// Gathers the regular files of a folder tree, sorts their paths and reads each one whole into a
// member list. makeArchive turns that list into the archive's bytes, which go to the output in one
// write, so members and archive are all in memory together.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tamblet-make-archive FOLDER OUT.sga [--compressed]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const bool compressed = argc > 3 && std::string(argv[3]) == "--compressed";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting gives the same tree the same member
    // order on each run.
    std::sort(files.begin(), files.end());
    std::vector<tamblet::testing::ArchiveMember> members;
    for (const std::filesystem::path& file : files) {
        std::string path = std::filesystem::relative(file, folder).generic_string();
        // generic_string separates with forward slashes on any platform, while member names use
        // backslashes: sub/a.wav becomes sub\a.wav.
        std::replace(path.begin(), path.end(), '/', '\\');
        std::ifstream in(file, std::ios::binary);
        members.push_back({path, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), compressed});
    }
    const std::vector<std::uint8_t> archive = tamblet::testing::makeArchive(members);
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    std::fprintf(stderr, "%zu members, %zu bytes\n", members.size(), archive.size());
    return 0;
}
