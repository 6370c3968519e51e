// For bench/catalog (not a test): builds the catalog of sounds of a folder or
// of archives, as the "Sounds" tab does, and prints how many it found; with
// --filter, then types WORDS one key at a time and prints the median time the
// filter took per key over the catalog.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/sounds/sound_catalog.h"
#include "jobs/archives/archive_file_system.h"
#include "platform/native.h"

using namespace tamblet;

int main(int argc, char** argv) {
    std::vector<std::string> sources;
    std::string typed;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc)
            typed = argv[++i];
        else
            sources.push_back(argv[i]);
    }
    if (sources.empty()) {
        std::fprintf(stderr, "usage: tamblet-catalog-bench FOLDER|ARCHIVE... [--filter WORDS]\n");
        return 2;
    }
    const std::unique_ptr<FileSystem> disk = makeNativeFileSystem();
    std::unique_ptr<SoundCatalog> catalog;
    if (looksLikeArchive(*disk, sources[0])) {
        auto archives = openArchives(*disk, sources);
        FileSystem& files = *archives;
        const std::string root = archives->rootFolder();
        catalog = std::make_unique<SoundCatalog>(files, root, std::move(archives));
    } else {
        catalog = std::make_unique<SoundCatalog>(*disk, sources[0]);
    }
    AbortFlag cancel;
    catalog->build(cancel);
    std::printf("%zu sounds\n", catalog->entries().size());
    if (typed.empty()) return 0;
    std::vector<double> perKey;
    for (int round = 0; round < 5; ++round)
        for (std::size_t keys = 1; keys <= typed.size(); ++keys) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<std::uint32_t> rows = filterCatalog(catalog->entries(), typed.substr(0, keys));
            perKey.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (rows.size() > catalog->entries().size()) return 1;
        }
    std::sort(perKey.begin(), perKey.end());
    std::printf("filter of %zu rows: median %.2f ms per key, slowest %.2f ms (\"%s\" typed a key at a time, 5 times)\n",
                catalog->entries().size(), perKey[perKey.size() / 2], perKey.back(), typed.c_str());
    return 0;
}
