#pragma once
// Every streamable class is registered before main() runs, so a stream, a
// file or a message can name any of them at any time. Including this header
// pulls the registration into the program.

int RegisterCommonClasses();

inline const int kCommonClassesRegistered = RegisterCommonClasses();
