// The main of a fuzz target built without libFuzzer: runs every input file named on the command
// line, or every file in a folder named there, through the target's entry once. The everyday
// build makes each target this way, so that a target that no longer compiles or links is caught
// at once rather than on the next fuzzing run; the test suite replays the saved corpora with it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

bool replay(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int replayed = 0;
    bool readAll = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto &entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file()) {
                    readAll = replay(entry.path()) && readAll;
                    ++replayed;
                }
        } else {
            readAll = replay(path) && readAll;
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return readAll && replayed > 0 ? 0 : 1;
}
