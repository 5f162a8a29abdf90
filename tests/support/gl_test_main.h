#pragma once
// The main of test programs that draw through OpenGL.
//
// Mesa's software driver is unloaded at exit, which makes the leak checker of
// sanitizer builds report its allocations from an unknown module; keeping the
// driver loaded for the life of the process lets those reports resolve.
int RunGlTests(int argc, char** argv);
