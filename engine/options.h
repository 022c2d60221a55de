// How frames are computed, as the environment asks for it: the renderer (VG_RENDER), the fast
// path's worker threads (VG_THREADS) and their priority (VG_PRIORITY), the iteration kernel
// (VG_KERNEL). This is the one place those variables are read; the saver needs none of them.
#pragma once

#include <cstdint>

#include "engine/kernels/kernel.h"

namespace render {

enum class RenderMode : int16_t { Literal, Fast };

// Lowest: nice 19 and SCHED_IDLE, so the saver never slows anyone's work; Ordinary: the
// process's own share, for a job the user asked for (the recorder).
enum class WorkerPriority : int16_t { Lowest, Ordinary };

struct RenderOptions {
  RenderMode mode = RenderMode::Fast;
  int workers = 0;  // worker threads of the fast path; 0 draws on the one thread
  const kernels::Kernel* kernel = nullptr;  // null: kernels::Chosen()
  WorkerPriority priority = WorkerPriority::Lowest;
};

// Hardware threads this process may run on, less one for the drawing thread.
int DefaultWorkerCount();

// The workers' priority when VG_PRIORITY does not say: Lowest unless a host (the recorder) sets
// another before the engine is made.
void SetDefaultWorkerPriority(WorkerPriority priority);

// The options from these texts (null: not set): render "literal" or "fast" (default fast);
// threads 0 to 256 (default DefaultWorkerCount()); kernel a kernel's name that this processor
// runs (default kernels::Chosen(), with a line on stderr, said once, when a name cannot be
// honoured); priority "lowest" or "ordinary" (default as set above). Anything else gives the
// default.
RenderOptions ParseOptions(const char* render, const char* threads, const char* kernel = nullptr,
                           const char* priority = nullptr);
// The same from VG_RENDER, VG_THREADS, VG_KERNEL and VG_PRIORITY.
RenderOptions OptionsFromEnvironment();

}  // namespace render
