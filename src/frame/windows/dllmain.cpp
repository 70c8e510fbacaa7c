// The Windows loader's entry for process and thread events. The library
// keeps no state, so there is nothing to set up or tear down: every event
// is acknowledged and nothing else happens.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
