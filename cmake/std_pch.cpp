// The standard headers' precompiled headers are built with this empty file.
