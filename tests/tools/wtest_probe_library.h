// The probe's library (wtest_probe_library.cpp); the probe's main calls it,
// so the linker takes the library's object, initialiser and all.
#pragma once

const char* ProbeLibraryName();
