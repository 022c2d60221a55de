// Every iteration kernel against the scalar iteration, count for count: on points chosen for
// what they tell, on pixel grids of deep views near the boundary, on millions of random points
// near the boundary, and on random batches with edge points mixed in. A kernel this processor
// cannot run is skipped, and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernels/kernel.h"
#include "tests/engine/kernel_points.h"

namespace {

struct Point {
  double x, y;
};

// The scalar iteration's counts, on up to four threads: it is by far the slowest part here.
std::vector<int16_t> Oracle(const std::vector<Point>& points, int16_t ceiling) {
  std::vector<int16_t> counts(points.size());
  const size_t parts = points.size() < 100'000 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> threads;
  for (size_t p = 0; p < parts; ++p)
    threads.emplace_back([&, p] {
      for (size_t i = p; i < points.size(); i += parts)
        counts[i] = kernels::IterateScalar(points[i].x, points[i].y, ceiling);
    });
  for (std::thread& t : threads) t.join();
  return counts;
}

std::vector<int16_t> Counts(const kernels::Kernel& k, const std::vector<Point>& points, int16_t ceiling) {
  std::vector<double> x(points.size()), y(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    x[i] = points[i].x;
    y[i] = points[i].y;
  }
  // Counts the kernel forgets to write show up as -1.
  std::vector<int16_t> counts(points.size(), -1);
  k.run(x.data(), y.data(), static_cast<int>(points.size()), ceiling, counts.data());
  return counts;
}

// Compares count for count; reports the first few points that differ and how many do.
void ExpectSameCounts(const kernels::Kernel& k, const std::vector<Point>& points, int16_t ceiling,
                      const std::vector<int16_t>& want) {
  const std::vector<int16_t> got = Counts(k, points, ceiling);
  int wrong = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (++wrong <= 5)
      ADD_FAILURE() << k.name << " at " << std::hexfloat << points[i].x << " + " << points[i].y << "i"
                    << std::defaultfloat << ", ceiling " << ceiling << ": " << got[i] << ", scalar " << want[i];
  }
  EXPECT_EQ(wrong, 0) << k.name << ": " << wrong << " of " << points.size() << " counts differ";
}

class KernelTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    kernel = kernels::Find(GetParam());
    ASSERT_NE(kernel, nullptr);
    if (!kernel->supported()) GTEST_SKIP() << kernel->name << ": this processor cannot run it";
  }
  const kernels::Kernel* kernel = nullptr;
};

using kernel_points::kTelling;
using kernel_points::Telling;


TEST_P(KernelTest, TellingPoints) {
  for (const Telling& t : kTelling) {
    const std::vector<Point> one = {{t.x, t.y}};
    const int16_t want = kernels::IterateScalar(t.x, t.y, t.ceiling);
    if (t.count) {
      EXPECT_EQ(want, t.count) << t.what;
    }
    EXPECT_EQ(Counts(*kernel, one, t.ceiling)[0], want) << kernel->name << ": " << t.what;
  }
}

// The same points as one batch under each ceiling, in order and reversed, and in batches of
// every size up to two full sets of lanes: lanes finish and refill at other times, and batches
// end part-way through a set of lanes.
TEST_P(KernelTest, BatchesOfAnySize) {
  std::vector<Point> points;
  for (const Telling& t : kTelling) points.push_back({t.x, t.y});
  for (int16_t ceiling : {int16_t{6}, int16_t{100}, int16_t{999}}) {
    ExpectSameCounts(*kernel, points, ceiling, Oracle(points, ceiling));
    const std::vector<Point> reversed(points.rbegin(), points.rend());
    ExpectSameCounts(*kernel, reversed, ceiling, Oracle(reversed, ceiling));
  }
  for (size_t n = 0; n <= 17; ++n) {
    const std::vector<Point> part(points.begin() + 10, points.begin() + 10 + n);
    ExpectSameCounts(*kernel, part, 300, Oracle(part, 300));
  }
}

