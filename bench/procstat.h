#pragma once

#include <sys/types.h>

namespace colvetra::bench {

// Nanoseconds all threads of a process have run on a processor (from the scheduler's own
// counts, finer than utime and stime); -1 when the process is gone.
long long cpuNanoseconds(pid_t pid);
// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"), or -1.
long statusKb(pid_t pid, const char *field);

} // namespace colvetra::bench
