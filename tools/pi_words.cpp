// pi-words COUNT FILE: writes the first COUNT 32-bit words of the fraction of pi as a C++ initialiser list.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// A fixed-point number, most significant word first. Word 0 is the integer part.
using Fixed = std::vector<std::uint32_t>;

// Absorbs the rounding of the series' terms.
constexpr std::size_t kGuardWords = 3;

// Answers whether anything is left of the number.
bool Divide(Fixed& number, std::uint32_t divisor) {
    std::uint64_t rest = 0;
    bool nonZero = false;
    for (std::uint32_t& word : number) {
        rest = rest << 32 | word;
        word = static_cast<std::uint32_t>(rest / divisor);
        rest %= divisor;
        nonZero |= word != 0;
    }
    return nonZero;
}

void Add(Fixed& sum, const Fixed& term, std::int64_t sign) {
    std::int64_t carry = 0;
    for (std::size_t i = sum.size(); i-- > 0;) {
        carry += sum[i] + sign * term[i];
        sum[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// sum += factor * atan(1 / x)
void AddArcCotangent(Fixed& sum, int factor, std::uint32_t x) {
    Fixed power(sum.size());
    power[0] = std::abs(factor) * x;
    int sign = factor < 0 ? -1 : 1;
    for (std::uint32_t n = 1; Divide(power, x * x); n += 2, sign = -sign) {
        Fixed term = power;
        Divide(term, n);
        Add(sum, term, sign);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return EXIT_FAILURE;
    const std::size_t count = std::strtoul(argv[1], nullptr, 10);

    // Machin's formula.
    Fixed pi(1 + count + kGuardWords);
    AddArcCotangent(pi, 16, 5);
    AddArcCotangent(pi, -4, 239);

    std::ofstream file(argv[2]);
    for (std::size_t i = 1; i <= count; ++i) file << "0x" << std::hex << pi[i] << ",\n";
    return file.flush() ? EXIT_SUCCESS : EXIT_FAILURE;
}
