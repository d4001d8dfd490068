// Keeps a layer library that has no sources of its own yet linkable.