// A patch of pixels around (cx, cy) from a 1920-pixel-wide view of that width, formed as the
// renderer forms them: column i at the double nearest left + i * step, the step in extended.
std::vector<Point> ViewGrid(double cx, double cy, double width, int columns, int rows) {
  const long double step = static_cast<long double>(width) / 1920;
  const double left = cx - step * (columns / 2);
  const double top = cy - step * (rows / 2);
  std::vector<Point> grid;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i)
      grid.push_back({static_cast<double>(left + step * i), static_cast<double>(top + step * j)});
  return grid;
}

// Deep views near the boundary, down to a zoom of 1e13, where a pixel step is a few units in
// the last place of the coordinates and the orbits run long.
TEST_P(KernelTest, DeepViewsNearTheBoundary) {
  const Point centres[] = {{-0.743643887037151, 0.131825904205330},
                           {-0.10109636384562, 0.95628651080914},
                           {0.001643721971153, -0.822467633298876},
                           {-1.7687788330, -0.0017389950},
                           {0.2732262600, 0.5951533380},
                           {-1.25066, 0.02012}};
  for (const Point& c : centres)
    for (double zoom : {1e6, 1e10, 1e13}) {
      const std::vector<Point> grid = ViewGrid(c.x, c.y, 3.2 / zoom, 48, 32);
      for (int16_t ceiling : {int16_t{250}, int16_t{999}})
        ExpectSameCounts(*kernel, grid, ceiling, Oracle(grid, ceiling));
    }
}


// Points of the full view outside the two largest components (which a closed form recognises),
// that take at least `least` passes to escape or do not escape: near the boundary. Half of
// them stand alone, half are pixels of deep views around the others.
std::vector<Point> NearTheBoundary(size_t n, int least, int16_t ceiling) {
  std::mt19937_64 random(20261220);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * static_cast<double>(random() >> 11) * 0x1p-53; };
  std::vector<Point> points;
  while (points.size() < n / 2) {
    const double x = uniform(-2.0, 0.5), y = uniform(-1.2, 1.2);
    const double q = (x - 0.25) * (x - 0.25) + y * y;
    if (q * (q + (x - 0.25)) < 0.25 * y * y || (x + 1) * (x + 1) + y * y < 0.0625) continue;
    if (kernel_points::PlainCount(x, y, ceiling) >= least) points.push_back({x, y});
  }
  const size_t alone = points.size();
  while (points.size() < n) {
    const Point c = points[random() % alone];
    const double step = 3.2 * std::pow(10.0, -uniform(6.0, 13.0)) / 1920;
    const long double left = c.x - step * 960.0L, top = c.y - step * 540.0L;
    for (int k = 0; k < 16 && points.size() < n; ++k)
      points.push_back({static_cast<double>(left + static_cast<long double>(step) * (random() % 1920)),
                        static_cast<double>(top + static_cast<long double>(step) * (random() % 1080))});
  }
  return points;
}

TEST_P(KernelTest, MillionsOfRandomPointsNearTheBoundary) {
  if (kernel->run == kernels::Find("scalar")->run) GTEST_SKIP() << "the scalar kernel is the definition's own loop";
  constexpr int16_t kCeiling = 256;
  const std::vector<Point> points = NearTheBoundary(2'000'000, 12, kCeiling);
  ExpectSameCounts(*kernel, points, kCeiling, Oracle(points, kCeiling));
}

// A point a wide kernel must hand to the scalar iteration, or one at the edge of what it takes:
// 0 and -0, the edges of [2^-300, 2] a few units in the last place either side, subnormals, and
// what lies beyond. `u` gives uniform doubles in [0, 1).
template <class Uniform>
double EdgeValue(std::mt19937_64& random, Uniform& u) {
  const double sign = random() & 1 ? -1.0 : 1.0;
  const int ulps = static_cast<int>(random() % 9) - 4;
  switch (random() % 8) {
    case 0: return sign * 0.0;
    case 1: return sign * std::nextafter(0x1p-300, ulps < 0 ? 0.0 : 1.0) * (1 + ulps * 0x1p-52);
    case 2: return sign * (2.0 + ulps * 0x1p-51);
    case 3: return sign * std::ldexp(u(), -1022 - static_cast<int>(random() % 52));  // subnormal
    case 4: return sign * std::ldexp(1.0 + u(), -static_cast<int>(290 + random() % 20));
    case 5: return sign * std::ldexp(1.0 + u(), -static_cast<int>(random() % 60));
    case 6: return sign * (1.0 + ulps * 0x1p-52);
    default: return sign * u() * 2.5;
  }
}

