// Compiled only to make the shared precompiled headers; holds nothing.
