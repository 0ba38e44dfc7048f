# Tests of the Windows platform code, built by the MinGW cross build and run under Wine.
