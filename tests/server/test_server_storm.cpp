// The server core's fuzz target run natively: its kept inputs, then a million seeded
// datagrams from its three racers and from strangers (junk, and client datagrams of the
// right length with arbitrary fields). The target stops the program on any broken bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The length of each client datagram type; 0 for a type no client sends.
int client_length(int type, std::mt19937 &rng) {
    switch (type) {
    case 0:
    case 5:
    case 9:
    case 13:
    case 14:
    case 18:
        return 13;
    case 3:
        return 41 + (int)(rng() % 40);
    case 7:
        return 17;
    case 11:
        return 60;
    case 15:
        return 9;
    case 17:
        return 14 + (int)(rng() % 30);
    default:
        return 0;
    }
}

void append_record(std::vector<uint8_t> *input, std::mt19937 &rng) {
    int op = (int)(rng() & 0xef);
    if (rng() % 8 == 0) op |= 16;                                  // ticks pass first
    if ((op & 16) && (op >> 5) == 7 && rng() % 8) op &= ~(7 << 5); // 3 s jumps are rare
    static const int kTypes[] = {0, 3, 5, 7, 9, 11, 13, 14, 15, 17, 18};
    int type = kTypes[rng() % 11];
    int length = rng() % 2 ? client_length(type, rng) : (int)(rng() % 80);
    input->push_back((uint8_t)op);
    input->push_back((uint8_t)length);
    for (int i = 0; i < length; i++) input->push_back((uint8_t)rng());
    if (length > 0 && rng() % 2) (*input)[input->size() - (size_t)length] = (uint8_t)type;
    // Small field values reach more than random ones: sequence numbers, kinds, indexes.
    for (int at = 9; at + 4 <= length; at += 4)
        if (rng() % 2) (*input)[input->size() - (size_t)length + (size_t)at] = (uint8_t)(rng() % 8);
}

} // namespace

TEST(ServerStorm, KeptInputsThenAMillionDatagramsKeepEveryBound) {
    std::string folder = std::string(SK_SOURCE_DIR) + "/fuzz/corpus/fuzz_server_core";
    int kept = 0;
    if (DIR *dir = opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            std::ifstream in(folder + "/" + name, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            kept++;
        }
    }
    EXPECT_GT(kept, 0) << "no kept inputs in " << folder;
#if SK_SANITIZED
    const long kDatagrams = 100000; // the sanitizer build runs a tenth
#else
    const long kDatagrams = 1000000;
#endif
    std::mt19937 rng(20261213);
    long sent = 0;
    while (sent < kDatagrams) {
        std::vector<uint8_t> input;
        for (int i = 0; i < 32; i++) append_record(&input, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        sent += 32;
    }
}
