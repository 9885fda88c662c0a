#pragma once

namespace colvetra::bench {

// The program's side of the benchmark, in a process of its own so that its CPU time and
// peak memory are its own: a console widget shown on the X server, fed by the serial port
// code from a pseudo-terminal, as the debug connection feeds the window's console.
//   view-process DEVICE VIEW [LATENESS_SECONDS]
// VIEW is "rows" (the program's console), "features" (the program's console with timestamps
// shown, a selection of the newest lines remade every second, and the find bar open on
// kFeaturesTerm, which matches every line), "document" (the small-document view) or "none"
// (an empty window: reading and storing alone). It prints
// "ready" once shown and open, reads "expect N" lines on its input and prints "got N" once
// N bytes have arrived in all, and with LATENESS_SECONDS it runs a 10 ms timer from the first
// byte for that long and prints "lateness MEDIAN_MS WORST_MS TICKS".
int runViewProcess(int argc, char **argv);

// What the "features" view finds: a space, in every line the benchmark sends.
inline constexpr const char *kFeaturesTerm = " ";

} // namespace colvetra::bench
