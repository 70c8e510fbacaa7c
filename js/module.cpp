// The WebAssembly module's own translation unit: it holds nothing; the
// module is the routines and the analysis core, linked in whole through
// the exported names the link lists.
