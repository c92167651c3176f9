#include "platform/classic_numbers.h"

namespace kestrune::platform {

ClassicNumbers::ClassicNumbers() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    mPrevious = uselocale(classic);
}

ClassicNumbers::~ClassicNumbers() {
    uselocale(mPrevious);
}

}  // namespace kestrune::platform
