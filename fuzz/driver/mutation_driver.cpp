// A small seeded mutation driver for fuzz targets that cannot be built with clang's
// libFuzzer: it calls the target's LLVMFuzzerTestOneInput with the seed files, then with a
// fixed number of mutations of them. Runs are counted, never timed, so a run with the same
// seed and the same corpus repeats exactly; memory faults are caught by the sanitizer build.
//
//   <target> [-runs=N] [-seed=S] [-max_len=N] <seed folder or file>...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pieces worth splicing into JSON and into the host channel's binary values.
const std::vector<std::string> kTokens = {
    "{", "}", "[", "]", "\"", ":", ",", "null", "true", "false", "0", "-1", "1e999", "-0",
    "9223372036854775807", "\"\\u0000\"", "\"\\ud800\"", "\"type\"", "\"id\"", "\"hello\"",
    "\"message_created\"", "\"conversation_preferences_changed\"", "\"call_ended\"",
    "\"preferences\"", "\"conversation_id\"", "\"message_id\"", "\"events\"", "\xff\xff\xff\x7f"};

Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Mutator {
public:
    Mutator(std::uint64_t seed, std::size_t maxLength) : _random(seed), _maxLength(maxLength) {}

    Bytes mutate(Bytes input, const std::vector<Bytes> &corpus)
    {
        const int steps = 1 + int(below(4));
        for (int i = 0; i < steps; ++i)
            step(input, corpus);
        if (input.size() > _maxLength)
            input.resize(_maxLength);
        return input;
    }

private:
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(_random() % n); }

    void step(Bytes &data, const std::vector<Bytes> &corpus)
    {
        switch (below(7)) {
        case 0: // flip a bit
            if (!data.empty())
                data[below(data.size())] ^= std::uint8_t(1u << below(8));
            break;
        case 1: // set a byte, often to a boundary value
            if (!data.empty()) {
                static const std::uint8_t kEdges[] = {0, 1, 0x7f, 0x80, 0xff};
                data[below(data.size())] = below(2) ? kEdges[below(5)] : std::uint8_t(_random());
            }
            break;
        case 2: // insert random bytes
            data.insert(data.begin() + std::ptrdiff_t(below(data.size() + 1)), below(8) + 1,
                        std::uint8_t(_random()));
            break;
        case 3: { // erase a range
            if (data.empty())
                break;
            const std::size_t from = below(data.size());
            const std::size_t count = 1 + below(std::min<std::size_t>(data.size() - from, 16));
            data.erase(data.begin() + std::ptrdiff_t(from), data.begin() + std::ptrdiff_t(from + count));
            break;
        }
        case 4: { // repeat a range
            if (data.empty())
                break;
            const std::size_t from = below(data.size());
            const std::size_t count = 1 + below(std::min<std::size_t>(data.size() - from, 32));
            const Bytes piece(data.begin() + std::ptrdiff_t(from), data.begin() + std::ptrdiff_t(from + count));
            data.insert(data.begin() + std::ptrdiff_t(below(data.size() + 1)), piece.begin(), piece.end());
            break;
        }
        case 5: { // splice with another input
            const Bytes &other = corpus[below(corpus.size())];
            if (other.empty())
                break;
            const std::size_t cut = below(data.size() + 1);
            const std::size_t from = below(other.size());
            data.resize(cut);
            data.insert(data.end(), other.begin() + std::ptrdiff_t(from), other.end());
            break;
        }
        default: { // insert a token
            const std::string &token = kTokens[below(kTokens.size())];
            data.insert(data.begin() + std::ptrdiff_t(below(data.size() + 1)), token.begin(), token.end());
            break;
        }
        }
    }

    std::mt19937_64 _random;
    std::size_t _maxLength;
};

bool option(std::string_view argument, std::string_view name, std::uint64_t &value)
{
    if (argument.substr(0, name.size()) != name)
        return false;
    value = std::stoull(std::string(argument.substr(name.size())));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t runs = 10000;
    std::uint64_t seed = 1;
    std::uint64_t maxLength = 4096;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (option(argument, "-runs=", runs) || option(argument, "-seed=", seed)
            || option(argument, "-max_len=", maxLength))
            continue;
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(path))
                files.push_back(entry.path());
            std::sort(files.begin(), files.end()); // the same order on every machine
            for (const auto &file : files)
                corpus.push_back(readFile(file));
        } else {
            corpus.push_back(readFile(path));
        }
    }
    if (corpus.empty())
        corpus.emplace_back();

    for (const Bytes &input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());
    Mutator mutator(seed, maxLength);
    std::mt19937_64 pick(seed ^ 0x5eed);
    for (std::uint64_t run = 0; run < runs; ++run) {
        const Bytes input = mutator.mutate(corpus[pick() % corpus.size()], corpus);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("Done %llu runs over %zu seeds (seed %llu): no crash\n",
                static_cast<unsigned long long>(runs + corpus.size()), corpus.size(),
                static_cast<unsigned long long>(seed));
    return 0;
}
