#include "core/name_hash.h"

#include <cstring>
#include <random>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace tessivar {

namespace {

uint32_t load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint64_t splitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

NameHasher::NameHasher() {
  std::random_device source;
  for (uint32_t& word : key_) word = source();
  finalKey_ = (static_cast<uint64_t>(source()) << 32) | source();
}

NameHasher::NameHasher(uint64_t seed) {
  for (uint32_t& word : key_) word = static_cast<uint32_t>(splitMix(seed));
  finalKey_ = splitMix(seed);
}

namespace {

// NH over whole 16- or 32-byte runs with vector instructions, the same sum
// as the plain loop below: lanes of 32 bits take message plus key, and
// each even lane is multiplied by the odd one after it into 64 bits. The
// runs stop where the key would wrap; the plain loop goes on from there.
#if defined(__x86_64__) || defined(_M_X64)
#define TESSIVAR_NH_VECTORS 1

__attribute__((target("avx2"))) uint64_t nhRunsAvx2(const uint8_t* p, std::size_t& at, std::size_t length,
                                                     const uint32_t* key, std::size_t& keyAt, std::size_t keyWords) {
  // Two sums, 64 bytes a turn, so that one product need not wait for the
  // one before.
  __m256i sum0 = _mm256_setzero_si256(), sum1 = _mm256_setzero_si256();
  std::size_t i = at, k = keyAt;
  for (; i + 64 <= length && k + 16 <= keyWords; i += 64, k += 16) {
    const __m256i x0 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + k)));
    const __m256i x1 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + k + 8)));
    sum0 = _mm256_add_epi64(sum0, _mm256_mul_epu32(x0, _mm256_srli_epi64(x0, 32)));
    sum1 = _mm256_add_epi64(sum1, _mm256_mul_epu32(x1, _mm256_srli_epi64(x1, 32)));
  }
  if (i + 32 <= length && k + 8 <= keyWords) {
    const __m256i x = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + k)));
    sum0 = _mm256_add_epi64(sum0, _mm256_mul_epu32(x, _mm256_srli_epi64(x, 32)));
    i += 32;
    k += 8;
  }
  at = i;
  keyAt = k;
  const __m256i sum = _mm256_add_epi64(sum0, sum1);
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

uint64_t nhRunsSse2(const uint8_t* p, std::size_t& at, std::size_t length, const uint32_t* key, std::size_t& keyAt,
                    std::size_t keyWords) {
  __m128i sum = _mm_setzero_si128();
  std::size_t i = at, k = keyAt;
  for (; i + 16 <= length && k + 4 <= keyWords; i += 16, k += 4) {
    const __m128i x = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + k)));
    sum = _mm_add_epi64(sum, _mm_mul_epu32(x, _mm_srli_epi64(x, 32)));
  }
  at = i;
  keyAt = k;
  return static_cast<uint64_t>(_mm_cvtsi128_si64(sum)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

NhRuns gRuns = NhRuns::kBest;

}  // namespace

void setNhRuns(NhRuns runs) { gRuns = runs; }

bool hasNhRuns(NhRuns runs) {
#ifdef TESSIVAR_NH_VECTORS
  return runs != NhRuns::kAvx2 || hasAvx2();
#else
  return runs == NhRuns::kBest || runs == NhRuns::kPlain;
#endif
}

uint64_t NameHasher::longSum(std::string_view name) const {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
  const std::size_t length = name.size();
  // NH: the sum of (m[2i] + k[2i]) * (m[2i+1] + k[2i+1]), each factor
  // taken in 32 bits, the product and the sum in 64. Names longer than any
  // string can hold reuse the key from its start.
  uint64_t sum = 0;
  std::size_t i = 0, k = 0;
#ifdef TESSIVAR_NH_VECTORS
  const NhRuns runs = gRuns;
  if (length >= 32 && (runs == NhRuns::kAvx2 || (runs == NhRuns::kBest && hasAvx2())))
    sum = nhRunsAvx2(p, i, length, key_.data(), k, kKeyWords);
  if (length - i >= 16 && runs != NhRuns::kPlain) sum += nhRunsSse2(p, i, length, key_.data(), k, kKeyWords);
#endif
  for (; i + 8 <= length; i += 8, k += 2) {
    if (k + 2 > kKeyWords) k = 0;
    sum += static_cast<uint64_t>(load32(p + i) + key_[k]) * (load32(p + i + 4) + key_[k + 1]);
  }
  if (i < length) {
    if (k + 2 > kKeyWords) k = 0;
    sum += lastPair(p + i, length - i, k);
  }
  return sum;
}

}  // namespace tessivar
