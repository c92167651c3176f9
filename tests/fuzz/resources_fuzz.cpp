// Every resource type's file, through the object cache, then used. An input is a sample's name
// ("sample.wbox") and the file in its plain form; a type that is stored enciphered is loaded enciphered too.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {
namespace {

struct Target final : BadResourceFiles {
    void TestBody() override {}

    Target() {
        for (Sample& sample : ResourceSamples()) {
            mbEnciphered.emplace(sample.mName, IsEnciphered(sample.mFile));
            if (IsEnciphered(sample.mFile)) sample.mFile = InStreamForm(sample.mFile, PlainStreamForm());
            mSamples.push_back(std::move(sample));
        }
    }

    using BadResourceFiles::LoadAndUse;
    using BadResourceFiles::Sample;
    std::vector<Sample> mSamples;
    std::map<String, bool, std::less<>> mbEnciphered;
};

}  // namespace

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (const auto& sample : Once<Target>().mSamples)
        seeds.push_back({sample.mName, WithKind(sample.mName, sample.mFile)});
    return seeds;
}

void Use(ByteSpan input) {
    Target& target = Once<Target>();
    const auto [name, file] = SplitKind(input);
    const auto sample = std::ranges::find(target.mSamples, name, &Target::Sample::mName);
    if (sample == target.mSamples.end()) return;
    target.LoadAndUse(sample->mName, *sample->mpType, Bytes(file.begin(), file.end()));
    if (target.mbEnciphered.at(sample->mName)) {
        target.LoadAndUse(sample->mName, *sample->mpType,
                          InStreamForm(Bytes(file.begin(), file.end()), StreamForm::GetCurrent()));
    }
}

}  // namespace kestrune::fuzz
