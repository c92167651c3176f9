// Reading 100,000 small records from memory through the default serialiser, against cereal's binary archive.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <sstream>

#include "support/stream_files.h"

namespace kestrune {
namespace {

constexpr int kRecordCount = 100'000;

struct Record {
    // The baseline moves each vector in one piece, as the engine does.
    template <class Archive>
    void serialize(Archive& archive) {
        archive(static_cast<std::string&>(mName), mId, cereal::binary_data(&mPosition, sizeof mPosition),
                cereal::binary_data(&mRotation, sizeof mRotation));
    }

    String mName;
    int mId = 0;
    Vector3 mPosition;
    Quaternion mRotation;
};

KESTRUNE_REFLECT(class, Record);

void Describe(TypeBuilder<Record>& type) {
    type.Member("mName", &Record::mName)
        .Member("mId", &Record::mId)
        .Member("mPosition", &Record::mPosition)
        .Member("mRotation", &Record::mRotation);
}

DCArray<Record> MakeRecords() {
    DCArray<Record> records;
    for (int i = 0; i < kRecordCount; ++i)
        records.Append({fmt::format("agent_number_{}", i), i, {1, 2, float(i)}});
    return records;
}

// Each side copies the file into its stream, as a read from disk would.
void Engine(benchmark::State& state) {
    const Bytes file = MakeCurrentStreamFile(WriteBody(RefTo(MakeRecords())));
    for (auto _ : state) {
        DCArray<Record> records;
        if (!ReadStreamFile(RefTo(records), file) || records.GetSize() != kRecordCount)
            state.SkipWithError("not read");
    }
}

void Baseline(benchmark::State& state) {
    const DCArray<Record> source = MakeRecords();
    std::ostringstream out;
    cereal::BinaryOutputArchive{out}(std::vector(source.begin(), source.end()));
    const std::string file = out.str();
    for (auto _ : state) {
        std::istringstream in(file);
        std::vector<Record> records;
        cereal::BinaryInputArchive{in}(records);
        if (records.size() != kRecordCount) state.SkipWithError("not read");
    }
}

BENCHMARK(Engine)->Name("RecordRead/engine");
BENCHMARK(Baseline)->Name("RecordRead/baseline");

}  // namespace
}  // namespace kestrune
