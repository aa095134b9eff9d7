// Writes one well-formed reply per call of fuzz_client_reply into the given folder, as its seed corpus.
//   make_client_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kestrel/KestrelWire.h"
#include "sim/KestrelSimRequests.h"

using namespace kestrel::wire;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_client_seeds <folder>\n");
        return 2;
    }
    auto tables = KestrelSimTables::Factory();
    tables.depts[0].name = std::string(3000, 'L');   // longer than a caller buffer
    struct Seed { uint8_t call; Kind kind; std::vector<uint8_t> request; };
    // Turns a request structure into its wire bytes, which HandleRequest expects as the payload.
    auto range = [](auto v) {
        std::vector<uint8_t> b;
        Writer w(b);
        Put(w, v);
        return b;
    };
    // The first number of each entry is the case that Call in fuzz_client_reply takes for the same
    // request. The key request's bytes 08 01 are 0x108 low byte first, the key sent there.
    const Seed seeds[] = {
        {0, Kind::ReadDepts, {}},   {1, Kind::ReadTaxes, {}},    {2, Kind::ReadUsers, {}},
        {3, Kind::ReadOfd, {}},     {4, Kind::ReadOrgInfo, {}},  {5, Kind::ReadHeader, {}},
        {6, Kind::ReadGoods, range(GoodsRange{0, 10})},         {7, Kind::ReadSummary, {}},
        {8, Kind::ReadOperLog, range(OperLogRange{0, 96})},     {9, Kind::ReadLimits, {}},
        {10, Kind::ReadNetwork, {}}, {11, Kind::SendKey, {0x08, 0x01}},
    };
    for (const auto& s : seeds) {
        auto reply = kestrel::sim::HandleRequest(tables, s.kind, s.request, true);
        // These are the two control bytes that the fuzz target strips: the call, and 0x80 to have
        // the header set right.
        std::vector<uint8_t> out = {s.call, 0x80};
        uint8_t header[FrameHeaderSize];
        // The sequence number 2 need not match the live request, because the 0x80 flag makes the
        // peer overwrite it.
        EncodeHeader({Version, Direction::Reply, static_cast<uint16_t>(s.kind), 2, reply.status,
                      static_cast<uint32_t>(reply.payload.size())}, header);
        out.insert(out.end(), header, header + FrameHeaderSize);
        out.insert(out.end(), reply.payload.begin(), reply.payload.end());
        std::string path = std::string(argv[1]) + "/seed-" + std::to_string(s.call);
        FILE* f = std::fopen(path.c_str(), "wb");
        // The folder must already exist; the first file that cannot be created ends the run.
        if (!f) return 1;
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
    return 0;
}
