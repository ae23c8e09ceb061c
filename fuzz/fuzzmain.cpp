// Runs a fuzz target without libFuzzer: every file named, and every file in a
// folder named, goes through the target once. The plain build links this, so
// the targets are compiled (and kept compiling) by every build that wants
// them, and a crash input found by libFuzzer can be replayed under a debugger.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void runFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

}

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    int inputs = 0;
    for (int i = 1; i < argc; i++) {
        const std::filesystem::path named(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(named, error)) {
            for (const auto &entry : std::filesystem::directory_iterator(named, error)) {
                if (entry.is_regular_file()) {
                    runFile(entry.path());
                    inputs++;
                }
            }
        } else if (std::filesystem::is_regular_file(named, error)) {
            runFile(named);
            inputs++;
        }
    }
    std::fprintf(stderr, "%d inputs ran\n", inputs);
    return 0;
}
