#ifndef BRAMBLE_BENCH_PROCESS_MEMORY_H_
#define BRAMBLE_BENCH_PROCESS_MEMORY_H_

// The benchmark process's own memory, from /proc/self/status: its
// resident size and its peak (VmHWM), which can be reset so that the peak
// of one measured part can be read.

namespace bramble::bench {

// A "Vm...:" figure (the field with its colon, such as "VmHWM:") in KiB;
// 0 when it is not there.
long StatusKiB(const char* field);
inline long ResidentKiB() { return StatusKiB("VmRSS:"); }
inline long PeakKiB() { return StatusKiB("VmHWM:"); }
// The peak set back to the resident size now.
void ResetPeak();

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_PROCESS_MEMORY_H_
