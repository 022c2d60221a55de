// The wide kernels on a bare emulated machine, count for count against the scalar iteration:
// the kernel tests' telling points, deep views near the boundary and random points near it.
// Prints one line per set on the first serial port, then a summary, and switches Bochs off.
// The scalar iteration it compares with is the program's own (engine/kernels/iterate.cpp).
#include <cstdint>

#include "engine/kernels/kernel.h"
#include "engine/kernels/wide.h"
#include "tests/engine/kernel_points.h"

// What the compiler may call on a machine without a C library.
extern "C" void* memset(void* d, int c, unsigned long n) {
  auto* p = static_cast<unsigned char*>(d);
  while (n--) *p++ = static_cast<unsigned char>(c);
  return d;
}
extern "C" void* memcpy(void* d, const void* s, unsigned long n) {
  auto* p = static_cast<unsigned char*>(d);
  auto* q = static_cast<const unsigned char*>(s);
  while (n--) *p++ = *q++;
  return d;
}

namespace {

inline void Out(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }
inline uint8_t In(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}
void Put(char c) {
  while (!(In(0x3F8 + 5) & 0x20)) {
  }
  Out(0x3F8, static_cast<uint8_t>(c));
}
void Put(const char* s) {
  while (*s) Put(*s++);
}
void PutNumber(uint64_t v) {
  char b[24];
  int i = 0;
  do b[i++] = static_cast<char>('0' + v % 10);
  while (v /= 10);
  while (i) Put(b[--i]);
}
void PutBits(double d) {
  uint64_t v;
  memcpy(&v, &d, 8);
  Put("0x");
  for (int i = 60; i >= 0; i -= 4) Put("0123456789abcdef"[(v >> i) & 15]);
}

constexpr int kMost = 1 << 20;
double X[kMost], Y[kMost];
int16_t wide[kMost], avx2[kMost];
uint64_t total = 0, wrong = 0, wrong2 = 0, split = 0;

void Report(const char* kernel, double x, double y, int16_t ceiling, int16_t want, int16_t got) {
  Put("  differs: ");
  PutBits(x);
  Put(" + ");
  PutBits(y);
  Put("i, ceiling ");
  PutNumber(static_cast<uint16_t>(ceiling));
  Put(": scalar ");
  PutNumber(static_cast<uint16_t>(want));
  Put(", ");
  Put(kernel);
  Put(" ");
  PutNumber(static_cast<uint16_t>(got));
  Put("\n");
}

// Both wide kernels on the same points: each against the scalar iteration, and the two
// against each other (the AVX2 kernel is checked on real processors; under the emulator both
// share its arithmetic, FMA included).
void Check(int n, int16_t ceiling, const char* what) {
  for (int i = 0; i < n; ++i) wide[i] = avx2[i] = -1;
  kernels::RunAvx512(X, Y, n, ceiling, wide);
  kernels::RunAvx2(X, Y, n, ceiling, avx2);
  uint64_t bad = 0, bad2 = 0, apart = 0;
  for (int i = 0; i < n; ++i) {
    const int16_t want = kernels::IterateScalar(X[i], Y[i], ceiling);
    if (wide[i] != want && ++bad <= 3) Report("avx512", X[i], Y[i], ceiling, want, wide[i]);
    if (avx2[i] != want && ++bad2 <= 3) Report("avx2", X[i], Y[i], ceiling, want, avx2[i]);
    apart += wide[i] != avx2[i];
  }
  total += n;
  wrong += bad;
  wrong2 += bad2;
  split += apart;
  Put(what);
  Put(": ");
  PutNumber(n);
  Put(" points; ");
  PutNumber(bad);
  Put(" avx512 and ");
  PutNumber(bad2);
  Put(" avx2 counts differ from scalar; ");
  PutNumber(apart);
  Put(" between the two\n");
}

uint64_t state = 20261220;
uint64_t Next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}
double Uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1p-53; }

void CheckAll(int random) {
  using kernel_points::kTelling;
  constexpr int nt = sizeof(kTelling) / sizeof(kTelling[0]);
  for (const auto& t : kTelling) {
    X[0] = t.x;
    Y[0] = t.y;
    Check(1, t.ceiling, t.what);
  }
  for (int16_t c : {int16_t{6}, int16_t{100}, int16_t{999}}) {
    for (int i = 0; i < nt; ++i) X[i] = kTelling[i].x, Y[i] = kTelling[i].y;
    Check(nt, c, "the table as one batch");
  }
  const double centres[][2] = {{-0.743643887037151, 0.131825904205330}, {-0.10109636384562, 0.95628651080914},
                               {0.001643721971153, -0.822467633298876}, {-1.7687788330, -0.0017389950},
                               {0.2732262600, 0.5951533380},           {-1.25066, 0.02012}};
  int n = 0;
  for (const auto& c : centres)
    for (double zoom : {1e6, 1e10, 1e13}) {
      const long double step = static_cast<long double>(3.2 / zoom) / 1920;
      const double left = c[0] - step * 24, top = c[1] - step * 16;
      for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 48; ++i) {
          X[n] = static_cast<double>(left + step * i);
          Y[n] = static_cast<double>(top + step * j);
          ++n;
        }
    }
  Check(n, 250, "deep views");
  Check(n, 999, "deep views");
  // Random points near the boundary, then pixels of deep views around them.
  n = 0;
  while (n < random / 2) {
    const double x = Uniform(-2.0, 0.5), y = Uniform(-1.2, 1.2);
    const double q = (x - 0.25) * (x - 0.25) + y * y;
    if (q * (q + (x - 0.25)) < 0.25 * y * y || (x + 1) * (x + 1) + y * y < 0.0625) continue;
    if (kernel_points::PlainCount(x, y, 256) >= 12) X[n] = x, Y[n] = y, ++n;
  }
  const int alone = n;
  const double scales[] = {1e-6, 1e-8, 1e-10, 1e-12, 1e-13};
  while (n < random) {
    const int k0 = static_cast<int>(Next() % alone);
    const double step = 3.2 * scales[Next() % 5] / 1920;
    const long double left = X[k0] - step * 960.0L, top = Y[k0] - step * 540.0L;
    for (int m = 0; m < 16 && n < random; ++m, ++n) {
      X[n] = static_cast<double>(left + static_cast<long double>(step) * static_cast<double>(Next() % 1920));
      Y[n] = static_cast<double>(top + static_cast<long double>(step) * static_cast<double>(Next() % 1080));
    }
  }
  Check(n, 256, "random points near the boundary");
}

}  // namespace

extern "C" void harness_main() {
  // 115200 baud, 8 bits, no parity.
  Out(0x3F8 + 1, 0);
  Out(0x3F8 + 3, 0x80);
  Out(0x3F8, 1);
  Out(0x3F8 + 1, 0);
  Out(0x3F8 + 3, 3);
  Put("harness: wide kernels against the scalar iteration\n");
  CheckAll(VG_RANDOM_POINTS);
  Put("harness: ");
  PutNumber(total);
  Put(" points; ");
  PutNumber(wrong);
  Put(" avx512 and ");
  PutNumber(wrong2);
  Put(" avx2 counts differ from scalar; ");
  PutNumber(split);
  Put(" between the two\nharness: done\n");
  while (!(In(0x3F8 + 5) & 0x40)) {
  }
  for (const char* c = "Shutdown"; *c; ++c) Out(0x8900, static_cast<uint8_t>(*c));  // Bochs powers off
}