// Batches of random size 1 to 300 under random ceilings 2 to 4000, one call each: pixels of
// tour-like views near the boundary down to a zoom of 3e13, with edge points mixed in (either
// coordinate, or both). VG_KERNEL_SWEEP=SEED:POINTS runs a longer sweep of its own.
TEST_P(KernelTest, RandomBatchesWithEdgePoints) {
  if (kernel->run == kernels::Find("scalar")->run) GTEST_SKIP() << "the scalar kernel is the definition's own loop";
  uint64_t seed = 20261221;
  size_t total = 150'000;
  if (const char* sweep = std::getenv("VG_KERNEL_SWEEP")) std::sscanf(sweep, "%lu:%zu", &seed, &total);
  std::mt19937_64 random(seed);
  auto u = [&] { return static_cast<double>(random() >> 11) * 0x1p-53; };
  const std::vector<Point> centres = NearTheBoundary(512, 40, 1000);
  size_t done = 0, wrong = 0;
  while (done < total) {
    const int size = 1 + static_cast<int>(random() % 300);
    const int16_t ceiling = static_cast<int16_t>(random() % 8 == 0 ? 2 + random() % 3999 : 2 + random() % 999);
    const Point c = centres[random() % centres.size()];
    const long double step = 3.2L * std::pow(10.0L, -13.5L * static_cast<long double>(u())) / 1920;
    const long double left = c.x - step * 960, top = c.y - step * 540;
    std::vector<Point> batch;
    for (int i = 0; i < size; ++i) {
      Point p = {static_cast<double>(left + step * static_cast<long double>(random() % 1920)),
                 static_cast<double>(top + step * static_cast<long double>(random() % 1080))};
      switch (random() % 16) {
        case 0: p.x = EdgeValue(random, u); break;
        case 1: p.y = EdgeValue(random, u); break;
        case 2: p = {EdgeValue(random, u), EdgeValue(random, u)}; break;
        default: break;
      }
      batch.push_back(p);
    }
    const std::vector<int16_t> want = Oracle(batch, ceiling);
    const std::vector<int16_t> got = Counts(*kernel, batch, ceiling);
    for (int i = 0; i < size; ++i)
      if (got[i] != want[i] && ++wrong <= 5)
        ADD_FAILURE() << kernel->name << " at " << std::hexfloat << batch[i].x << " + " << batch[i].y << "i"
                      << std::defaultfloat << ", ceiling " << ceiling << ", batch of " << size << ": " << got[i]
                      << ", scalar " << want[i];
    done += static_cast<size_t>(size);
  }
  EXPECT_EQ(wrong, 0u) << kernel->name << ": " << wrong << " of " << done << " counts differ (seed " << seed << ")";
}

// The default is the widest set the processor runs: AVX-512, then AVX2, then the x87 chains.
TEST(ChosenKernel, WidestByDefault) {
  const char* want = kernels::Find("avx512")->supported() ? "avx512"
                     : kernels::Find("avx2")->supported() ? "avx2"
                                                          : "x87x4";
  EXPECT_STREQ(kernels::Chosen().name, want);
}

std::vector<std::string> KernelNames() {
  std::vector<std::string> names;
  for (const kernels::Kernel& k : kernels::All()) names.push_back(k.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Each, KernelTest, testing::ValuesIn(KernelNames()),
                         [](const testing::TestParamInfo<std::string>& test) { return test.param; });

// The default is the first kernel of the list taken by default that this processor runs; the
// list ends with the scalar iteration. (VG_KERNEL is read with the fast path's options.)
TEST(ChosenKernel, IsTheFastestTakenByDefault) {
  const kernels::Kernel* byDefault = nullptr;
  for (const kernels::Kernel& k : kernels::All())
    if (k.byDefault && k.supported()) {
      byDefault = &k;
      break;
    }
  ASSERT_NE(byDefault, nullptr);
  EXPECT_EQ(std::string(kernels::All().back().name), "scalar");
  EXPECT_EQ(&kernels::Chosen(), byDefault);
}

}  // namespace
