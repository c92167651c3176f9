// A version record, with which a body of an older layout is read.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {
namespace {

struct Target final : BadResourceFiles {
    void TestBody() override {}
    using BadResourceFiles::UseVersionRecord;
    const VersionRecordCase mCase = MakeVersionRecordCase();
};

}  // namespace

std::vector<Seed> Seeds() {
    return {{"record.vers", InStreamForm(Once<Target>().mCase.mRecord, PlainStreamForm())}};
}

void Use(ByteSpan input) {
    Target& target = Once<Target>();
    const Bytes file(input.begin(), input.end());
    target.UseVersionRecord(target.mCase, file);
    target.UseVersionRecord(target.mCase, InStreamForm(file, StreamForm::GetCurrent()));
}

}  // namespace kestrune::fuzz
