// Windows: pow comes from the C runtime DLL (msvcrt.dll), as every other C
// library function the routines use. Without this, the linker takes the
// static pow of mingw-w64's own math library, which computes in x87 long
// double: its results then change with the x87 precision control that the
// host process happens to set (64-bit after a MinGW program's start-up,
// 53-bit in programs of other compilers), and the DLL would carry x87
// arithmetic of its own.
extern "C" {
extern double (*__imp_pow)(double, double);
double pow(double x, double y) { return __imp_pow(x, y); }
}
