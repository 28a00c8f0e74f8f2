// A plain writer of a BINARY recording's values, for bench/comtrade/values-bench.sh to compare
// `relvex-cli comtrade --values` with: the file read whole, each 16-bit value times its
// multiplier plus its offset, std::to_chars in its shortest form, the time as sample / rate.
// Nothing is checked: it knows the layout values-bench.sh writes.
//
// usage: values_reference FILE.dat CHANNELS RATE MULTIPLIER OFFSET OUT.csv

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: values_reference FILE.dat CHANNELS RATE MULTIPLIER OFFSET OUT.csv\n");
        return 2;
    }
    const int channels = std::atoi(argv[2]);
    const double rate = std::atof(argv[3]);
    const double multiplier = std::atof(argv[4]);
    const double offset = std::atof(argv[5]);
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[6], "wb");
    if (!in || !out || channels <= 0)
        return 1;
    std::vector<unsigned char> data;
    unsigned char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    const size_t record = 8 + 2 * static_cast<size_t>(channels);
    std::vector<char> text(1 << 20);
    size_t used = 0;
    for (size_t s = 0; s < data.size() / record; ++s) {
        if (used > text.size() - 64 * (static_cast<size_t>(channels) + 1)) {
            std::fwrite(text.data(), 1, used, out);
            used = 0;
        }
        char* p = text.data() + used;
        char* end = text.data() + text.size();
        p = std::to_chars(p, end, static_cast<double>(s) / rate).ptr;
        for (int c = 0; c < channels; ++c) {
            int16_t raw;
            std::memcpy(&raw, data.data() + s * record + 8 + 2 * static_cast<size_t>(c), 2);
            *p++ = ',';
            p = std::to_chars(p, end, multiplier * raw + offset).ptr;
        }
        *p++ = '\n';
        used = static_cast<size_t>(p - text.data());
    }
    std::fwrite(text.data(), 1, used, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
