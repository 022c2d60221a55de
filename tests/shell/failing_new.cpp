// Replaces every allocation function that the aligned ones do not cover, so that each new and
// delete of the tests pairs with its own (a sanitizer's operator delete would refuse memory from
// our operator new).
#include "tests/shell/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> failSize{0};

void* Allocate(std::size_t size) {
  std::size_t wanted = failSize.load(std::memory_order_relaxed);
  if (wanted != 0 && size == wanted && failSize.compare_exchange_strong(wanted, 0)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

namespace failing_new {
void FailNextOfSize(std::size_t size) { failSize.store(size); }
bool Pending() { return failSize.load() != 0; }
}  // namespace failing_new

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
