// A save game, restored as the running game restores one: the input is the plain form, which is loaded
// enciphered too, as the engine writes saves.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {
namespace {

struct Target final : BadSaveFiles {
    void TestBody() override {}
    using BadSaveFiles::MakeSave;
    using BadSaveFiles::UseSave;
};

}  // namespace

std::vector<Seed> Seeds() {
    return {{"slot.save", InStreamForm(Once<Target>().MakeSave(), PlainStreamForm())}};
}

void Use(ByteSpan input) {
    Target& target = Once<Target>();
    const Bytes file(input.begin(), input.end());
    target.UseSave(file);
    target.UseSave(InStreamForm(file, StreamForm::GetCurrent()));
}

}  // namespace kestrune::fuzz
