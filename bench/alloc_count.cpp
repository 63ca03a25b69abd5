#include "alloc_count.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

void Count() {
  allocations.fetch_add(1, std::memory_order_relaxed);
}

struct SdlAllocator {
  SDL_malloc_func malloc = nullptr;
  SDL_calloc_func calloc = nullptr;
  SDL_realloc_func realloc = nullptr;
  SDL_free_func free = nullptr;
};

SdlAllocator original;

void* CountedMalloc(size_t size) {
  Count();
  return original.malloc(size);
}

void* CountedCalloc(size_t count, size_t size) {
  Count();
  return original.calloc(count, size);
}

// A realloc may move the block: counted as an allocation every time.
void* CountedRealloc(void* block, size_t size) {
  Count();
  return original.realloc(block, size);
}

void* NewBlock(std::size_t size) {
  Count();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

void CountSdlAllocations() {
  SDL_GetOriginalMemoryFunctions(&original.malloc, &original.calloc, &original.realloc,
                                 &original.free);
  SDL_SetMemoryFunctions(CountedMalloc, CountedCalloc, CountedRealloc, original.free);
}

long AllocationCount() {
  return allocations.load(std::memory_order_relaxed);
}

// Replacements of the global allocation functions, counting each call. The
// nothrow forms call these in libstdc++; the aligned forms are left alone
// (nothing here asks for over-aligned blocks). The deletes free what malloc gave.
void* operator new(std::size_t size) {
  return NewBlock(size);
}
void* operator new[](std::size_t size) {
  return NewBlock(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
