#pragma once
// Processor instruction-set features from CPUID; all false on processors
// without CPUID.
namespace ombrix::os {

struct cpu_features_t {
  bool sse = false;
  bool sse2 = false;
  bool sse3 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool sse42 = false;
  bool sse4a = false;
  bool avx = false;
  bool avx2 = false;
};

cpu_features_t cpu_features();

}  // namespace ombrix::os
