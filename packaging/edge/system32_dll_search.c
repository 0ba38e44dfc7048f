/* Linked into n2n's edge.exe by scripts/build-windows-edge.sh, n2n's source
   unchanged. The edge runs with Kestrune's administrator rights: before its
   main, the DLL search is restricted to System32, so that the DLLs it
   delay-loads (those that are not Known DLLs) never come from the folder it
   was started in. */
#include <windows.h>

#include <stdio.h>

__attribute__((constructor)) static void restrict_dll_search(void) {
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    fprintf(stdout, "edge: cannot restrict the DLL search to System32 (error %lu)\n", GetLastError());
    fflush(stdout);
    ExitProcess(1);
}
