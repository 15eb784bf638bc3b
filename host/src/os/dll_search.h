#pragma once
// Where the process looks for the DLLs it and its libraries load by name.

namespace vyn::os {

// Windows: from now on only the application's folder, the system folder and folders added
// on purpose, never the current folder or PATH, where anyone's DLL of a matching name may
// lie. The first thing the program does, before anything loads a DLL. Elsewhere nothing.
void restrict_dll_search();

}  // namespace vyn::os
