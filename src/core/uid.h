// Numbers that are unique within one collection. The generator is stored with the collection, so numbering
// goes on after a load.

#pragma once

namespace kestrune::UID {

inline constexpr int InvalidID = -1;

struct Generator {
    // From 1 upwards. Starts again, with a message, when the numbers run out.
    int GetNextID();

    [[nodiscard]] bool IsValidID(int id) const { return id > 0 && id < miNextUniqueID; }

    int miNextUniqueID = 1;
};

struct Owner {
    Owner() = default;
    explicit Owner(Generator& generator) : miUniqueID(generator.GetNextID()) {}

    int miUniqueID = InvalidID;
};

}  // namespace kestrune::UID
