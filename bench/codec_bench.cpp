// CRC-16/ARC of our frame codec beside Boost's crc_optimal<16, 0x8005, 0, 0,
// true, true> over the same bytes, for the frame sizes the link carries: the
// 10-byte request header, a 17-byte write acknowledgement and the largest
// 255-byte frame. Ends with the ratio ours/Boost for each.
#include "link/frame.h"

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using BoostArc = boost::crc_optimal<16, 0x8005, 0, 0, true, true>;

// The size seeds the generator, so each size gets the same bytes in every run and both
// implementations hash identical input; sealFrame then writes the header and a valid CRC with
// counter 1.
std::vector<uint8_t> frameBytes(int size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::mt19937 rng(static_cast<uint32_t>(size));
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    sealFrame(bytes.data(), size, 1);
    return bytes;
}

void BM_Crc_Ours(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = frameBytes(int(state.range(0)));
    for (auto _ : state) {
        // DoNotOptimize on the input pointer and on the result stops the compiler from hoisting
        // the CRC out of the loop or dropping it as unused.
        benchmark::DoNotOptimize(bytes.data());
        uint16_t crc = crc16Arc(bytes.data(), int(bytes.size()));
        benchmark::DoNotOptimize(crc);
    }
    // Bytes per second then compare across sizes: iterations times frame length.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Crc_Boost(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = frameBytes(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        // A fresh object each pass starts from the initial remainder, so no state carries over
        // between frames.
        BoostArc crc;
        crc.process_bytes(bytes.data(), bytes.size());
        uint16_t value = crc.checksum();
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Encoding a whole frame: header fields, CRC field cleared, CRC over the frame
// and stored low byte first. Boost's side does the same around its CRC.
void BM_Seal_Ours(benchmark::State& state)
{
    std::vector<uint8_t> bytes = frameBytes(int(state.range(0)));
    uint8_t mcnt = 1;
    for (auto _ : state) {
        sealFrame(bytes.data(), int(bytes.size()), mcnt);
        // The counter steps by two and stays odd, wrapping from 255 to 1 in uint8_t; ClobberMemory
        // makes the header and CRC stores count as observable.
        mcnt = uint8_t(mcnt + 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Seal_Boost(benchmark::State& state)
{
    std::vector<uint8_t> bytes = frameBytes(int(state.range(0)));
    const int length = int(bytes.size());
    uint8_t mcnt = 1;
    for (auto _ : state) {
        uint8_t* frame = bytes.data();
        std::memcpy(frame + OFS_MAGIC, FRAME_MAGIC, 4);
        frame[OFS_LENGTH] = uint8_t(length);
        frame[OFS_VERSION] = PROTOCOL_VERSION;
        frame[OFS_MCNT] = mcnt;
        // The CRC is computed with its own two bytes zeroed, then stored over them.
        frame[OFS_CRC] = 0;
        frame[OFS_CRC + 1] = 0;
        BoostArc crc;
        crc.process_bytes(frame, size_t(length));
        writeLe16(frame + OFS_CRC, uint16_t(crc.checksum()));
        mcnt = uint8_t(mcnt + 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Each Arg becomes a run name such as BM_Crc_Ours/10, the form Finalize rebuilds to pair the two
// implementations.
BENCHMARK(BM_Crc_Ours)->Arg(10)->Arg(17)->Arg(255);
BENCHMARK(BM_Crc_Boost)->Arg(10)->Arg(17)->Arg(255);
BENCHMARK(BM_Seal_Ours)->Arg(10)->Arg(17)->Arg(255);
BENCHMARK(BM_Seal_Boost)->Arg(10)->Arg(17)->Arg(255);

// Prints the usual table, then ours/Boost per operation and size.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the name; else the single run.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            // Results are keyed by run name; with repetitions the single runs also land in single,
            // but timeOf prefers the median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                single[name] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nours / Boost (CPU time, median of the repetitions; below 1 means ours is faster)\n");
        for (const char* op : {"Crc", "Seal"}) {
            for (const char* size : {"10", "17", "255"}) {
                const std::string ours = std::string("BM_") + op + "_Ours/" + size;
                const std::string boost = std::string("BM_") + op + "_Boost/" + size;
                const double o = timeOf(ours);
                const double b = timeOf(boost);
                // A size where either side errored or did not run is left out of the table.
                if (o <= 0 || b <= 0)
                    continue;
                // Ours at 20 ns against Boost at 40 ns prints 0.50.
                std::printf("%-5s %3s bytes: %.2f  (%.1f ns vs %.1f ns)\n", op, size, o / b, o, b);
            }
        }
    }

private:
    double timeOf(const std::string& name) const
    {
        // Median first, then the single run, else -1 so Finalize skips the pair.
        if (median.count(name))
            return median.at(name);
        return single.count(name) ? single.at(name) : -1;
    }

    std::map<std::string, double> median;
    std::map<std::string, double> single;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Flags the benchmark library did not consume end the program with 1 before any run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // Passing the reporter replaces the default console output, so the ratio table follows the
    // usual one.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
