#include "host/big_unsigned.h"

#include <bit>

namespace vballs::host {

BigUnsigned::BigUnsigned(std::uint64_t value) {
  limbs_[0] = static_cast<std::uint32_t>(value);
  limbs_[1] = static_cast<std::uint32_t>(value >> 32);
  size_ = 2;
  trim();
}

void BigUnsigned::trim() {
  while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
}

void BigUnsigned::multiply_by(std::uint32_t factor) {
  std::uint32_t carry = 0;
  for (int i = 0; i < size_; ++i) {
    std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
    limbs_[i] = static_cast<std::uint32_t>(product);
    carry = static_cast<std::uint32_t>(product >> 32);
  }
  if (carry != 0 && size_ < kLimbs) limbs_[size_++] = carry;
  trim();
}

void BigUnsigned::multiply_by_power_of_ten(int exponent) {
  // 10^9 is the largest power of ten in one limb.
  constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};
  for (; exponent >= 9; exponent -= 9) multiply_by(kPowers[9]);
  if (exponent > 0) multiply_by(kPowers[exponent]);
}

void BigUnsigned::shift_left(int bits) {
  if (size_ == 0 || bits <= 0) return;
  const int limbs = bits / 32;
  const int rest = bits % 32;
  int top = size_ + limbs;  // index of the limb that takes the bits carried out of the top
  if (top > kLimbs) top = kLimbs;
  for (int i = top; i >= 0; --i) {
    if (i >= kLimbs) continue;
    const int from = i - limbs;
    std::uint32_t high = (from >= 0 && from < size_) ? limbs_[from] : 0;
    std::uint32_t low = (from - 1 >= 0 && from - 1 < size_) ? limbs_[from - 1] : 0;
    limbs_[i] = rest == 0 ? high : (high << rest) | (low >> (32 - rest));
  }
  size_ = top < kLimbs ? top + 1 : kLimbs;
  trim();
}

void BigUnsigned::halve() {
  for (int i = 0; i < size_; ++i) {
    std::uint32_t next = i + 1 < size_ ? limbs_[i + 1] : 0;
    limbs_[i] = (limbs_[i] >> 1) | (next << 31);
  }
  trim();
}

void BigUnsigned::subtract(const BigUnsigned& other) {
  std::uint32_t borrow = 0;
  for (int i = 0; i < size_; ++i) {
    std::uint64_t taken = std::uint64_t{i < other.size_ ? other.limbs_[i] : 0u} + borrow;
    borrow = limbs_[i] < taken ? 1 : 0;
    limbs_[i] = static_cast<std::uint32_t>(limbs_[i] - taken);
  }
  trim();
}

int BigUnsigned::bit_length() const {
  if (size_ == 0) return 0;
  return 32 * (size_ - 1) + std::bit_width(limbs_[size_ - 1]);
}

int compare(const BigUnsigned& a, const BigUnsigned& b) {
  if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
  for (int i = a.size_ - 1; i >= 0; --i) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace vballs::host
