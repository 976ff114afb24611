// Compiles the precompiled headers the GUI test programs share.
