// Counts heap allocations made in the benchmark process: every C++
// operator new (the program, the kit and anything else in C++), and every
// allocation through SDL's allocator (SDL, SDL_ttf, and SDL_image, which only
// the floor uses). Plain malloc is not counted: the kit's pixel blocks (the
// backScreen, pictures, rasterised texts) and what libspng and fontconfig
// allocate.
#pragma once

// Routes SDL's allocator through the counter. Call before anything in SDL
// allocates, that is before SDL_Init.
void CountSdlAllocations();

// Allocations counted so far (new, SDL_malloc, SDL_calloc and SDL_realloc).
long AllocationCount();
